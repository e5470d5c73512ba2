#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the packages (the .deb and the release tarball) twice from the commit
# at HEAD, in two fresh clones whose paths differ in length, and checks that
# both builds give the same bytes.
# The second build also runs with another umask and time zone, which must not
# reach the archives either. Uncommitted changes are not part of either build.
#
# Usage: tools/check_reproducible.sh
#        KEEP_BUILDS=1 tools/check_reproducible.sh   (leaves both clones to compare)
set -euo pipefail

root=$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel)
commit=$(git -C "$root" rev-parse HEAD)
if [ -n "$(git -C "$root" status --porcelain --untracked-files=no)" ]; then
  echo "note: uncommitted changes are not in these builds, which use $commit" >&2
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/resample-reproducible.XXXXXX")
if [ -n "${KEEP_BUILDS:-}" ]; then
  echo "the two clones stay in $scratch"
else
  trap 'rm -rf "$scratch"' EXIT
fi
first="$scratch/a"
second="$scratch/second-clone-on-a-longer-path/b"

# Each build finds the time of the last commit by itself, as a user's does.
unset SOURCE_DATE_EPOCH
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-2}"

build() {
  local dir=$1
  git clone --quiet --no-checkout "$root" "$dir"
  git -C "$dir" checkout --quiet --detach "$commit"
  if ! (cd "$dir" && cmake --workflow --preset package) >"$dir.log" 2>&1; then
    cat "$dir.log" >&2
    echo "the package build in $dir failed" >&2
    exit 1
  fi
}

build "$first"
(umask 0002 && TZ=Pacific/Kiritimati build "$second")

debs=("$first"/build/package/resample-lines_*.deb)
if [ ! -f "${debs[0]}" ]; then
  echo "the build in $first made no .deb" >&2
  exit 1
fi
status=0
for package in "$first"/build/package/resample-lines_*.deb "$first"/build/package/resample_lines-*.tar.gz; do
  name=$(basename "$package")
  other="$second/build/package/$name"
  echo "first:  $(sha256sum <"$package" | cut -d' ' -f1)  $name"
  if [ ! -f "$other" ]; then
    echo "the second build made no $name" >&2
    status=1
    continue
  fi
  echo "second: $(sha256sum <"$other" | cut -d' ' -f1)  $name"
  if ! cmp -s "$package" "$other"; then
    echo "$name differs between the two builds" >&2
    status=1
  fi
done
if [ "$status" -eq 0 ]; then
  echo "both builds of $commit gave the same bytes"
fi
exit "$status"
