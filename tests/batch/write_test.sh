#!/bin/bash
# SPDX-License-Identifier: Apache-2.0
# tools/batch_write.sh (resample_lines-write), case by case, in a scratch
# directory: what ends in FILE and ERRFILE, the status, that the old file is
# replaced by a rename (another hard link to it keeps the old bytes), the
# mode a new file gets under the umask, that nothing is written through a
# link, FIFO, device or directory at either name, that an interrupted run
# (SIGTERM, SIGINT, SIGHUP) leaves the old files and no temporary one, and
# that no run leaves a temporary file behind. Then the Slurm script as an
# unprivileged user, for a directory that user cannot enter: its own
# failure line, the next directory converted (skipped, saying so, where no
# user can be switched to).
# Usage: write_test.sh PROGRAM SOURCE_DIR
set -u
program=$(realpath "$1")
source_dir=$(realpath "$2")
writer="$source_dir/tools/batch_write.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C

failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# NAME | what stands at out.txt and err.txt before | the command line after
# the writer's name | status | out.txt after | err.txt after ("-": as it
# was before). "old" is a regular file holding "old".
cases=(
  "stdin into a new file"    none     "out.txt"                              0   "piped"   -
  "command into FILE"        none     "out.txt -- printf 'a\nb\n'"             0   "a b"     -
  "both streams apart"       old      "-e err.txt out.txt -- sh -c 'echo o; echo e >&2; exit 7'" 7 "o" "e"
  "both streams into FILE"   none     "-E out.txt -- sh -c 'echo o; echo e >&2'" 0 "o e"   -
  "append to a log"          old      "-a out.txt -- echo new"               0   "old new" -
  "append to nothing"        none     "-a out.txt -- echo new"               0   "new"     -
  "status of a signal"       old      "out.txt -- sh -c 'echo x; kill -USR1 \$\$'" 138 "x"   -
  "link to a file outside"   link     "out.txt -- echo x"                    125 -         -
  "link to /dev/zero"        zero     "-e err.txt out.txt -- echo x"         125 -         -
  "FIFO at ERRFILE"          fifo     "-e err.txt out.txt -- echo x"         125 -         -
  "directory at FILE"        dir      "out.txt -- echo x"                    125 -         -
  "dangling link"            dangling "out.txt -- echo x"                    125 -         -
  "no such directory"        none     "gone/out.txt -- echo x"               125 -         -
  "no such command"          old      "out.txt -- no-such-command-here"      127 -         -
  "unknown option"           old      "-x out.txt -- echo x"                 2   -         -
  "-e without a command"     old      "-e err.txt out.txt"                   2   -         -
  "-e naming FILE"           old      "-e out.txt out.txt -- echo x"         2   -         -
  "leading dash with a /"    none     "-e ./-err.txt ./-out.txt -- sh -c 'echo o; echo e >&2'" 0 - -
)

# What stands at out.txt and err.txt, and every other name, in one line.
state() {
  (cd "$1" && find . -mindepth 1 -printf '%y %p %l\n' -type f -exec md5sum {} \; | sort)
}
prepare() {  # DIR KIND
  mkdir -p "$1"
  printf 'outside\n' > "$work/outside.txt"
  case $2 in
    old) printf 'old\n' > "$1/out.txt"; printf 'old\n' > "$1/err.txt"
         ln "$1/out.txt" "$1/other-name.txt" ;;
    link) ln -s "$work/outside.txt" "$1/out.txt" ;;
    zero) ln -s /dev/zero "$1/err.txt" ;;
    fifo) mkfifo "$1/err.txt" ;;
    dir) mkdir "$1/out.txt" ;;
    dangling) ln -s "$work/nowhere/x" "$1/out.txt" ;;
  esac
}

