#!/bin/bash
# SPDX-License-Identifier: Apache-2.0
# `resample_lines -C DIR --strict` (or, with --verify first, an audit of the
# output that writes nothing: see below) for the directories of one Slurm
# array task: with K directories a task (default 1), task i converts, one after
# another, the directories on lines OFFSET + (i-1)*K + 1 to OFFSET + i*K of
# LIST (one directory a line, absolute paths, each directory once; the last
# task of a list that K does not divide takes the lines that are left). Each
# directory is converted when the check finds nothing there, and otherwise
# ends with status 2 (findings) or the run's failure status, leaving the
# output file as it was. Its standard output goes to summary.txt and its
# standard error to report.txt in that directory.
#
#   sbatch --array=1-$(wc -l < dirs.txt)%200 tools/slurm_array.sh dirs.txt
#   sbatch --array=1-1000 tools/slurm_array.sh dirs.txt 1000   # lines 1001-2000
#   sbatch --array=1-1000%200 tools/slurm_array.sh dirs.txt 0 1000  # 1,000 a task
#
# K is the third argument, or $RESAMPLE_PER_TASK when there is none. The
# program is resample_lines on PATH, or $RESAMPLE_LINES. A directory whose
# run cannot start (no summary.txt or report.txt can be made there: gone,
# or not to be entered) counts as status 125, which the program never uses;
# a task none of whose lines is in LIST ends with 125. Each directory that
# did not end with 0 gets one line on the task's standard error (its Slurm
# output file), status, words and directory, tab-separated, made by
# resample_lines-failures (or $RESAMPLE_FAILURES):
#   24<TAB>end-of-file during read, unit 2, file /data/k7/...<TAB>/data/k7
# The task ends with 0 when every directory did, else with the status of
# the first that did not (with K = 1, the program's status). With --verify
# nothing is written into the directories and each line on standard error
# is status, the verify line (or the report's message line) and directory:
#   sbatch --array=1-N tools/slurm_array.sh --verify dirs.txt 0 100
# See docs/batch.md.
#
#SBATCH --job-name=resample_lines
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=1
#SBATCH --mem=256M
#SBATCH --time=00:10:00
#SBATCH --output=slurm-%A_%a.out
# A task requeued after its node stopped answering could run beside the
# first run in the same directory; resubmit such a task by hand instead.
#SBATCH --no-requeue
set -u

usage="usage: sbatch --array=1-N slurm_array.sh [--strict|--verify] LIST [OFFSET [K]]"
mode=--strict
case ${1:-} in
  --strict | --verify) mode=$1; shift ;;
  -*) echo "slurm_array.sh: the mode is --strict or --verify; $usage" >&2; exit 125 ;;
esac
list=${1:?$usage}
offset=${2:-0}
per_task=${3:-${RESAMPLE_PER_TASK:-1}}
task=${SLURM_ARRAY_TASK_ID:?not started as a Slurm array task (sbatch --array=...)}
case $offset$per_task in
  *[!0-9]*) echo "slurm_array.sh: OFFSET and K are whole numbers; $usage" >&2; exit 125 ;;
esac
if [ "$per_task" -lt 1 ]; then
  echo "slurm_array.sh: K is at least 1; $usage" >&2
  exit 125
fi
first=$((offset + (task - 1) * per_task + 1))
last=$((offset + task * per_task))

# The line of a directory that did not end with 0, on standard error, which
# goes to the Slurm output file with standard output.
say_failed() {  # STATUS DIR
  local words=${RESAMPLE_FAILURES:-resample_lines-failures}
  if command -v "$words" > /dev/null 2>&1; then
    printf '%s\t%s\n' "$1" "$2" | "$words" >&2
  else
    printf '%s\t%s\t%s\n' "$1" "see its report.txt ($words is not installed)" "$2" >&2
  fi
}

dirs=()
mapfile -t dirs < <(sed -n "${first},${last}p" "$list") || exit 125
if [ "${#dirs[@]}" = 0 ] || [ -z "${dirs[0]}" ]; then
  echo "slurm_array.sh: $list has no directory on line $first" >&2
  exit 125
fi

# --verify writes nothing into the directories: the status, the verify line
# (or, where the run would fail, the report's message line) and the
# directory of each that did not end with 0, on standard error.
audit() {  # DIR
  local out status line
  out=$("${RESAMPLE_LINES:-resample_lines}" -C "$1" --verify 2>&1)
  status=$?
  if [ "$status" != 0 ]; then
    line=$(printf '%s\n' "$out" | grep -m 1 -e '^verify' -e 'severe (' | tr '\t' ' ')
    [ -n "$line" ] || line=$(printf '%s\n' "$out" | head -n 1)
    printf '%s\t%s\t%s\n' "$status" "$line" "$1" >&2
  fi
  return "$status"
}

task_status=0
for dir in "${dirs[@]}"; do
  if [ "$mode" = --verify ]; then
    audit "$dir"
    status=$?
    [ "$status" = 0 ] || [ "$task_status" != 0 ] || task_status=$status
    continue
  fi
  # The run's standard output and error go into its directory, made here
  # before the run starts: a directory where they cannot be made is not run.
  if ! exec 3> "$dir/summary.txt" 4> "$dir/report.txt"; then
    echo "slurm_array.sh: cannot write in $dir" >&2
    status=125
  else
    "${RESAMPLE_LINES:-resample_lines}" -C "$dir" --strict >&3 2>&4 3>&- 4>&-
    status=$?
    exec 3>&- 4>&-
  fi
  if [ "$status" != 0 ]; then
    say_failed "$status" "$dir"
    [ "$task_status" != 0 ] || task_status=$status
  fi
done
exit "$task_status"
