#!/bin/bash
# SPDX-License-Identifier: Apache-2.0
# Writes a batch's side files (summary.txt, report.txt, logs, failure lists)
# so that nothing is ever written through what already stands at the name:
#
#   resample_lines-write [-a] FILE                  standard input into FILE
#   resample_lines-write [-a] [-e ERRFILE | -E] FILE -- COMMAND [ARG...]
#        COMMAND's standard output into FILE, its standard error into
#        ERRFILE (-e), into FILE as well (-E), or passed on (neither)
#
#   resample_lines-write -e DIR/report.txt DIR/summary.txt -- resample_lines -C DIR --strict
#
# Each file is first written to a new temporary file in its own directory,
# .NAME.XXXXXXXXXXXXXXXX, created exclusively (it cannot be a name someone
# else made, nor a link), and renamed over NAME once COMMAND has ended (or
# standard input is at its end): a reader sees the old file or the whole new
# one, and a link, FIFO or device at NAME is never opened. -a starts the new
# file with the old one's bytes (a log added to). The files get the mode a
# shell's > gives a new file (0666 less the umask).
#
# FILE is the first argument that is not an option; one that begins with
# "-" is a name when it holds a "/" (-x/summary.txt; ./-x for one here).
#
# Before anything is run or written, each NAME must be absent or a regular
# file. A symbolic link, a FIFO, a socket, a device or a directory there, or
# a directory where no temporary file can be made (gone, not to be entered,
# not writable), ends with status 125 and one line on standard error naming
# it: COMMAND is not run and nothing is written in that directory. A COMMAND
# that cannot be found ends with 127, also before anything is written.
# Otherwise the status is COMMAND's (128 + N when a signal N ended it), or 0
# after standard input was copied. On SIGHUP, SIGINT or SIGTERM the
# temporary files are removed, the old files stay as they were, and the
# tool ends by that signal once COMMAND (which the same signal usually
# reaches too) has ended; only SIGKILL can leave a temporary file behind.
# Installed as resample_lines-write; see docs/batch.md.
set -u

