#!/bin/bash
# SPDX-License-Identifier: Apache-2.0
# The failures of a batch of `resample_lines -C DIR --strict` runs, one line
# per directory, in words. Reads lines `STATUS<TAB>DIR` on standard input,
# one per run, in the order the runs ended (a directory run again later has
# a later line, which wins); with -z, records `STATUS<TAB>DIR` each ended by
# a NUL byte instead, so that DIR may hold any byte, a newline included.
# Prints, for each directory whose latest status is not 0, in the order the
# directories first appear:
#
#   STATUS<TAB>WORDS<TAB>DIR
#
# WORDS is the message line of the report in DIR/report.txt without its
# "forrtl: severe (N): " (`file not found, unit 2, file /data/k7/...`),
# or for findings (2) `findings: ` and their kinds, or, without either,
# what the status says: a death by signal N (a shell's 128 + N), or a run
# that did not start (`not run: ` and why: the directory is gone, a side
# file there is a link, the program was not found, ...). For a run that did
# not start (status 1, 5, 125, 126 or 127, which the program never ends
# with after a report in report.txt) report.txt is not read: what stands
# there is an earlier run's. report.txt is read only when it is a regular
# file, without following a link or waiting on a FIFO, and at most 1 MiB.
#
# WORDS and DIR are written so that each line has exactly three fields: a
# backslash, tab, newline and carriage return in them are written \\, \t,
# \n and \r, every other byte as it is; `printf '%b'` gives the name back.
# A line (record) that is not STATUS<TAB>DIR (no tab, nothing before the
# first, a blank line) is skipped, and standard error says how many were and
# why. --help (or -h) prints the usage and ends with 0; any other argument
# ends with 2.
# Installed as resample_lines-failures; see docs/batch.md.
#
#   resample_lines-failures < batch.log > failed.txt
set -u
export LC_ALL=C

usage="usage: resample_lines-failures [-z] < STATUS-TAB-DIR-LINES > FAILED"
separator='\n'
if [ $# -eq 1 ] && [ "$1" = -z ]; then
  separator='\0'
elif [ $# -eq 1 ] && { [ "$1" = --help ] || [ "$1" = -h ]; }; then
  printf '%s\n' "$usage" \
    "Lists the directories whose latest status is not 0: STATUS<TAB>WORDS<TAB>DIR." \
    "-z: the records read are NUL-ended. See docs/batch.md."
  exit 0
elif [ $# -ne 0 ]; then
  echo "$usage" >&2
  exit 2
fi
report_limit=1048576

escape() {  # TEXT: the field as the list writes it
  local text=${1//\\/\\\\}
  text=${text//$'\t'/\\t}
  text=${text//$'\n'/\\n}
  printf '%s' "${text//$'\r'/\\r}"
}

# What stands at NAME when it is not a regular file, or nothing.
kind_of() {  # NAME
  if [ -L "$1" ]; then echo "a symbolic link"
  elif [ ! -e "$1" ]; then return 1
  elif [ -d "$1" ]; then echo "a directory"
  elif [ -p "$1" ]; then echo "a FIFO"
  elif [ -S "$1" ]; then echo "a socket"
  elif [ -b "$1" ] || [ -c "$1" ]; then echo "a device"
  elif [ ! -f "$1" ]; then echo "not a regular file"
  else return 1
  fi
}

# Why a run that did not start did not: the directory as it stands now.
not_run() {  # STATUS DIR
  local file what
  case $1 in
    126 | 127) echo "not run: the program was not found or cannot be run"; return ;;
  esac
  if [ ! -e "$2" ]; then echo "not run: the directory is gone"; return; fi
  if [ ! -d "$2" ]; then echo "not run: not a directory"; return; fi
  for file in summary.txt report.txt; do
    if what=$(kind_of "$2/$file"); then
      echo "not run: its $file is $what, where nothing is written"
      return
    fi
  done
  echo "not run: the directory cannot be entered or written"
}

# The words of the report in DIR/report.txt, read from at most the first
# report_limit bytes of standard input.
report_words() {  # STATUS
  awk -F'\t' -v status="$1" '
    /^forrtl: [a-z]+ \([0-9]+\): / {
      sub(/^forrtl: [a-z]+ \([0-9]+\): /, "")
      message = $0
    }
    /^finding\t/ && !($4 in seen) {
      seen[$4] = 1
      kinds = kinds (n++ ? ", " : "") $4
    }
    END {
      if (message != "") print message
      else if (n > 0) print "findings: " kinds
      else if (status > 128) print "killed by signal " (status - 128)
      else print "no report in report.txt"
    }'
}

words() {  # STATUS DIR
  local report=$2/report.txt what
  case $1 in
    1 | 5 | 125 | 126 | 127) not_run "$1" "$2"; return ;;
  esac
  if what=$(kind_of "$report"); then
    echo "report.txt is $what, not read"
  elif [ ! -e "$report" ]; then
    echo "no report.txt"
  else
    # nofollow and nonblock: what replaced the file since the look above is
    # neither followed nor waited on; count bounds a device put there.
    dd if="$report" iflag=nofollow,nonblock,fullblock bs="$report_limit" count=1 \
      status=none 2> /dev/null | report_words "$1"
  fi
}

# The latest status of each directory, the failed ones in the order the
# directories first appear, as NUL-ended records.
awk -v RS="$separator" '
  index($0, "\t") < 2 { skipped++; next }
  {
    tab = index($0, "\t")
    dir = substr($0, tab + 1)
    if (!(dir in latest)) order[++dirs] = dir
    latest[dir] = substr($0, 1, tab - 1)
  }
  END {
    if (skipped > 0)
      printf "resample_lines-failures: skipped %d %s not STATUS<TAB>DIR (no tab, or nothing before it)\n",
        skipped, skipped == 1 ? "line" : "lines" > "/dev/stderr"
    for (i = 1; i <= dirs; i++) {
      status = latest[order[i]]
      if (status ~ /^[0-9]+$/ ? status + 0 != 0 : 1) printf "%s\t%s%c", status, order[i], 0
    }
  }' |
while IFS= read -r -d '' record; do
  status=${record%%$'\t'*}
  dir=${record#*$'\t'}
  printf '%s\t%s\t%s\n' "$status" "$(escape "$(words "$status" "$dir")")" "$(escape "$dir")"
done
