#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# tools/check_portable_tarball.sh refuses each kind of broken tarball with its
# reason, and passes a whole one: tarballs made here from the build tree's
# install, with the static program or, as a fault, the dynamic one. The
# Debian 11 root is never made: debootstrap is kept off PATH, so the whole
# tarball ends in the skip, or in a failure where RESAMPLE_REQUIRE_CHROOT=1
# forbids skipping.
# Usage: portable_tarball_test.sh CMAKE BUILD_DIR SOURCE_DIR
set -eu
cmake=$1
build=$(cd "$2" && pwd)
source=$(cd "$3" && pwd)
check="$source/tools/check_portable_tarball.sh"
static="$build/static/resample_lines"
if [ ! -x "$static" ]; then
  echo "skipped: this build links no static program ($static)"
  exit 77
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
top=resample_lines-0.0.0-x86_64-linux
"$cmake" --install "$build" --prefix "$scratch/installed" >"$scratch/install.log" ||
  { cat "$scratch/install.log"; exit 1; }

# make NAME EDIT: a tarball NAME.tar.gz of the install with the static
# program, after the shell command EDIT has run in its top directory.
make_tarball() {
  rm -rf "$scratch/tree"
  mkdir -p "$scratch/tree"
  cp -a "$scratch/installed" "$scratch/tree/$top"
  cp "$static" "$scratch/tree/$top/bin/resample_lines"
  (cd "$scratch/tree/$top" && eval "$2")
  mkdir -p "$scratch/$1"
  (cd "$scratch/tree" && tar -czf "$scratch/$1/$top.tar.gz" -- *)
}

failures=0
# name | edit in the top directory | RESAMPLE_REQUIRE_CHROOT | status | text the output must hold
while IFS='|' read -r name edit require status text; do
  [ -n "$name" ] || continue
  make_tarball "$name" "$edit"
  set +e
  output=$(RESAMPLE_REQUIRE_CHROOT=$require PATH=/usr/bin:/bin \
    RESAMPLE_BULLSEYE_ROOT="$scratch/no-root" bash "$check" "$scratch/$name/$top.tar.gz" 2>&1)
  got=$?
  set -e
  case $output in
    *"$text"*) found=yes ;;
    *) found=no ;;
  esac
  if [ "$got" != "$status" ] || [ "$found" != yes ]; then
    echo "$name: status $got (expected $status), output without '$text':" >&2
    printf '%s\n' "$output" >&2
    failures=$((failures + 1))
  else
    echo "$name: status $got, '$text'"
  fi
done <<'EOF'
whole, the root skipped|:|0|0|skipped: the run in a Debian 11 root: 
whole, a skip forbidden|:|1|1|the Debian 11 root check cannot run (RESAMPLE_REQUIRE_CHROOT=1)
the dynamic program|cp "$build/src/resample_lines" bin/resample_lines|0|1|asks for a program interpreter
no program|rm bin/resample_lines|0|1|the tarball holds no bin/resample_lines
no manual page|rm -r share/man|0|1|the tarball holds no share/man/man1/resample_lines.1
no Slurm script|rm share/resample_lines/slurm_array.sh|0|1|the tarball holds no share/resample_lines/slurm_array.sh
a member outside the top directory|touch ../stray.txt|0|1|outside resample_lines-0.0.0-x86_64-linux/
a page README names is missing|rm share/doc/resample_lines/docs/batch.md|0|1|README.md names docs/batch.md
EOF
if [ "$failures" != 0 ]; then
  echo "$failures case(s) failed" >&2
  exit 1
fi