# A name as the messages show it: a backslash, tab, newline and carriage
# return written \\\\, \\t, \\n and \\r, so that a message is one line
# and adds no field to a tab-separated log it lands in.
shown() {  # NAME
  local text=${1//\\/\\\\}
  text=${text//$'\t'/\\t}
  text=${text//$'\n'/\\n}
  printf '%s' "${text//$'\r'/\\r}"
}

die() {  # STATUS MESSAGE
  echo "resample_lines-write: $2" >&2
  exit "$1"
}
usage="usage: resample_lines-write [-a] [-e ERRFILE | -E] FILE [-- COMMAND [ARG...]]"

append=no errfile='' both=no
while [ $# -gt 0 ]; do
  case $1 in
    -a) append=yes; shift ;;
    -E) both=yes; shift ;;
    -e) [ $# -ge 2 ] || die 2 "$usage"; errfile=$2; shift 2 ;;
    --) shift; break ;;
    -*/*) break ;;
    -*) die 2 "unknown option '$1'; $usage" ;;
    *) break ;;
  esac
done
[ $# -ge 1 ] && [ -n "$1" ] || die 2 "$usage"
file=$1
shift
run=no
if [ $# -gt 0 ]; then
  [ "$1" = -- ] && [ $# -ge 2 ] || die 2 "$usage"
  shift
  run=yes
fi
if [ "$run" = no ] && { [ -n "$errfile" ] || [ "$both" = yes ]; }; then
  die 2 "-e and -E go with a COMMAND; $usage"
fi
[ -z "$errfile" ] || [ "$both" = no ] || die 2 "-e and -E do not go together; $usage"
[ -z "$errfile" ] || [ "$errfile" != "$file" ] || die 2 "-e names FILE itself: use -E"

# What stands at NAME, in `what`, when it is not absent or a regular file
# (no subshell: this runs once a directory in a batch).
not_regular() {  # NAME
  if [ -L "$1" ]; then what="a symbolic link"
  elif [ ! -e "$1" ]; then return 1
  elif [ -d "$1" ]; then what="a directory"
  elif [ -p "$1" ]; then what="a FIFO"
  elif [ -S "$1" ]; then what="a socket"
  elif [ -b "$1" ] || [ -c "$1" ]; then what="a device"
  elif [ ! -f "$1" ]; then what="not a regular file"
  else return 1
  fi
}

names=("$file")
[ -z "$errfile" ] || names+=("$errfile")
for name in "${names[@]}"; do
  if not_regular "$name"; then
    die 125 "$(shown "$name") is $what: nothing written in its directory"
  fi
done
if [ "$run" = yes ] && ! command -v -- "$1" > /dev/null 2>&1; then
  die 127 "$(shown "$1"): command not found; nothing written"
fi

temps=()
cleanup() {
  local temp
  for temp in ${temps[@]+"${temps[@]}"}; do rm -f -- "$temp"; done
  temps=()
}
trap cleanup EXIT
for signal in HUP INT TERM; do
  # shellcheck disable=SC2064
  trap "cleanup; trap - $signal EXIT; kill -s $signal \$\$" "$signal"
done

# A new file beside NAME, opened on descriptor FD (3 or 4). Under set -C
# bash creates a name that does not exist with O_EXCL, so the open fails
# rather than follow anything put there in the meantime; the descriptor is
# then held to the name (a regular file, the same one) before it is used.
new_temp() {  # NAME FD
  local dir base temp
  case $1 in */*) dir=${1%/*}/ ;; *) dir= ;; esac
  base=${1##*/}
  for _ in 1 2 3 4 5 6 7 8; do
    printf -v temp '%s.%s.%08x%08x' "$dir" "$base" "$SRANDOM" "$SRANDOM"
    if [ -e "$temp" ] || [ -L "$temp" ]; then continue; fi
    set -C
    if [ "$2" = 3 ]; then exec 3> "$temp"; else exec 4> "$temp"; fi 2> /dev/null
    local opened=$?
    set +C
    if [ "$opened" = 0 ]; then
      temps+=("$temp")
      [ -f "/dev/fd/$2" ] && [ ! -L "$temp" ] && [ "$temp" -ef "/dev/fd/$2" ] && return 0
      return 1
    fi
    [ -d "${dir:-.}" ] || break
  done
  return 1
}

new_temp "$file" 3 || die 125 "cannot make a file in the directory of $(shown "$file"): nothing written there"
out_temp=${temps[0]}
err_temp=
if [ -n "$errfile" ]; then
  new_temp "$errfile" 4 \
    || die 125 "cannot make a file in the directory of $(shown "$errfile"): nothing written there"
  err_temp=${temps[1]}
fi

if [ "$append" = yes ] && [ -f "$file" ] && [ ! -L "$file" ]; then
  # The old bytes, read without following a link or waiting on a FIFO put
  # there since the look above.
  dd if="$file" iflag=nofollow,nonblock bs=65536 status=none >&3 \
    || die 125 "cannot read $(shown "$file") to add to it: nothing written"
fi

status=0
if [ "$run" = yes ]; then
  if [ -n "$errfile" ]; then
    "$@" >&3 2>&4 3>&- 4>&-
  elif [ "$both" = yes ]; then
    "$@" >&3 2>&3 3>&-
  else
    "$@" >&3 3>&-
  fi
  status=$?
else
  cat >&3 || status=1
fi
exec 3>&- 4>&-

# The temporary files were made by the shell's > and so already have the
# mode it gives a new file.
put_in_place() {  # TEMP NAME
  mv -f -T -- "$1" "$2"
}
put_in_place "$out_temp" "$file" || die 125 "cannot put $(shown "$file") in place"
temps=("${temps[@]:1}")
if [ -n "$err_temp" ]; then
  put_in_place "$err_temp" "$errfile" || die 125 "cannot put $(shown "$errfile") in place"
  temps=()
fi
exit "$status"
