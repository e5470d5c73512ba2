#!/bin/bash
# SPDX-License-Identifier: Apache-2.0
# Runs the audit recipes of docs/batch.md (GNU parallel's where it is
# installed, and xargs') and tools/slurm_array.sh --verify outside Slurm
# over a converted archive in which some outputs went stale (a byte changed,
# an output removed) and some directories fail (no input): each lists exactly
# the stale directories that lone --verify runs find (status 6) and the
# others that did not end with 0, and nothing in the archive changes, not a
# byte nor a modification time.
# Usage: audit_test.sh PROGRAM SOURCE_DIR
set -euo pipefail
program=$(realpath "$1")
source_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
mkdir -p "$HOME"
. "$source_dir/tests/batch/batch_lib.sh"

failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

bin="$work/bin"
mkdir -p "$bin"
ln -s "$program" "$bin/resample_lines"
ln -s "$source_dir/tools/batch_write.sh" "$bin/resample_lines-write"
archive="$work/archive"
mkdir -p "$archive"
names=()
for i in $(seq -w 1 14); do names+=("survey/line $i"); done
(cd "$archive" && "$source_dir/tests/batch/make_inputs.sh" "${names[@]}")
for name in "${names[@]}"; do
  (cd "$archive/$name" && "$program" --strict > /dev/null 2>&1) || true
done
output=extract_lines_forvelocitynew.dat
# Stale and failing directories among converted ones.
printf 'x' | dd of="$archive/survey/line 01/$output" bs=1 seek=500 conv=notrunc 2> /dev/null
rm -f "$archive/survey/line 02/$output"
rm -f "$archive/survey/line 03/extract_lines_forvelocity.dat"
printf '%s\n' "${names[@]}" > "$archive/dirs.txt"

# Lone runs in fresh copies decide.
expected_stale=() expected_failed=()
for name in "${names[@]}"; do
  copy="$work/copy"
  rm -rf "$copy" && mkdir -p "$copy"
  cp -P "$archive/$name/"extract_lines_forvelocity* "$copy/" 2> /dev/null || true
  status=0
  (cd "$copy" && exec "$program" --verify > /dev/null 2>&1) || status=$?
  if [ "$status" = 6 ]; then
    expected_stale+=("$name")
  elif [ "$status" != 0 ]; then
    expected_failed+=("$status"$'\t'"$name")
  fi
done
[ "${#expected_stale[@]}" -ge 2 ] || fail "the archive has fewer stale directories than made"
expected_stale_text=$(printf '%s\n' "${expected_stale[@]}" | sort)
expected_failed_text=$(printf '%s\n' "${expected_failed[@]}" | sort)

# Every file of the archive with its bytes' checksum and modification time.
snapshot() {
  (cd "$archive" && find survey -type f -printf '%p %T@ ' -exec md5sum {} \; | sort)
}
before=$(snapshot)

for recipe_name in audit "audit, xargs"; do
  if [ "$recipe_name" = audit ] && ! command -v parallel > /dev/null; then
    echo "SKIPPED (in part): GNU parallel is not installed, its audit recipe is not run"
    continue
  fi
  recipe=$(recipe_of "$recipe_name" "$source_dir/docs/batch.md")
  [ -n "$recipe" ] || { fail "no recipe \"$recipe_name\" in docs/batch.md"; continue; }
  rm -rf "$archive/audit" "$archive/stale.txt" "$archive/failed.txt" "$archive/audit.log"
  (cd "$archive" && PATH="$bin:$PATH" bash -c "$recipe" < /dev/null) ||
    fail "$recipe_name: the recipe ends with $?"
  [ "$(sort "$archive/stale.txt")" = "$expected_stale_text" ] ||
    fail "$recipe_name: stale.txt is not the stale directories: $(cat "$archive/stale.txt")"
  [ "$(cut -f 1,2 "$archive/failed.txt" | sort)" = "$expected_failed_text" ] ||
    fail "$recipe_name: failed.txt is not the failing directories: $(cat "$archive/failed.txt")"
  grep -q $'^verify\tdiffers\t' "$archive/audit/1.txt" ||
    fail "$recipe_name: audit/1.txt does not name the record that differs"
  [ "$(snapshot)" = "$before" ] || fail "$recipe_name: the archive changed"
done

# The Slurm script's audit, task by task, outside Slurm.
for i in "${!names[@]}"; do
  status=0
  (cd "$archive" && SLURM_ARRAY_TASK_ID=$((i + 1)) RESAMPLE_LINES="$program" \
     bash "$source_dir/tools/slurm_array.sh" --verify dirs.txt) < /dev/null 2> "$work/task.err" ||
    status=$?
  expected=0
  (cd "$archive/${names[$i]}" 2> /dev/null && "$program" --verify > /dev/null 2>&1) || expected=$?
  [ -d "$archive/${names[$i]}" ] || expected=5
  [ "$status" = "$expected" ] || fail "slurm --verify, ${names[$i]}: status $status, not $expected"
  if [ "$expected" != 0 ]; then
    grep -q "^$expected"$'\t'".*"$'\t'"${names[$i]}\$" "$work/task.err" ||
      fail "slurm --verify, ${names[$i]}: no failure line: $(cat "$work/task.err")"
  fi
done
[ "$(snapshot)" = "$before" ] || fail "slurm --verify: the archive changed"

if [ "$failures" != 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "audit recipes and slurm_array.sh --verify: ${#expected_stale[@]} stale and ${#expected_failed[@]} failing of ${#names[@]} directories listed, the archive untouched"
