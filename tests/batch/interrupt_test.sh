#!/bin/bash
# SPDX-License-Identifier: Apache-2.0
# A one-machine recipe of docs/batch.md (xargs', or GNU parallel's) stopped
# by SIGINT in the middle of a batch, as Ctrl-C stops it (the signal to the
# whole process group), then resumed with the page's "again" recipe:
#   - after the interrupt, failed.txt lists exactly the directories that
#     ended with a failure, and not-run.txt exactly those that have no line
#     in batch.log (never started, or stopped by the interrupt), so that
#     the two logs cover dirs.txt; some directories did not run;
#   - a directory that batch.log does not name keeps its old output,
#     summary.txt and report.txt, or has them whole as a run that ended
#     writes them (one that ended in the moment of the interrupt);
#   - after the resume, every clean directory holds a lone run's output and
#     summary.txt, failed.txt lists exactly the failing ones, not-run.txt is
#     empty, and no directory that ended with 0 before the interrupt was
#     converted again.
# Usage: interrupt_test.sh PROGRAM SOURCE_DIR xargs|parallel
set -u
program=$(realpath "$1")
source_dir=$(realpath "$2")
engine=$3
case $engine in
  xargs) marker="xargs" ;;
  parallel)
    marker="one machine"
    if ! command -v parallel > /dev/null; then
      echo "SKIPPED: GNU parallel is not installed (Debian package parallel)"
      exit 77
    fi
    ;;
  *) echo "usage: interrupt_test.sh PROGRAM SOURCE_DIR xargs|parallel" >&2; exit 2 ;;
esac
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" LC_ALL=C
mkdir -p "$HOME"
. "$source_dir/tests/batch/batch_lib.sh"
recipe=$(recipe_of "$marker" "$source_dir/docs/batch.md")
again=$(recipe_of "$marker, again" "$source_dir/docs/batch.md")
if [ -z "$recipe" ] || [ -z "$again" ]; then
  echo "FAILED: no recipe \"$marker\" or \"$marker, again\" in docs/batch.md"
  exit 1
fi

failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# The program behind a wrapper that takes its time (so that the interrupt
# comes in the middle) and notes each run that ended with 0, one write a
# note, and each run that started.
bin="$work/bin"
mkdir -p "$bin"
cat > "$bin/resample_lines" << EOF
#!/bin/bash
dir=
for argument; do
  case \$argument in --directory=*) dir=\${argument#--directory=} ;; esac
  [ "\${previous:-}" = -C ] && dir=\$argument
  previous=\$argument
done
printf '%s\n' "\$dir" >> "$work/started"
sleep 0.3
"$program" "\$@"
status=\$?
[ "\$status" != 0 ] || printf '%s\n' "\$dir" >> "$work/converted"
exit "\$status"
EOF
chmod +x "$bin/resample_lines"
ln -s "$source_dir/tools/batch_write.sh" "$bin/resample_lines-write"
ln -s "$source_dir/tools/batch_failures.sh" "$bin/resample_lines-failures"

batch="$work/batch"
mkdir -p "$batch"
names=()
for i in $(seq -w 1 40); do names+=("survey/d$i"); done
(cd "$batch" && "$source_dir/tests/batch/make_inputs.sh" "${names[@]}")
# Old side files and outputs, which a stopped run must leave as they are.
for name in "${names[@]}"; do
  for file in summary.txt report.txt "$output"; do
    echo "old $file" > "$batch/$name/$file"
  done
done
# Two that fail: no input.
rm "$batch/survey/d07/$input" "$batch/survey/d23/$input"
printf '%s\n' "${names[@]}" > "$batch/dirs.txt"

# The lone run of each directory decides what it must end with.
declare -A lone_status
for name in "${names[@]}"; do
  copy="$work/copy"
  rm -rf "$copy" && mkdir -p "$copy"
  cp "$batch/$name/$input" "$copy/" 2> /dev/null
  status=0
  (cd "$copy" && "$program" --strict > summary.txt 2> report.txt) || status=$?
  lone_status[$name]=$status
  cp "$copy/summary.txt" "$work/expected_summary_${name#survey/}"
  cp "$copy/report.txt" "$work/expected_report_${name#survey/}"
  [ "$status" != 0 ] || cp "$copy/$output" "$work/expected_output_${name#survey/}"
done
expected_failed=$(for name in "${names[@]}"; do
  [ "${lone_status[$name]}" = 0 ] || printf '%s\t%s\n' "${lone_status[$name]}" "$name"
done | sort)

# The recipe in its own process group (xargs' -P from nproc, 4 here),
# stopped by SIGINT to the group once a few directories have ended.
run_in_group() {  # RECIPE
  # Not a group leader (no job control here): setsid makes a new group
  # without a fork, so that $! is its leader.
  (cd "$batch" && PATH="$bin:$PATH" exec setsid bash -c "nproc() { echo 4; }; $1" \
     < /dev/null > "$work/recipe.out" 2>&1) &
  group=$!
}
: > "$work/started"
: > "$work/converted"
run_in_group "$recipe"
for _ in $(seq 300); do
  [ "$(grep -c . "$work/converted")" -ge 6 ] && break
  sleep 0.05
done
# setsid made the recipe's shell the leader of its own group.
kill -INT -- "-$group" 2> /dev/null || fail "the recipe's group was gone before the interrupt"
for _ in $(seq 600); do
  kill -0 "$group" 2> /dev/null || break
  sleep 0.05
done
kill -0 "$group" 2> /dev/null && { fail "the recipe did not end after the interrupt"; kill -KILL -- "-$group"; }
wait "$group" 2> /dev/null
sleep 0.5  # the jobs stopped by the signal end too

# What each directory's latest log line says, or nothing.
logged() {  # LOG
  if [ "$engine" = xargs ]; then
    cut -f 2- "$1"
  else
    awk -F'\t' 'NR == FNR { dir[FNR] = $0; next } FNR > 1 { print dir[$1] }' \
      "$batch/dirs.txt" "$1"
  fi | sort -u
}
before_resume=$(logged "$batch/batch.log")
not_run=$(sort "$batch/not-run.txt" 2> /dev/null)
[ -n "$not_run" ] || fail "the interrupt came after every directory had run: $(cat "$work/recipe.out")"
[ "$(printf '%s\n' "$before_resume" "$not_run" | grep -c .)" = "${#names[@]}" ] ||
  fail "batch.log and not-run.txt do not cover dirs.txt once each: logged $before_resume; not run $not_run"
[ -z "$(comm -12 <(echo "$before_resume") <(echo "$not_run"))" ] ||
  fail "not-run.txt names a directory that batch.log has"
# failed.txt after the interrupt: the failing directories that ended.
expected_now=$(printf '%s\n' "$expected_failed" | while IFS=$'\t' read -r status name; do
  [ -n "$name" ] && grep -qxF "$name" <<< "$before_resume" && printf '%s\t%s\n' "$status" "$name"
done | sort)
[ "$(cut -f 1,3 "$batch/failed.txt" | sort)" = "$expected_now" ] ||
  fail "failed.txt after the interrupt: $(cat "$batch/failed.txt"), not $expected_now"
# A directory without a line in batch.log has each of its files as it was,
# or whole as a run that ended writes it: a run can end in the moment of
# the interrupt, before its engine logs it, or be stopped by the signal
# that its engine passes on (its summaries so far, whole lines, and the
# signal's report); the resume runs it again. Never a part of a record.
# One that started and did not end was stopped in its run.
whole() {  # NAME FILE: the file as a run of NAME that ended leaves it
  local name=$1 file=$2 short=${1#survey/} at=$batch/$1/$2 size
  local stopped_report='process (interrupted|killed) \((SIGINT|SIGTERM)\)'
  case $file in
    summary.txt)
      size=$(stat -c %s "$at")
      cmp -s "$at" <(head -c "$size" "$work/expected_summary_$short") &&
        { [ "$size" = 0 ] || [ -z "$(tail -c 1 "$at" | tr -d '\n')" ]; } ;;
    report.txt)
      cmp -s "$at" "$work/expected_report_$short" || grep -Eq "$stopped_report" "$at" ||
        { [ "${lone_status[$name]}" != 0 ] && grep -q "severe (${lone_status[$name]})" "$at"; } ;;
    *) [ "${lone_status[$name]}" = 0 ] && cmp -s "$at" "$work/expected_output_$short" ;;
  esac
}
stopped=0
while IFS= read -r name; do
  [ -n "$name" ] || continue
  for file in summary.txt report.txt "$output"; do
    [ "$(cat "$batch/$name/$file" 2> /dev/null)" = "old $file" ] || whole "$name" "$file" ||
      fail "$name, not run to its end, has a $file that is neither the old one nor a whole new one: $(grep -v '^block' "$batch/$name/$file" | head -c 600)"
  done
  grep -qxF "$name" "$work/started" && stopped=$((stopped + 1))
done <<< "$not_run"
converted_before=$(sort "$work/converted")

# The resume, as the page says.
: > "$work/converted"
(cd "$batch" && PATH="$bin:$PATH" bash -c "nproc() { echo 4; }; $again" < /dev/null \
   > "$work/again.out" 2>&1)
for name in "${names[@]}"; do
  short=${name#survey/}
  if [ "${lone_status[$name]}" = 0 ]; then
    cmp -s "$batch/$name/$output" "$work/expected_output_$short" || fail "$name: not converted"
    cmp -s "$batch/$name/summary.txt" "$work/expected_summary_$short" ||
      fail "$name: summary.txt is not a lone run's"
  fi
done
[ "$(cut -f 1,3 "$batch/failed.txt" | sort)" = "$expected_failed" ] ||
  fail "failed.txt after the resume: $(cat "$batch/failed.txt")"
[ ! -s "$batch/not-run.txt" ] || fail "not-run.txt after the resume: $(cat "$batch/not-run.txt")"
again_converted=$(sort "$work/converted")
again_of_logged=$(comm -12 <(echo "$before_resume") <(echo "$again_converted") | grep .)
[ -z "$again_of_logged" ] || fail "converted again on the resume, though logged: $again_of_logged"
# Every clean directory converted once in all: before the interrupt or on
# the resume. (A run that ended with 0 in the moment of the interrupt,
# before its job wrote its line, is run again, which is safe.)
for name in "${names[@]}"; do
  [ "${lone_status[$name]}" = 0 ] || continue
  count=$(printf '%s\n' "$converted_before" "$again_converted" | grep -cxF "$name")
  [ "$count" -ge 1 ] || fail "$name converted $count times"
done

if [ "$failures" != 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "interrupt ($engine): $(grep -c . <<< "$before_resume") of ${#names[@]} directories ended before it ($stopped stopped in their run), $(grep -c . <<< "$not_run") listed not run and resumed"
