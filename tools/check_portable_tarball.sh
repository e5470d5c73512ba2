#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Checks the release tarball as a cluster user meets it: unpacked with
# --strip-components=1 into a prefix of its own, it holds the installed tree
# (tools/check_install_tree.sh), and its program asks for no loader and no
# shared library. Then it runs that program in a Debian 11 root (glibc 2.31,
# made with debootstrap from debootstrap's default mirror): the bundled
# example must give examples/expected/ byte for byte, and a directory without
# the input must end with status 29 and the report of a missing input, every
# frame of its traceback naming the program.
#
# The root is kept in the build tree (build/bullseye-root, or
# $RESAMPLE_BULLSEYE_ROOT) and used again by the next run; remove it to make
# a new one. Without root, debootstrap or the registry, the chroot part is
# skipped with the reason; with RESAMPLE_REQUIRE_CHROOT=1 (CI) a skip is a
# failure instead.
#
# Usage: tools/check_portable_tarball.sh [tarball]
#        (default: the one resample_lines-*.tar.gz in build/package/)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -gt 1 ]; then
  echo "usage: $0 [tarball]" >&2
  exit 2
fi
if [ $# -eq 1 ]; then
  tarball=$1
else
  tarballs=("$root"/build/package/resample_lines-*.tar.gz)
  if [ "${#tarballs[@]}" -ne 1 ] || [ ! -f "${tarballs[0]}" ]; then
    echo "expected one resample_lines-*.tar.gz in $root/build/package; build it with" >&2
    echo "  cmake --workflow --preset package" >&2
    exit 1
  fi
  tarball=${tarballs[0]}
fi
if [ ! -f "$tarball" ]; then
  echo "no tarball $tarball" >&2
  exit 1
fi
tarball=$(realpath "$tarball")
top=$(basename "$tarball" .tar.gz)
bullseye=${RESAMPLE_BULLSEYE_ROOT:-$root/build/bullseye-root}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/resample-tarball.XXXXXX")
work=""
cleanup() {
  rm -rf "$scratch"
  if [ -n "$work" ]; then rm -rf "$work"; fi
}
trap cleanup EXIT

fail() {
  echo "$*" >&2
  exit 1
}

# Every member lies under the one top directory that --strip-components=1
# removes.
if tar -tzf "$tarball" | grep -v -e "^$top/" -e "^$top\$" >"$scratch/strays"; then
  fail "members of $tarball outside $top/: $(head -3 "$scratch/strays")"
fi
prefix="$scratch/local"
mkdir -p "$prefix"
tar -xzf "$tarball" -C "$prefix" --strip-components=1
program="$prefix/bin/resample_lines"
[ -x "$program" ] || fail "the tarball holds no bin/resample_lines"
for file in share/man/man1/resample_lines.1 share/resample_lines/slurm_array.sh \
  share/doc/resample_lines/README.md share/doc/resample_lines/LICENSE; do
  [ -f "$prefix/$file" ] || fail "the tarball holds no $file"
done
sh "$root/tools/check_install_tree.sh" "$prefix" "$prefix/share/doc/resample_lines"

# No program interpreter and no needed library: nothing of the host's C
# library is asked for, whatever its version.
echo "file: $(file -b "$program")"
if readelf -lW "$program" | grep -q 'INTERP'; then
  fail "$program asks for a program interpreter: $(readelf -lW "$program" | grep -A1 INTERP)"
fi
if readelf -dW "$program" 2>/dev/null | grep -q '(NEEDED)'; then
  fail "$program needs shared libraries: $(readelf -dW "$program" | grep '(NEEDED)')"
fi

skip() {
  if [ "${RESAMPLE_REQUIRE_CHROOT:-}" = 1 ]; then
    fail "the Debian 11 root check cannot run (RESAMPLE_REQUIRE_CHROOT=1): $*"
  fi
  echo "skipped: the run in a Debian 11 root: $*"
  exit 0
}

if [ "$(id -u)" -ne 0 ]; then skip "chroot and debootstrap need root"; fi
if [ ! -f "$bullseye/.complete" ]; then
  command -v debootstrap >/dev/null || skip "debootstrap is not installed (apt-get install debootstrap)"
  # A root left half made by an earlier run is made again.
  rm -rf "$bullseye.partial"
  mkdir -p "$(dirname "$bullseye")"
  echo "making the Debian 11 root in $bullseye (debootstrap --variant=minbase bullseye)"
  started=$(date +%s)
  if ! timeout 1800 debootstrap --variant=minbase bullseye "$bullseye.partial" \
    >"$scratch/debootstrap.log" 2>&1; then
    tail -5 "$scratch/debootstrap.log" >&2
    rm -rf "$bullseye.partial"
    skip "debootstrap could not make the root (registry unreachable?), its last lines above"
  fi
  rm -rf "$bullseye"
  mv "$bullseye.partial" "$bullseye"
  touch "$bullseye/.complete"
  echo "made the root in $(($(date +%s) - started)) s"
else
  echo "using the Debian 11 root kept in $bullseye"
fi
in_root() {
  chroot "$bullseye" /usr/bin/env -i PATH=/opt/resample/bin:/usr/bin:/bin HOME=/root "$@"
}
echo "the root's C library: $(in_root getconf GNU_LIBC_VERSION)"

# The unpacked tree and the runs' directories, made afresh each time.
work="$bullseye/tmp/resample-check"
rm -rf "$work"
mkdir -p "$work/example" "$work/missing"
cp -a "$prefix" "$work/opt"
rm -rf "$bullseye/opt/resample"
mkdir -p "$bullseye/opt"
mv "$work/opt" "$bullseye/opt/resample"
cp "$root/examples/extract_lines_forvelocity.dat" "$work/example/"

status=0
in_root sh -c 'cd /tmp/resample-check/example && resample_lines >summary.txt 2>stderr.txt' ||
  status=$?
[ "$status" -eq 0 ] || fail "in the Debian 11 root the example ended with $status: $(cat "$work/example/stderr.txt")"
[ ! -s "$work/example/stderr.txt" ] || fail "the example wrote on standard error: $(cat "$work/example/stderr.txt")"
for file in extract_lines_forvelocitynew.dat summary.txt; do
  cmp "$work/example/$file" "$root/examples/expected/$file" ||
    fail "in the Debian 11 root $file differs from examples/expected/$file"
done
echo "the example in the Debian 11 root: both files match examples/expected/"

status=0
in_root sh -c 'cd /tmp/resample-check/missing && resample_lines >stdout.txt 2>stderr.txt' ||
  status=$?
report="$work/missing/stderr.txt"
[ "$status" -eq 29 ] || fail "a missing input ended with $status, not 29: $(cat "$report")"
[ ! -s "$work/missing/stdout.txt" ] || fail "a missing input wrote on standard output"
[ ! -e "$work/missing/extract_lines_forvelocitynew.dat" ] || fail "a missing input created the output"
expected_head="forrtl: No such file or directory
forrtl: severe (29): file not found, unit 2, file /tmp/resample-check/missing/extract_lines_forvelocity.dat
Image              PC                Routine            Line        Source             "
[ "$(head -3 "$report")" = "$expected_head" ] ||
  fail "the report of a missing input begins otherwise: $(head -3 "$report")"
frames=$(tail -n +4 "$report")
[ -n "$frames" ] || fail "the report of a missing input has no frame lines"
if printf '%s\n' "$frames" | grep -v -E '^resample_lines     [0-9A-F]{16}  Unknown  ' >"$scratch/others"; then
  fail "frames that do not name resample_lines: $(cat "$scratch/others")"
fi
echo "a missing input in the Debian 11 root: status 29, its report, $(printf '%s\n' "$frames" | wc -l) frames naming resample_lines"
