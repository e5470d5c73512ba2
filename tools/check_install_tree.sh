#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Checks an installed resample_lines: the program and its tools under the
# names a user runs (bin/resample_lines-plot, bin/resample_lines-failures,
# bin/resample_lines-write,
# share/resample_lines/slurm_array.sh), each executable; the manual page;
# README.md in DOCDIR with every docs/ page it names there; the plot tool's
# --help and the failure list tool run as installed.
#
# Usage: tools/check_install_tree.sh PREFIX DOCDIR
#   after cmake --install: PREFIX, PREFIX/share/doc/resample_lines
#   the Debian package:    /usr, /usr/share/doc/resample-lines
set -eu

prefix=$1
docdir=$2
failures=0
fail() { echo "$*" >&2; failures=$((failures + 1)); }

for file in bin/resample_lines bin/resample_lines-plot bin/resample_lines-failures bin/resample_lines-write \
  share/resample_lines/slurm_array.sh; do
  [ -f "$prefix/$file" ] && [ -x "$prefix/$file" ] || fail "not installed as a program: $prefix/$file"
done
[ -f "$prefix/share/man/man1/resample_lines.1" ] || [ -f "$prefix/share/man/man1/resample_lines.1.gz" ] \
  || fail "the manual page is not in $prefix/share/man/man1"

readme="$docdir/README.md"
if [ -f "$readme" ]; then
  for page in $(grep -o 'docs/[A-Za-z0-9_.-]*\.md' "$readme" | sort -u); do
    [ -f "$docdir/$page" ] || fail "README.md names $page, which is not in $docdir"
  done
  for name in resample_lines-plot resample_lines-failures resample_lines-write share/resample_lines/slurm_array.sh; do
    grep -qF "$name" "$readme" || fail "README.md does not name the installed $name"
  done
else
  fail "no README.md in $docdir"
fi

if [ -x "$prefix/bin/resample_lines-plot" ]; then
  help=$("$prefix/bin/resample_lines-plot" --help 2>&1) || fail "resample_lines-plot --help failed: $help"
  case $help in *--program*) ;; *) fail "resample_lines-plot --help does not show its options: $help" ;; esac
fi
if [ -x "$prefix/bin/resample_lines-failures" ]; then
  line=$(printf '1\t/nonexistent/k7\n0\t/nonexistent/k8\n' | "$prefix/bin/resample_lines-failures")
  expected=$(printf '1\tnot run: the directory is gone\t/nonexistent/k7')
  [ "$line" = "$expected" ] || fail "resample_lines-failures printed '$line'"
fi
if [ -x "$prefix/bin/resample_lines-write" ]; then
  scratch=$(mktemp -d)
  status=0
  "$prefix/bin/resample_lines-write" -e "$scratch/err.txt" "$scratch/out.txt" -- \
    sh -c 'echo out; echo err >&2; exit 3' || status=$?
  [ "$status" = 3 ] && [ "$(cat "$scratch/out.txt" "$scratch/err.txt")" = "out
err" ] || fail "resample_lines-write ended with $status or did not write both files"
  rm -rf "$scratch"
fi

if [ "$failures" != 0 ]; then
  echo "$failures check(s) of the installed tree failed" >&2
  exit 1
fi
echo "installed: the program, resample_lines-plot, resample_lines-failures, resample_lines-write," \
  "the Slurm script," \
  "the manual page and README.md with its pages"
