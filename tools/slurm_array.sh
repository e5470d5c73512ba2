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
# task number, OFFSET and K are decimal digits only, read in base 10 (010 is
# ten), at most nine digits past any leading zeros; anything else ends the
# task with 125 and a line naming the value, before anything is run. Each
# line of LIST is one directory, taken as it is, but for a carriage return
# at its end, which is removed; a blank line is skipped with a line on
# standard error. With --null LIST holds NUL-ended names instead (find
# -print0), each taken whole, newlines included. The program is
# resample_lines on PATH, or $RESAMPLE_LINES; summary.txt and report.txt
# are written by resample_lines-write (or $RESAMPLE_WRITE), which makes
# each as a new file renamed into place once the run has ended. A
# directory whose run cannot start (gone, not to be entered, or a link,
# FIFO or device standing at summary.txt or report.txt) is not run and
# counts as status 125, which the program never uses; a task none of whose
# lines names a directory ends with 125. Each directory that did not end
# with 0 gets one line on the task's standard error (its Slurm output file),
# status, words and directory, tab-separated, made by
# resample_lines-failures (or $RESAMPLE_FAILURES), with a backslash, tab,
# newline or carriage return in a field written \\, \t, \n or \r:
#   24<TAB>end-of-file during read, unit 2, file /data/k7/...<TAB>/data/k7
# The task ends with 0 when every directory did, else with the status of
# the first that did not (with K = 1, the program's status). With --verify
# (--verify --summaries=summary.txt) nothing is written into the
# directories and each line on standard error is status (6 stale, 8
# refused), the first verify or summaries line that is not "same" (or the
# report's message line) and directory:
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
export LC_ALL=C

usage="usage: sbatch --array=1-N slurm_array.sh [--strict|--verify] [--null] LIST [OFFSET [K]]"
mode=--strict
separator=newline
while [ $# -gt 0 ]; do
  case $1 in
    --strict | --verify) mode=$1; shift ;;
    --null) separator=nul; shift ;;
    --) shift; break ;;
    -*) echo "slurm_array.sh: unknown option '$1'; $usage" >&2; exit 125 ;;
    *) break ;;
  esac
done
list=${1:?$usage}
offset=${2-0}
per_task=${3-${RESAMPLE_PER_TASK-1}}
[ -n "${SLURM_ARRAY_TASK_ID+set}" ] \
  || { echo "slurm_array.sh: not started as a Slurm array task (sbatch --array=...)" >&2; exit 125; }

