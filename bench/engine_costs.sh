#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# What each job engine of docs/batch.md costs a directory: COUNT copies of
# the bundled example converted through xargs, GNU parallel and, where it
# can be started (as root, with slurm-wlm and munge), the one-node Slurm
# cluster of the batch tests, plain and --strict, each engine running as
# many jobs at a time as the machine has cores. Prints a table of wall
# times (markdown) with the machine it ran on:
#   - the bare command under each engine (resample_lines -C DIR, output to
#     /dev/null), beside `xargs ... /bin/true`, the cost of starting a
#     process at all;
#   - the page's own recipes as written (their jobs also write summary.txt
#     and report.txt and the failure list), which run --strict;
#   - Slurm: the page's sbatch line (one directory a task) over the first
#     SINGLE directories (a task costs the scheduler about a second here,
#     so all of them would take half an hour; the per-directory figure is
#     the one to compare), and its chunk recipe with K directories a task
#     over all of them (the script always runs --strict).
# A directory converts to the same bytes every time, so the rounds reuse
# them. Wall times on a shared machine wobble: run it twice.
#
# Needs GNU parallel; hyperfine is not used (one round of COUNT jobs is the
# figure). Usage: bench/engine_costs.sh [PROGRAM [COUNT [K [SINGLE]]]]
# (default: build/release/src/resample_lines, 1000 directories, K = 50,
# SINGLE = 100)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=$(realpath "${1:-$root/build/release/src/resample_lines}")
count=${2:-1000}
per_task=${3:-50}
single=${4:-100}
source_dir=$root
. "$root/tests/batch/batch_lib.sh"
. "$root/tools/slurm_one_node.sh"
jobs=$(nproc)

work=$(mktemp -d)
trap 'stop_slurm_cluster; rm -rf "$work"' EXIT
batch="$work/batch"
mkdir -p "$batch"
for i in $(seq -w 1 "$count"); do
  mkdir -p "$batch/survey/k$i"
  cp "$root/examples/$input" "$batch/survey/k$i/"
done
find "$batch/survey" -name "$input" -printf '%h\n' | sort > "$batch/dirs.txt"
bin="$work/bin"
mkdir -p "$bin"
ln -s "$program" "$bin/resample_lines"
ln -s "$root/tools/batch_failures.sh" "$bin/resample_lines-failures"
ln -s "$root/tools/batch_write.sh" "$bin/resample_lines-write"
ln -s "$root/tools" "$batch/tools"
export PATH="$bin:$PATH" HOME="$work/home"
mkdir -p "$HOME"

seconds() {  # COMMAND...: its wall time in seconds, run in the batch folder
  local start end
  start=$(date +%s.%N)
  (cd "$batch" && "$@") > /dev/null 2>&1 < /dev/null || true
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}
row() {  # WAY PLAIN STRICT [DIRECTORIES]: seconds or -, for COUNT or DIRECTORIES
  local cell plain strict n=${4:-$count}
  for cell in "$2" "$3"; do
    if [ "$cell" = - ]; then
      printf -v cell '%s' "-"
    else
      printf -v cell '%.1f s (%.1f ms)' "$cell" "$(echo "$cell * 1000 / $n" | bc -l)"
    fi
    if [ -z "${plain+x}" ]; then plain=$cell; else strict=$cell; fi
  done
  printf '| %s | %s | %s |\n' "$1" "$plain" "$strict"
}

bare_xargs() { xargs -d '\n' -P "$jobs" -I {} resample_lines -C {} "$@" < dirs.txt; }
bare_parallel() { parallel -j "$jobs" resample_lines -C {} "$@" :::: dirs.txt; }
recipe() { bash -c "$(recipe_of "$1" "$root/docs/batch.md")"; }

echo "$count directories (copies of examples/$input), $jobs jobs at a time;"
echo "$(grep -m 1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), $(nproc) cores," \
  "$(awk '/MemTotal/ { printf "%.0f GB", $2 / 1048576 }' /proc/meminfo), Linux $(uname -r)," \
  "$(date -u +%Y-%m-%d); load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "| way | plain | --strict |"
echo "|---|---:|---:|"
row "xargs -P $jobs /bin/true (starting a process)" \
  "$(seconds sh -c "xargs -d '\n' -P $jobs -n 1 /bin/true < dirs.txt")" -
row "xargs -P $jobs resample_lines -C DIR" "$(seconds bare_xargs)" "$(seconds bare_xargs --strict)"
row "xargs recipe of this page" - "$(seconds recipe xargs)"
if command -v parallel > /dev/null 2>&1; then
  row "parallel -j $jobs resample_lines -C DIR" "$(seconds bare_parallel)" \
    "$(seconds bare_parallel --strict)"
  row "GNU parallel recipe of this page" - "$(seconds recipe "one machine")"
else
  echo "| GNU parallel | not installed | |"
fi

slurm_seconds() {  # RECIPE-NAME FOLDER, with K put in for the chunks
  local text start end job
  text=$(recipe_of "$1" "$root/docs/batch.md")
  text=${text//K=1000/K=$per_task}
  start=$(date +%s.%N)
  job=$(cd "$2" && bash -c "$text" < /dev/null | sed -n 's/^Submitted batch job //p')
  wait_for_job "$job" 3600 || { echo -; return; }
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}
if start_slurm_cluster "$work/cluster"; then
  mkdir -p "$work/single"
  head -n "$single" "$batch/dirs.txt" > "$work/single/dirs.txt"
  ln -s "$root/tools" "$work/single/tools"
  row "Slurm, one directory a task (sbatch line of this page), first $single" - \
    "$(slurm_seconds slurm "$work/single")" "$single"
  row "Slurm, $per_task directories a task (chunk recipe)" - \
    "$(slurm_seconds "slurm chunks" "$batch")"
else
  echo "| Slurm | not run: ${slurm_problem%%$'\n'*} | |"
fi
