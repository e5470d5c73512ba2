#!/bin/bash
# SPDX-License-Identifier: Apache-2.0
# The batch tools against hostile names, lists, side files and numbers: the
# xargs and GNU parallel recipes of docs/batch.md as written (line lists and
# NUL-ended ones) and tools/slurm_array.sh outside Slurm (line lists with
# CRLF, blank lines and a duplicate; NUL-ended lists), each over a fresh copy
# of one survey whose directory names hold blanks, tabs, newlines (NUL lists
# only), quotes, $(), backticks, a leading dash, glob characters, a
# backslash and a carriage return, and whose side files are links (to the
# input, to a file outside, to /dev/zero), a FIFO, a directory, or an older
# report.txt. For every run, bounded by timeout:
#   - nothing outside the listed directories changes (a sentinel tree, the
#     working directory of the run, / itself), and no input changes;
#   - each directory is run as often as the list names it (a clean one is
#     then converted to the example's bytes), or not at all where its side
#     files cannot be written, and nothing in it changes then;
#   - the failure list names every directory that did not end with 0, once,
#     with its true status and words (not run: and why; never an older
#     report.txt's), three fields a line, the name given back by printf %b;
#   - a bad task number, offset or K (arithmetic, octal-looking, too long)
#     is refused before anything runs; leading zeros are read in base 10.
# Usage: hostile_names_test.sh PROGRAM SOURCE_DIR
set -u
program=$(realpath "$1")
source_dir=$(realpath "$2")
tools="$source_dir/tools"
if ! "$program" --help 2> /dev/null | grep -q -e '--strict'; then
  echo "SKIPPED: $program has no --strict (its --help does not name it), which the tools run"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" LC_ALL=C
mkdir -p "$HOME"
. "$source_dir/tests/batch/batch_lib.sh"
example="$source_dir/examples/$input"
expected_output="$source_dir/examples/expected/$output"
limit=120

failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# The program as the tools find it, behind a wrapper that notes the
# directory of every run (NUL-ended, resolved) in $work/calls.
bin="$work/bin"
mkdir -p "$bin"
cat > "$bin/resample_lines" <<EOF
#!/bin/bash
dir=
previous=
for argument; do
  if [ "\$previous" = -C ]; then
    dir=\$argument
  else
    case \$argument in --directory=*) dir=\${argument#--directory=} ;; esac
  fi
  previous=\$argument
done
resolved=\$(cd -- "\$dir" 2> /dev/null && pwd -P && echo x) || resolved="?unresolved \$dir x"
# One write a note: bash's printf writes up to each newline on its own, and
# the notes of two runs at once would interleave.
printf '%s\0' "\${resolved%?x}" | dd iflag=fullblock bs=65536 count=1 status=none >> "$work/calls"
exec "$program" "\$@"
EOF
chmod +x "$bin/resample_lines"
ln -s "$tools/batch_write.sh" "$bin/resample_lines-write"
ln -s "$tools/batch_failures.sh" "$bin/resample_lines-failures"
export PATH="$bin:$PATH"

# The survey: NAME, what is done to it, expected status, words (a glob).
# Kinds: clean (the example), findings (a block of 0 rows), no-input (with
# an older report.txt whose words must not show), report-to-input,
# summary-outside, report-fifo, report-zero, summary-dir, fifo-old-report
# (a FIFO at summary.txt, an older report.txt), gone (listed, absent).
cases=(
  "plain"                    clean            0   ""
  "two  blanks here"         clean            0   ""
  $'tab\there'               clean            0   ""
  "quote's \"both\""         clean            0   ""
  '$(touch pwned)'           clean            0   ""
  '`touch pwned`'            clean            0   ""
  "-leading dash"            clean            0   ""
  "--directory=x"            clean            0   ""
  "*glob?[ab]"               clean            0   ""
  'back\slash\t\n'           clean            0   ""
  $'cr\rinside'              clean            0   ""
  "zero rows \$HOME"         findings         2   "findings: *"
  "no input; rm -rf ~"       no-input         29  "file not found, unit 2*"
  "report -> input"          report-to-input  125 "not run: its report.txt is a symbolic link*"
  "summary -> outside"       summary-outside  125 "not run: its summary.txt is a symbolic link*"
  $'report\tfifo'            report-fifo      125 "not run: its report.txt is a FIFO*"
  "report -> /dev/zero"      report-zero      125 "not run: its report.txt is a symbolic link*"
  "summary is a directory"   summary-dir      125 "not run: its summary.txt is a directory*"
  "fifo beside old report"   fifo-old-report  125 "not run: its summary.txt is a FIFO*"
  "gone \`since\`"           gone             125 "not run: the directory is gone"
)
# Names only a NUL-ended list can hold.
null_cases=(
  $'new\nline'               clean            0   ""
  $'ends in cr\r'            clean            0   ""
  $'\nleading newline'       report-fifo      125 "not run: its report.txt is a FIFO*"
)

outside="$work/outside"
mkdir -p "$outside"
printf 'not to be written\n' > "$outside/victim.txt"
cp "$example" "$outside/$input"

make_case() {  # DIR KIND
  case $2 in
    gone) return ;;
  esac
  mkdir -p -- "$1"
  case $2 in
    no-input) printf 'forrtl: severe (24): old words of an earlier run\n' > "$1/report.txt" ;;
    findings) awk '/^ZONE/ { block++ } block != 5 || /^ZONE/' "$example" > "$1/$input" ;;
    *) cp "$example" "$1/$input" ;;
  esac
  case $2 in
    report-to-input) ln -s "$input" "$1/report.txt" ;;
    summary-outside) ln -s "$outside/victim.txt" "$1/summary.txt" ;;
    report-fifo) mkfifo "$1/report.txt" ;;
    report-zero) ln -s /dev/zero "$1/report.txt" ;;
    summary-dir) mkdir "$1/summary.txt" ;;
    fifo-old-report)
      mkfifo "$1/summary.txt"
      printf 'forrtl: severe (24): old words of an earlier run\n' > "$1/report.txt" ;;
  esac
}

