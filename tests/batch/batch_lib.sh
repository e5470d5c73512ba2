# shellcheck shell=bash disable=SC2154  # source_dir and program are the sourcing test's
# SPDX-License-Identifier: Apache-2.0
# Shared by the batch tests that run docs/batch.md's recipes on real job
# engines (sourced by bash): the recipes as the page writes them, a survey
# of directories, and the one comparison every batch is held to, lone
# `resample_lines --strict` runs in fresh copies. The caller defines
# `program`, `source_dir` and `fail MESSAGE`.

input=extract_lines_forvelocity.dat
output=extract_lines_forvelocitynew.dat

# The first sh block after `<!-- recipe: NAME -->` in FILE, fences and the
# indent of a list item left out.
recipe_of() {  # NAME FILE
  awk -v marker="<!-- recipe: $1 -->" '
    { line = $0; sub(/^ +/, "", line) }
    line == marker { found = 1; next }
    found && line == "```sh" { inside = 1; indent = index($0, "`") - 1; next }
    inside && line == "```" { exit }
    inside { print substr($0, indent + 1) }' "$2"
}

# A TCP port on 127.0.0.1 that nothing listens on.
free_port() {
  local port
  for _ in $(seq 50); do
    port=$((20000 + RANDOM % 40000))
    if ! (exec 3<> "/dev/tcp/127.0.0.1/$port") 2> /dev/null; then
      echo "$port"
      return 0
    fi
  done
  return 1
}

# COUNT generated directories "line NN" under SURVEY, then: no input (29),
# an input that ends after three blocks (24), the bundled example (clean,
# once with an output of an earlier run), an output that is a link to the
# input (10), and "gone", which lone_strict_runs removes after its lone run.
# Sets `names` (absolute paths, blanks in each) and writes SURVEY/../dirs.txt.
make_survey() {  # SURVEY COUNT
  local survey=$1 i
  names=()
  for i in $(seq -w 1 "$2"); do names+=("$survey/line $i"); done
  "$source_dir/tests/batch/make_inputs.sh" "${names[@]}"
  local example="$source_dir/examples/$input"
  mkdir -p "$survey/no input" "$survey/short" "$survey/example" "$survey/example two" \
    "$survey/linked output" "$survey/gone"
  head -n 40 "$survey/line 01/$input" \
    | awk 'BEGIN { blocks = 0 } /^ZONE/ && ++blocks > 3 { exit } { print }' > "$survey/short/$input"
  cp "$example" "$survey/example/"
  cp "$example" "$survey/example two/"
  printf 'an earlier run\n' > "$survey/example two/$output"
  cp "$example" "$survey/linked output/"
  ln -s "$input" "$survey/linked output/$output"
  names+=("$survey/no input" "$survey/short" "$survey/example" "$survey/example two"
          "$survey/linked output" "$survey/gone")
  printf '%s\n' "${names[@]}" > "$survey/../dirs.txt"
}

# A lone `resample_lines --strict` in a fresh copy of each directory, in
# REFERENCE/<index>, with its status; then the directory "gone" is removed,
# and a job for it must end with GONE_STATUS (125, resample_lines-write's
# and the Slurm script's).
lone_strict_runs() {  # REFERENCE GONE_STATUS
  local i copy status
  for i in "${!names[@]}"; do
    copy="$1/$i"
    mkdir -p "$copy"
    cp -P "${names[$i]}/"extract_lines_forvelocity* "$copy/" 2> /dev/null || true
    status=0
    (cd "$copy" && exec "$program" --strict > summary.txt 2> report.txt) || status=$?
    echo "$status" > "$copy/status"
    if [ "${names[$i]##*/}" = gone ]; then
      rm -rf "${names[$i]}"
      echo "$2" > "$copy/status"
    fi
  done
}

# The words of a failed directory NAME in the failure list against its lone
# run in COPY: for findings (2), every kind in the lone run's TABLE; else
# the message line of its REPORT, with the copy's path put to NAME's.
expect_words() {  # NAME STATUS WORDS COPY TABLE REPORT
  local kind lone
  if [ "$2" = 2 ]; then
    case $3 in findings:*) ;; *) fail "$1: words '$3' do not say findings" ;; esac
    for kind in $(awk -F'\t' '$1 == "finding" { print $4 }' "$4/$5"); do
      case ", ${3#findings: }, " in
        *", $kind, "*) ;;
        *) fail "$1: words '$3' do not name the finding $kind" ;;
      esac
    done
  else
    lone=$(sed -n "s/^forrtl: severe ($2): //p" "$4/$6")
    [ "$3" = "${lone//"$4"/"$1"}" ] || fail "$1: words '$3', the lone run's message is '$lone'"
  fi
}

# Every directory against its lone run: the same summary.txt and report.txt
# (a failure report: the same status, as it names its own directory), the
# same output file, or the output left as it was when the run did not
# convert; FAILED, the failure list, names exactly the directories that did
# not end with 0, with their status and words: the kinds of the findings,
# the lone run's message line, or for the gone one that it has no report.
hold_to_lone_runs() {  # REFERENCE FAILED
  local i name copy expected file words expected_failed=""
  for i in "${!names[@]}"; do
    name=${names[$i]}
    copy="$1/$i"
    expected=$(cat "$copy/status")
    [ "$expected" = 0 ] || expected_failed+="$expected"$'\t'"$name"$'\n'
    words=$(awk -F'\t' -v dir="$name" '$3 == dir { print $2 }' "$2")
    if [ "${name##*/}" = gone ]; then
      [ ! -e "$name" ] || fail "$name: the gone directory was made again"
      [ "$words" = "not run: the directory is gone" ] \
        || fail "$name: words '$words' for the gone directory"
      continue
    fi
    for file in summary.txt report.txt; do
      if [ "$file" = report.txt ] && [ "$expected" != 0 ] && [ "$expected" != 2 ]; then
        grep -q "severe ($expected)" "$name/$file" || fail "$name: no report $expected"
        continue
      fi
      cmp -s "$name/$file" "$copy/$file" || fail "$name: $file differs from a lone run's"
    done
    if [ -e "$copy/$output" ] && [ ! -L "$copy/$output" ]; then
      cmp -s "$name/$output" "$copy/$output" || fail "$name: output file differs from a lone run's"
    elif [ -L "$name/$output" ]; then
      cmp -s "$name/$output" "$copy/$input" || fail "$name: the linked input changed"
    else
      [ ! -e "$name/$output" ] || fail "$name: status $expected, yet an output file was written"
    fi
    [ "$expected" = 0 ] || expect_words "$name" "$expected" "$words" "$copy" report.txt report.txt
  done
  expect_failed_list "$2" "$expected_failed"
}

# FAILED, a failure list, names exactly the directories of EXPECTED (lines
# "status<TAB>directory"), once each, with those statuses.
expect_failed_list() {  # FAILED EXPECTED
  local actual expected
  actual=$(cut -f 1,3 "$1" | sort)
  expected=$(printf '%s' "$2" | sort)
  if [ "$actual" != "$expected" ]; then
    fail "$1 does not list exactly the directories that did not end with 0, once each"
    echo "expected:"; printf '%s\n' "$expected"
    echo "$1:"; cat "$1"
  fi
}