for ((i = 0; i < ${#cases[@]}; i += 6)); do
  name=${cases[i]} kind=${cases[i + 1]} arguments=${cases[i + 2]}
  want_status=${cases[i + 3]} want_out=${cases[i + 4]} want_err=${cases[i + 5]}
  dir="$work/case $((i / 6))"
  prepare "$dir" "$kind"
  before=$(state "$dir")
  status=0
  (cd "$dir" && umask 022 && echo piped | timeout 20 bash -c "exec \"$writer\" $arguments") \
    > "$dir.stdout" 2> "$dir.stderr" || status=$?
  [ "$status" = "$want_status" ] || fail "$name: status $status, not $want_status: $(cat "$dir.stderr")"
  if [ "$want_out" != - ]; then
    [ "$(tr '\n' ' ' < "$dir/out.txt")" = "$want_out " ] || fail "$name: out.txt holds $(cat "$dir/out.txt")"
    [ "$(stat -c %a "$dir/out.txt")" = 644 ] || fail "$name: out.txt has mode $(stat -c %a "$dir/out.txt")"
  fi
  if [ "$want_err" != - ]; then
    [ "$(cat "$dir/err.txt")" = "$want_err" ] || fail "$name: err.txt holds $(cat "$dir/err.txt")"
  fi
  refused=no
  case $want_status in 2 | 125 | 127) refused=yes ;; esac
  if [ "$kind" = old ] && [ "$refused" = no ]; then
    [ "$(cat "$dir/other-name.txt")" = old ] || fail "$name: the old file was written in place"
  fi
  if [ "$refused" = yes ]; then
    [ "$(state "$dir")" = "$before" ] || fail "$name: the directory changed, status $want_status"
    [ -s "$dir.stderr" ] || fail "$name: status $want_status without a word on standard error"
  fi
  [ "$(cat "$work/outside.txt")" = outside ] || fail "$name: a file outside was written"
  [ -z "$(find "$dir" -name '.*.????????????????')" ] || fail "$name: a temporary file left behind"
done
[ "$(cat "$work/case 17/-out.txt" "$work/case 17/-err.txt" | tr '\n' ' ')" = "o e " ] \
  || fail "names beginning with a dash were not written"

# An interrupted run: the old files stay, no temporary file is left, and the
# writer ends by the signal. The signal goes to the writer alone, while the
# command still runs.
for signal in TERM INT HUP; do
  dir="$work/signal $signal"
  prepare "$dir" old
  (cd "$dir" && exec "$writer" -e err.txt out.txt -- sh -c 'echo new; echo new >&2; sleep 2') &
  writer_pid=$!
  for _ in $(seq 100); do
    [ -z "$(find "$dir" -name '.out.txt.*')" ] || break
    sleep 0.05
  done
  kill -s "$signal" "$writer_pid"
  status=0
  wait "$writer_pid" 2> /dev/null || status=$?
  expected=$((128 + $(kill -l "$signal")))
  [ "$status" = "$expected" ] || fail "SIG$signal: status $status, not $expected"
  [ "$(cat "$dir/out.txt" "$dir/err.txt" | tr '\n' ' ')" = "old old " ] \
    || fail "SIG$signal: the old files were not left as they were"
  [ -z "$(find "$dir" -name '.*.txt.*')" ] || fail "SIG$signal: a temporary file left behind"
done

# A directory the user cannot enter, as that user: root enters any.
locked_case() {  # RUNNER...
  local tree="$work/unprivileged" status=0
  mkdir -p "$tree/locked" "$tree/open"
  cp "$source_dir/examples/extract_lines_forvelocity.dat" "$tree/locked/"
  cp "$source_dir/examples/extract_lines_forvelocity.dat" "$tree/open/"
  printf '%s\n' "$tree/locked" "$tree/open" > "$tree/dirs.txt"
  if [ "$(id -u)" = 0 ]; then chown -R nobody:nogroup "$tree"; chmod 755 "$work"; fi
  chmod 000 "$tree/locked"
  (cd "$tree" && "$@" env SLURM_ARRAY_TASK_ID=1 RESAMPLE_LINES="$program" RESAMPLE_WRITE="$writer" \
     RESAMPLE_FAILURES="$source_dir/tools/batch_failures.sh" \
     timeout 60 bash "$source_dir/tools/slurm_array.sh" dirs.txt 0 2) \
    < /dev/null > "$tree/task.out" 2> "$tree/task.err" || status=$?
  chmod 755 "$tree/locked"
  [ "$status" = 125 ] || fail "a directory that cannot be entered: task status $status, not 125"
  grep -qxF $'125\tnot run: the directory cannot be entered or written\t'"$tree/locked" "$tree/task.err" \
    || fail "no failure line for the directory that cannot be entered: $(cat "$tree/task.err")"
  [ "$(ls "$tree/locked")" = extract_lines_forvelocity.dat ] || fail "the locked directory was written"
  cmp -s "$tree/open/extract_lines_forvelocitynew.dat" \
    "$source_dir/examples/expected/extract_lines_forvelocitynew.dat" \
    || fail "the directory after the locked one was not converted"
  [ ! -e "$tree/summary.txt" ] || fail "summary.txt written in the task's working directory"
}
if [ "$(id -u)" != 0 ]; then
  locked_case
elif command -v setpriv > /dev/null && id nobody > /dev/null 2>&1; then
  locked_case setpriv --reuid=nobody --regid=nogroup --clear-groups
else
  echo "SKIPPED (in part): running as root without setpriv or the user nobody, a directory" \
    "cannot be made that this user cannot enter"
fi

if [ "$failures" != 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "resample_lines-write: $(( ${#cases[@]} / 6 )) cases, 3 signals, and a directory that cannot be entered"
