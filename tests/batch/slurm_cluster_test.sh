#!/bin/bash
# SPDX-License-Identifier: Apache-2.0
# Runs docs/batch.md's Slurm recipe on a real one-node cluster: munged,
# slurmctld and slurmd started here, as root, from a configuration written
# into this test's own folder (its own munge key and socket, its own ports,
# state and spool directories; nothing under /etc is read or changed), on
# the machine's own host name. The page's sbatch line submits
# tools/slurm_array.sh over two dozen directories (clean ones, findings, an
# input that ends early, no input, an output that is a link to the input,
# names with blanks, one directory removed after the list was made), and
# every task is held to a lone `resample_lines --strict` in a fresh copy:
# the task's exit code as Slurm records it, summary.txt, report.txt and the
# output file. Then the page's recipe for chunks runs with K = 4 over 19
# other directories (the last task short, failures inside chunks), each
# directory again held to a lone run and each task's exit code to the
# first failure in its chunk. The page's list of failed directories
# without accounting is run as written after each job and must name exactly
# the directories that did not end with 0, each with its status and words.
# The cluster comes from tools/slurm_one_node.sh, as docs/batch.md starts one.
# Every daemon is stopped and the folder removed at the end, also on a
# failure. Skipped (77), saying why, where Slurm or munge is not installed,
# the test does not run as root, or the daemons cannot start.
# Usage: slurm_cluster_test.sh PROGRAM SOURCE_DIR
set -euo pipefail

program=$(realpath "$1")
source_dir=$2
skip=77
. "$source_dir/tests/batch/batch_lib.sh"

if ! "$program" --help 2> /dev/null | grep -q -e '--strict'; then
  echo "SKIPPED: $program has no --strict (its --help does not name it), which the script runs"
  exit "$skip"
fi
. "$source_dir/tools/slurm_one_node.sh"

work=$(mktemp -d)
one_node="$source_dir/tools/slurm_one_node.sh"
trap '"$one_node" stop "$work/cluster"; rm -rf "$work"' EXIT
# The cluster as the page starts one: the script's start, its export line
# given to the shell.
if ! started=$("$one_node" start "$work/cluster" 2> "$work/cluster.err"); then
  echo "SKIPPED: $(cat "$work/cluster.err")"
  exit "$skip"
fi
eval "$started"
[ "$SLURM_CONF" = "$work/cluster/slurm.conf" ] || { echo "FAILED: start printed '$started'"; exit 1; }
PATH="$PATH:/usr/sbin"
cat "$work/cluster.err"

failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# The page's recipes, as written: the submissions and, once a job has
# ended, the failed directories without accounting.
recipes="$source_dir/docs/batch.md"
submit=$(recipe_of "slurm" "$recipes")
chunks=$(recipe_of "slurm chunks" "$recipes")
collect=$(recipe_of "slurm failures" "$recipes")
if [ -z "$submit" ] || [ -z "$chunks" ] || [ -z "$collect" ]; then
  echo "FAILED: no recipe \"slurm\", \"slurm chunks\" or \"slurm failures\" in docs/batch.md"
  exit 1
fi
case $chunks in
  K=1000$'\n'*) chunks="K=4${chunks#K=1000}" ;;
  *) echo "FAILED: the recipe \"slurm chunks\" does not begin with K=1000"; exit 1 ;;
esac
bin="$work/bin"
mkdir -p "$bin"
ln -s "$program" "$bin/resample_lines"
ln -s "$source_dir/tools/batch_failures.sh" "$bin/resample_lines-failures"
ln -s "$source_dir/tools/batch_write.sh" "$bin/resample_lines-write"
export PATH="$bin:$PATH"

# Runs SUBMIT in BATCH (which holds dirs.txt), waits for the job and its
# failure list; sets `job` and `exit_code` (task number -> "status:signal",
# as Slurm keeps it).
declare -A exit_code
run_job() {  # BATCH SUBMIT
  local submitted task code
  ln -s "$source_dir/tools" "$1/tools"
  submitted=$(cd "$1" && bash -c "$2" < /dev/null)
  echo "$submitted"
  job=$(sed -n 's/^Submitted batch job \([0-9][0-9]*\)$/\1/p' <<< "$submitted")
  [ -n "$job" ] || { echo "FAILED: sbatch gave no job number"; exit 1; }
  if ! wait_for_job "$job" 300; then
    squeue -j "$job"
    echo "FAILED: job $job has not ended within 300 s"
    exit 1
  fi
  exit_code=()
  while read -r task code; do
    exit_code[$task]=$code
  done < <(scontrol -o show job "$job" \
             | sed -n 's/.*ArrayTaskId=\([0-9]*\) .*ExitCode=\([0-9:]*\).*/\1 \2/p')
  (cd "$1" && bash -c "${collect//JOBID/$job}" < /dev/null)
}

# Each task's exit code: 0 when each of its PER_TASK directories' lone runs
# ended with 0, else the first other status among them.
expect_task_codes() {  # REFERENCE PER_TASK
  local tasks=$(( (${#names[@]} + $2 - 1) / $2 )) task i expected status
  for task in $(seq "$tasks"); do
    expected=0
    for i in $(seq $(( (task - 1) * $2 )) $(( task * $2 - 1 ))); do
      [ "$i" -lt "${#names[@]}" ] || break
      status=$(cat "$1/$i/status")
      if [ "$expected" = 0 ]; then expected=$status; fi
    done
    [ "${exit_code[$task]:-none}" = "$expected:0" ] \
      || fail "task $task of job $job: exit code ${exit_code[$task]:-none}, expected $expected:0"
  done
  [ "${#exit_code[@]}" = "$tasks" ] \
    || fail "job $job ran ${#exit_code[@]} tasks for ${#names[@]} directories, $2 a task"
}

# One directory a task.
make_survey "$work/batch/survey" 16
lone_strict_runs "$work/reference" 125
run_job "$work/batch" "$submit"
hold_to_lone_runs "$work/reference" "$work/batch/failed.txt"
expect_task_codes "$work/reference" 1
single=${#names[@]}

# Four directories a task over 19, the last task taking three, with
# findings and failures inside chunks.
make_survey "$work/chunks/survey" 13
lone_strict_runs "$work/chunk_reference" 125
run_job "$work/chunks" "$chunks"
hold_to_lone_runs "$work/chunk_reference" "$work/chunks/failed.txt"
expect_task_codes "$work/chunk_reference" 4

# The script's memory request, set on sbatch's command line: a held job, as
# the controller took it, never run.
held=$(sbatch --parsable --hold --mem=64M --array=1-1 "$source_dir/tools/slurm_array.sh" \
  "$work/none.txt" 2>&1) || fail "sbatch --mem=64M refused: $held"
held=${held%%;*}
if [ -n "$held" ]; then
  scontrol show job "$held" 2> /dev/null | grep -q 'MinMemoryNode=64M' ||
    fail "sbatch --mem=64M did not set the request: $(scontrol show job "$held" | grep -o 'MinMemory[A-Za-z]*=[^ ]*')"
  scancel "$held" 2> /dev/null || true
fi

if [ "$failures" != 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "Slurm: $single tasks of one directory and ${#names[@]} directories four a task, each" \
  "equal to a lone run, the failed ones listed as the page says"