# Every file under a tree: type, link target or checksum, and mtime.
snapshot() {  # DIR
  (cd "$1" && find . -printf '%y %p %l %T@\n' -type f -exec md5sum {} \; ) 2> /dev/null | sort
}
declare -A root_before
for file in summary.txt report.txt "$input" "$output"; do
  [ -e "/$file" ] || root_before[$file]=absent
done

# One engine over a fresh survey. Sets up RUN with survey/ and the lists
# dirs.txt, dirs0 (NUL-ended) and, for Slurm, the CRLF list with blank
# lines and a duplicate; ENGINE does the batch and leaves the failure list
# in RUN/failed.txt; then everything is held to the table.
engine_count=0
run_engine() {  # NAME WITH_NULL_NAMES ENGINE_FUNCTION
  local name=$1 run="$work/run/$1" table=("${cases[@]}") i dir kind status words
  engine_count=$((engine_count + 1))
  [ "$2" = no ] || table+=("${null_cases[@]}")
  local survey="$run/survey"
  mkdir -p "$survey"
  printf 'the working directory of the batch\n' > "$survey/keep.txt"
  : > "$survey/dirs0"
  : > "$survey/dirs.txt"
  for ((i = 0; i < ${#table[@]}; i += 4)); do
    make_case "$survey/${table[i]}" "${table[i + 1]}"
    printf '%s\0' "${table[i]}" >> "$survey/dirs0"
    [ "$2" = yes ] || printf '%s\n' "${table[i]}" >> "$survey/dirs.txt"
  done
  local outside_before keep_before
  outside_before=$(snapshot "$outside")
  keep_before=$(cat "$survey/keep.txt")
  declare -A before
  for ((i = 0; i < ${#table[@]}; i += 4)); do
    before[$i]=$(snapshot "$survey/${table[i]}")
  done
  rm -f "$work/calls"
  : > "$work/calls"

  local started=$SECONDS
  (cd "$survey" && "$3" "$survey") < /dev/null > "$run/engine.out" 2>&1
  local engine_status=$?
  [ "$engine_status" != 124 ] || fail "$name: a run did not end within $limit s"
  echo "$name: $(( ${#table[@]} / 4 )) directories in $((SECONDS - started)) s"

  [ "$(snapshot "$outside")" = "$outside_before" ] || fail "$name: a file outside changed"
  [ "$(cat "$survey/keep.txt")" = "$keep_before" ] || fail "$name: keep.txt changed"
  for file in summary.txt report.txt "$input" "$output"; do
    [ ! -e "$survey/$file" ] || fail "$name: $file written in the batch's own directory"
    [ ! -e "/$file" ] || [ -z "${root_before[$file]:-}" ] || fail "$name: /$file written"
  done
  [ -z "$(find "$work" -name pwned; find / -maxdepth 1 -name pwned)" ] \
    || fail "$name: a name was run as a command"

  # The runs each directory had, from the wrapper's notes.
  declare -A calls
  local resolved
  while IFS= read -r -d '' resolved; do
    case $resolved in '?unresolved '*) fail "$name: a run in ${resolved@Q}" ; continue ;; esac
    calls[$resolved]=$(( ${calls[$resolved]:-0} + 1 ))
  done < "$work/calls"

  # The failure list: three fields a line, names given back by printf %b.
  declare -A got_status got_words
  local line field_count listed_name
  while IFS= read -r line; do
    field_count=$(awk -F'\t' '{ print NF }' <<< "$line")
    [ "$field_count" = 3 ] || { fail "$name: failed.txt line of $field_count fields: $line"; continue; }
    IFS=$'\t' read -r status words listed_name <<< "$line"
    listed_name=$(printf '%bx' "$listed_name")
    listed_name=${listed_name%x}
    [ -z "${got_status[$listed_name]+set}" ] || fail "$name: $listed_name listed twice"
    got_status[$listed_name]=$status
    got_words[$listed_name]=$words
  done < "$survey/failed.txt"

  local copies expected_calls real
  for ((i = 0; i < ${#table[@]}; i += 4)); do
    dir=${table[i]} kind=${table[i + 1]} status=${table[i + 2]} words=${table[i + 3]}
    real=$(cd -- "$survey/$dir" 2> /dev/null && pwd -P && echo x)
    real=${real%?x}
    expected_calls=${duplicated[$dir]:-1}
    [ "$status" != 125 ] || expected_calls=0
    copies=0
    [ -z "$real" ] || copies=${calls[$real]:-0}
    [ -z "$real" ] || [ "$copies" = "$expected_calls" ] \
      || fail "$name: ${dir@Q} run $copies times, not $expected_calls"
    if [ -e "$survey/$dir/$input" ]; then
      cmp -s "$survey/$dir/$input" "$example" || [ "$kind" = findings ] \
        || fail "$name: the input of ${dir@Q} changed"
    fi
    if [ "$status" = 0 ]; then
      cmp -s "$survey/$dir/$output" "$expected_output" || fail "$name: ${dir@Q} not converted"
      cmp -s "$survey/$dir/summary.txt" "$source_dir/examples/expected/summary.txt" \
        || fail "$name: summary.txt of ${dir@Q} is not the example's"
      [ -z "${got_status[$dir]+set}" ] || fail "$name: ${dir@Q} listed as failed"
      [ -z "$(find "$survey/$dir" -name '.*')" ] || fail "$name: a temporary file left in ${dir@Q}"
      continue
    fi
    [ "${got_status[$dir]:-none}" = "$status" ] \
      || fail "$name: ${dir@Q} listed with ${got_status[$dir]:-nothing}, not $status"
    # shellcheck disable=SC2053
    [[ ${got_words[$dir]:-} == $words ]] \
      || fail "$name: ${dir@Q}: words '${got_words[$dir]:-}', not '$words'"
    case ${got_words[$dir]:-} in
      *"old words"*) fail "$name: ${dir@Q} given an older report.txt's words" ;;
    esac
    [ ! -e "$survey/$dir/$output" ] || fail "$name: ${dir@Q} got an output, status $status"
    if [ "$status" = 125 ]; then
      [ "$(snapshot "$survey/$dir")" = "${before[$i]}" ] \
        || fail "$name: ${dir@Q} changed, yet its run could not start"
    fi
  done
  [ "${#got_status[@]}" = "$(grep -c . "$survey/failed.txt")" ] || fail "$name: failed.txt has extra lines"
}
declare -A duplicated

# The engines: the page's recipes as written, and the Slurm script task by
# task with K = 3, each run bounded.
recipe_engine() {  # RUN (the recipe's text in $recipe)
  timeout "$limit" bash -c "$recipe"
  [ $? != 124 ] || return 124
}
slurm_engine() {  # RUN (list and options in $slurm_list, $slurm_options)
  local lines task status
  if [ "$slurm_options" = --null ]; then
    lines=$(tr -cd '\0' < "$1/$slurm_list" | wc -c)
  else
    lines=$(wc -l < "$1/$slurm_list")
  fi
  for task in $(seq $(( (lines + 2) / 3 ))); do
    (cd "$1" && SLURM_ARRAY_TASK_ID=$task timeout "$limit" \
       bash "$tools/slurm_array.sh" $slurm_options "$slurm_list" 0 3) 2>> "$1/task.err"
    status=$?
    [ "$status" != 124 ] || return 124
  done
  # The list of failures, as the page collects it from the Slurm outputs.
  awk -F'\t' 'NF == 3' "$1/task.err" > "$1/failed.txt"
  grep -q 'is blank: skipped' "$1/task.err" || [ "$slurm_options" = --null ] \
    || echo "FAILED: no word on the blank lines" >> "$1/failed.txt"
}

recipe=$(recipe_of "xargs" "$source_dir/docs/batch.md")
run_engine xargs no recipe_engine
recipe=$(recipe_of "xargs, null" "$source_dir/docs/batch.md")
run_engine "xargs, null" yes recipe_engine
if command -v parallel > /dev/null; then
  recipe=$(recipe_of "one machine" "$source_dir/docs/batch.md")
  run_engine parallel no recipe_engine
  recipe=$(recipe_of "one machine, null" "$source_dir/docs/batch.md")
  run_engine "parallel, null" yes recipe_engine
else
  echo "SKIPPED (in part): GNU parallel is not installed, its recipes are not run"
fi
# Slurm over a list written on Windows: CRLF ends, blank lines (one inside
# a chunk, two at a chunk's start), and a clean directory listed twice.
crlf_list() {
  awk 'NR == 2 { print "plain" } NR == 5 { print ""; print "" } NR == 9 { print "" } { print }' \
    dirs.txt | sed 's/$/\r/' > crlf.txt
}
slurm_list=crlf.txt slurm_options=
duplicated=([plain]=2)
slurm_crlf_engine() { crlf_list; slurm_engine "$@"; }
run_engine "slurm, CRLF" no slurm_crlf_engine
duplicated=()
slurm_list=dirs0 slurm_options=--null
run_engine "slurm, null" yes slurm_engine

# The numbers of the Slurm script: decimal digits only, base 10, bounded.
numbers="$work/numbers"
mkdir -p "$numbers/cwd"
: > "$numbers/dirs.txt"
for i in $(seq -w 1 12); do
  mkdir -p "$numbers/d$i"
  cp "$example" "$numbers/d$i/"
  printf '%s\n' "$numbers/d$i" >> "$numbers/dirs.txt"
done
# TASK OFFSET K (- for none) and the lines run, or "refused".
number_cases=(
  01 010 02 "11 12"
  1 0 0010 "01 02 03 04 05 06 07 08 09 10"
  008 - - "08"
  09 0 1 "09"
  3 - - "03"
  1+1 - - refused
  2#1 - - refused
  'a[$(touch pwned)]' - - refused
  x - - refused
  "" - - refused
  " 1" - - refused
  -1 - - refused
  0x10 - - refused
  99999999999999999999 - - refused
  1234567890 - - refused
  1 010+1 - refused
  1 -5 - refused
  1 99999999999999999999999 - refused
  1 0 0 refused
  1 0 000 refused
  1 0 1.5 refused
)
for ((i = 0; i < ${#number_cases[@]}; i += 4)); do
  task=${number_cases[i]} offset=${number_cases[i + 1]} per_task=${number_cases[i + 2]}
  want=${number_cases[i + 3]}
  arguments=(dirs.txt)
  [ "$offset" = - ] || arguments+=("$offset")
  [ "$per_task" = - ] || arguments+=("$per_task")
  : > "$work/calls"
  numbers_before=$(snapshot "$numbers")
  status=0
  (cd "$numbers" && SLURM_ARRAY_TASK_ID=$task timeout "$limit" \
     bash "$tools/slurm_array.sh" "${arguments[@]}") < /dev/null > /dev/null 2> "$work/task.err" \
    || status=$?
  ran=$(tr '\0' '\n' < "$work/calls" | sed 's|.*/d||' | tr '\n' ' ')
  label="task ${task@Q}, offset ${offset@Q}, K ${per_task@Q}"
  if [ "$want" = refused ]; then
    [ "$status" = 125 ] || fail "$label: status $status, not 125"
    [ -z "$ran" ] || fail "$label: ran $ran"
    bad=$task
    [[ $task =~ ^[0-9]{1,9}$ ]] && bad=$offset
    [[ $task =~ ^[0-9]{1,9}$ && $offset =~ ^[0-9]{1,9}$ ]] && bad=$per_task
    grep -qF -- "'$bad'" "$work/task.err" || fail "$label: the refusal does not name '$bad': $(cat "$work/task.err")"
    [ "$(snapshot "$numbers")" = "$numbers_before" ] || fail "$label: files changed"
  else
    [ "$status" = 0 ] || fail "$label: status $status: $(cat "$work/task.err")"
    [ "$ran" = "$want " ] || fail "$label: ran lines '$ran', not '$want'"
  fi
done
[ -z "$(find "$work" -name pwned; find / -maxdepth 1 -name pwned)" ] \
  || fail "a task number was run as a command"
RESAMPLE_PER_TASK=04 SLURM_ARRAY_TASK_ID=2 bash "$tools/slurm_array.sh" "$numbers/dirs.txt" \
  > /dev/null 2>&1 < /dev/null
[ "$(tr '\0' '\n' < "$work/calls" | sed 's|.*/d||' | tr '\n' ' ')" = "05 06 07 08 " ] \
  || fail "RESAMPLE_PER_TASK=04 did not take lines 5 to 8"
mkfifo "$numbers/fifo.txt"
status=0
SLURM_ARRAY_TASK_ID=1 timeout 10 bash "$tools/slurm_array.sh" "$numbers/fifo.txt" \
  > /dev/null 2>&1 < /dev/null || status=$?
[ "$status" = 125 ] || fail "a FIFO as the list: status $status, not 125"

# The failure list's tool alone on special report.txt files: no hang, no
# endless read, the file's kind in the words.
special="$work/special"
mkdir -p "$special/fifo" "$special/zero" "$special/big"
mkfifo "$special/fifo/report.txt"
ln -s /dev/zero "$special/zero/report.txt"
{ head -c 3000000 /dev/zero | tr '\0' x; printf '\nforrtl: severe (24): past the first MiB\n'; } \
  > "$special/big/report.txt"
listed=$(printf '24\t%s\n' "$special/fifo" "$special/zero" "$special/big" \
  | timeout 20 "$tools/batch_failures.sh")
[ $? != 124 ] || fail "resample_lines-failures did not end on special report.txt files"
grep -qF $'24\treport.txt is a FIFO, not read\t'"$special/fifo" <<< "$listed" \
  || fail "a FIFO report.txt: $listed"
grep -qF $'24\treport.txt is a symbolic link, not read\t'"$special/zero" <<< "$listed" \
  || fail "a report.txt linked to /dev/zero: $listed"
grep -qF $'24\tno report in report.txt\t'"$special/big" <<< "$listed" \
  || fail "a report.txt past the bound was read beyond it: $listed"

# The tool's arguments and the lines it skips: ARGUMENTS, INPUT (printf
# format), status, standard error (a glob, "" for none), standard output (a
# glob).
usage_cases=(
  --help '' 0 '' 'usage: resample_lines-failures *'
  -h '' 0 '' 'usage: resample_lines-failures *'
  -x '' 2 'usage: resample_lines-failures *' ''
  '-z -z' '' 2 'usage: resample_lines-failures *' ''
  '' '0\td\nno tab here\n\n\t/x\n2\t/gone\n' 0 '*skipped 3 lines not STATUS<TAB>DIR*' $'2\tno report.txt\t/gone'
  -z '2\t/gone\0junk\0' 0 '*skipped 1 line not STATUS<TAB>DIR*' $'2\tno report.txt\t/gone'
  '' '2\t/gone\n' 0 '' $'2\tno report.txt\t/gone'
)
for ((i = 0; i < ${#usage_cases[@]}; i += 5)); do
  read -r -a arguments <<< "${usage_cases[i]}"
  status=0
  # shellcheck disable=SC2059
  out=$(printf -- "${usage_cases[i + 1]}" | timeout 20 "$tools/batch_failures.sh" "${arguments[@]}" \
    2> "$work/failures.err") || status=$?
  err=$(cat "$work/failures.err")
  label="resample_lines-failures ${usage_cases[i]@Q} on ${usage_cases[i + 1]@Q}"
  [ "$status" = "${usage_cases[i + 2]}" ] || fail "$label: status $status, not ${usage_cases[i + 2]}"
  # shellcheck disable=SC2053
  if [ -z "${usage_cases[i + 3]}" ]; then
    [ -z "$err" ] || fail "$label: said '$err' on standard error"
  else
    [[ $err == ${usage_cases[i + 3]} ]] || fail "$label: standard error '$err'"
  fi
  # shellcheck disable=SC2053
  [[ $out == ${usage_cases[i + 4]} ]] || fail "$label: standard output '$out'"
done

if [ "$failures" != 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "hostile names: $engine_count engine runs over $(( ${#cases[@]} / 4 )) directories" \
  "(+ $(( ${#null_cases[@]} / 4 )) in NUL-ended lists), $(( ${#number_cases[@]} / 4 )) number" \
  "cases, special report files: all held"
