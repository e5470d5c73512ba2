#!/bin/bash
# SPDX-License-Identifier: Apache-2.0
# One `resample_lines -C DIR --strict` run per Slurm array task: task i converts the
# directory on line i + OFFSET of LIST (one directory a line, absolute paths,
# each directory once) when the check finds nothing there, and otherwise
# ends with status 2 (findings) or the run's failure status, leaving the
# output file as it was. Standard output goes to summary.txt and standard
# error to report.txt in that directory; the task ends with the program's
# status.
#
#   sbatch --array=1-$(wc -l < dirs.txt)%200 tools/slurm_array.sh dirs.txt
#   sbatch --array=1-1000 tools/slurm_array.sh dirs.txt 1000   # lines 1001-2000
#
# The program is resample_lines on PATH, or $RESAMPLE_LINES. A task that
# cannot start the run (no such line, no summary.txt or report.txt can be
# made in the directory: gone, or not to be entered) ends with status 125,
# which the program never uses. A task whose directory did not end with 0
# writes one line on its standard error (its Slurm output file), status,
# words and directory, tab-separated, made by resample_lines-failures (or
# $RESAMPLE_FAILURES):
#   24<TAB>end-of-file during read, unit 2, file /data/k7/...<TAB>/data/k7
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

list=${1:?usage: sbatch --array=1-N slurm_array.sh LIST [OFFSET]}
offset=${2:-0}
task=${SLURM_ARRAY_TASK_ID:?not started as a Slurm array task (sbatch --array=...)}
line=$((task + offset))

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

dir=$(sed -n "${line}{p;q}" "$list") || exit 125
if [ -z "$dir" ]; then
  echo "slurm_array.sh: $list has no directory on line $line" >&2
  exit 125
fi
# The run's standard output and error go into its directory, made here
# before the run starts: a directory where they cannot be made ends the task.
if ! exec 3> "$dir/summary.txt" 4> "$dir/report.txt"; then
  echo "slurm_array.sh: cannot write in $dir" >&2
  say_failed 125 "$dir"
  exit 125
fi
"${RESAMPLE_LINES:-resample_lines}" -C "$dir" --strict >&3 2>&4 3>&- 4>&-
status=$?
exec 3>&- 4>&-
[ "$status" = 0 ] || say_failed "$status" "$dir"
exit "$status"
