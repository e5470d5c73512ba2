#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs the built Debian package with apt-get, checks the installed tree
# (tools/check_install_tree.sh: the tools under their names, the plot's
# --help, the docs' paths), runs the installed program on the bundled
# example in a scratch directory and compares its output file and standard
# output with examples/expected/ byte for byte, then removes the package and
# checks that the program and its tools went with it. Needs root; a
# resample-lines package installed before the run is removed after it.
#
# Usage: tools/check_package_install.sh [package.deb]
#        (default: the one .deb in build/package/)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -ge 1 ]; then
  deb=$1
else
  debs=("$root"/build/package/resample-lines_*.deb)
  if [ "${#debs[@]}" -ne 1 ] || [ ! -f "${debs[0]}" ]; then
    echo "expected one resample-lines_*.deb in $root/build/package; build it with" >&2
    echo "  cmake --workflow --preset package" >&2
    exit 1
  fi
  deb=${debs[0]}
fi
deb=$(realpath "$deb")
program=/usr/bin/resample_lines
docdir=/usr/share/doc/resample-lines

scratch=$(mktemp -d "${TMPDIR:-/tmp}/resample-install.XXXXXX")
installed=no
cleanup() {
  # A failed check must not leave the package on the machine.
  if [ "$installed" = yes ]; then
    apt-get remove -y resample-lines >/dev/null 2>&1 || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT

export DEBIAN_FRONTEND=noninteractive
apt-get install -y "$deb"
installed=yes

for file in "$program" "$docdir/copyright" "$docdir/changelog.Debian.gz"; do
  if [ ! -f "$file" ]; then
    echo "the package did not install $file" >&2
    exit 1
  fi
done
if [ -f "$root/docs/resample_lines.1" ] && [ ! -f /usr/share/man/man1/resample_lines.1.gz ]; then
  echo "the package did not install the manual page" >&2
  exit 1
fi

# The tools under their installed names, the docs' paths, the plot's --help.
sh "$root/tools/check_install_tree.sh" /usr "$docdir"

cp "$root/examples/extract_lines_forvelocity.dat" "$scratch/"
status=0
(cd "$scratch" && "$program" >summary.txt 2>stderr.txt) || status=$?
if [ "$status" -ne 0 ]; then
  cat "$scratch/stderr.txt" >&2
  echo "the installed $program ended with status $status" >&2
  exit 1
fi
cmp "$scratch/extract_lines_forvelocitynew.dat" "$root/examples/expected/extract_lines_forvelocitynew.dat"
cmp "$scratch/summary.txt" "$root/examples/expected/summary.txt"
if [ -s "$scratch/stderr.txt" ]; then
  cat "$scratch/stderr.txt" >&2
  echo "the installed $program wrote to standard error" >&2
  exit 1
fi
echo "the installed $program matches examples/expected/ byte for byte"

apt-get remove -y resample-lines
installed=no
for file in "$program" /usr/bin/resample_lines-plot /usr/bin/resample_lines-failures /usr/bin/resample_lines-write \
  /usr/share/resample_lines "$docdir"; do
  if [ -e "$file" ]; then
    echo "$file is still there after apt-get remove" >&2
    exit 1
  fi
done
echo "apt-get remove took $program away"