# A count given as decimal digits only, read in base 10 whatever its leading
# zeros (010 is ten), at most nine digits without them, so that the line
# numbers made from the three cannot overflow. Anything else: a usage error
# that names it, before anything is read or run.
decimal() {  # WHAT VALUE: sets `number`
  case $2 in
    '' | *[!0-9]*)
      echo "slurm_array.sh: $1 is '$2', not a number of decimal digits; $usage" >&2
      exit 125 ;;
  esac
  local digits=${2#"${2%%[!0]*}"}
  if [ "${#digits}" -gt 9 ]; then
    echo "slurm_array.sh: $1 is '$2', more than 999999999; $usage" >&2
    exit 125
  fi
  number=$((10#${digits:-0}))
}
decimal SLURM_ARRAY_TASK_ID "$SLURM_ARRAY_TASK_ID"; task=$number
decimal OFFSET "$offset"; offset=$number
decimal K "$per_task"; per_task=$number
if [ "$per_task" -lt 1 ]; then
  echo "slurm_array.sh: K is '${3-${RESAMPLE_PER_TASK-}}', at least 1 is needed; $usage" >&2
  exit 125
fi
first=$((offset + (task - 1) * per_task + 1))
last=$((offset + task * per_task))
[ "$first" -ge 1 ] || first=1
writer=${RESAMPLE_WRITE:-resample_lines-write}
if [ "$mode" = --strict ] && ! command -v -- "$writer" > /dev/null 2>&1; then
  echo "slurm_array.sh: $writer, which writes summary.txt and report.txt, is not installed" >&2
  exit 125
fi

# A field of a failure line: a backslash, tab, newline and carriage return
# written \\, \t, \n and \r (printf '%b' gives the name back).
escape() {  # TEXT
  local text=${1//\\/\\\\}
  text=${text//$'\t'/\\t}
  text=${text//$'\n'/\\n}
  printf '%s' "${text//$'\r'/\\r}"
}

# The line of a directory that did not end with 0, on standard error, which
# goes to the Slurm output file with standard output.
say_failed() {  # STATUS DIR
  local words=${RESAMPLE_FAILURES:-resample_lines-failures}
  if command -v -- "$words" > /dev/null 2>&1; then
    printf '%s\t%s\0' "$1" "$2" | "$words" -z >&2
  else
    printf '%s\t%s\t%s\n' "$1" "see its report.txt ($words is not installed)" \
      "$(escape "$2")" >&2
  fi
}

# The task's lines of LIST, each taken as it is: one directory a line (a
# carriage return at its end removed) or, with --null, a record ended by a
# NUL byte (taken whole).
if [ ! -f "$list" ] || [ ! -r "$list" ]; then
  echo "slurm_array.sh: the list $list is not a readable regular file; $usage" >&2
  exit 125
fi
dirs=()
if [ "$first" -le "$last" ]; then
  if [ "$separator" = nul ]; then
    mapfile -d '' -t dirs < <(sed -z -n "${first},${last}p" -- "$list") || exit 125
  else
    mapfile -t dirs < <(sed -n "${first},${last}p" -- "$list") || exit 125
    dirs=("${dirs[@]%$'\r'}")
  fi
fi
if [ "${#dirs[@]}" = 0 ]; then
  echo "slurm_array.sh: $list has no directory on line $first" >&2
  exit 125
fi

# --verify writes nothing into the directories: it holds the output and the
# summary.txt kept beside it against what the input gives now. The status,
# the first verify or summaries line that is not "same" (or, where the run
# would fail, the report's message line) and the directory of each that did
# not end with 0, on standard error.
audit() {  # DIR
  local out status line
  out=$("${RESAMPLE_LINES:-resample_lines}" --directory="$1" --verify --summaries=summary.txt 2>&1)
  status=$?
  if [ "$status" != 0 ]; then
    line=$(printf '%s\n' "$out" | grep -e '^verify' -e '^summaries' -e 'severe (' |
      grep -v -e $'^verify\tsame\t' -e $'^summaries\tsame\t' | head -n 1 | tr '\t' ' ')
    [ -n "$line" ] || line=$(printf '%s\n' "$out" | head -n 1)
    printf '%s\t%s\t%s\n' "$status" "$(escape "$line")" "$(escape "$1")" >&2
  fi
  return "$status"
}

task_status=0
ran=0
for i in "${!dirs[@]}"; do
  dir=${dirs[$i]}
  if [ -z "$dir" ]; then
    # Nothing to run: never the task's own working directory by accident.
    echo "slurm_array.sh: line $((first + i)) of $list is blank: skipped" >&2
    continue
  fi
  ran=$((ran + 1))
  if [ "$mode" = --verify ]; then
    audit "$dir"
    status=$?
  else
    # summary.txt and report.txt are put in place by the writer once the
    # run has ended; where they cannot be (the directory is gone or cannot
    # be entered, a link or FIFO stands at either name) nothing is run or
    # written there, and the writer says why: 125.
    "$writer" -e "$dir/report.txt" "$dir/summary.txt" -- \
      "${RESAMPLE_LINES:-resample_lines}" --directory="$dir" --strict
    status=$?
  fi
  if [ "$status" != 0 ]; then
    [ "$mode" = --verify ] || say_failed "$status" "$dir"
    [ "$task_status" != 0 ] || task_status=$status
  fi
done
if [ "$ran" = 0 ]; then
  echo "slurm_array.sh: $list has no directory on lines $first to $last" >&2
  exit 125
fi
exit "$task_status"
