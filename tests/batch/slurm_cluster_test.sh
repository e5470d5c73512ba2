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
# output file. The page's list of failed tasks without accounting is run as
# written and must name exactly the directories that did not end with 0,
# each with its status and words.
# Every daemon is stopped and the folder removed at the end, also on a
# failure. Skipped (77), saying why, where Slurm or munge is not installed,
# the test does not run as root, or the daemons cannot start.
# Usage: slurm_cluster_test.sh PROGRAM SOURCE_DIR
set -euo pipefail

program=$(realpath "$1")
source_dir=$2
skip=77
. "$source_dir/tests/batch/batch_lib.sh"

for tool in munged slurmctld slurmd sbatch squeue scontrol sinfo; do
  if ! command -v "$tool" > /dev/null 2>&1 && [ ! -x "/usr/sbin/$tool" ]; then
    echo "SKIPPED: $tool is not installed (Debian packages slurm-wlm and munge)"
    exit "$skip"
  fi
done
if [ "$(id -u)" != 0 ]; then
  echo "SKIPPED: slurmd must run as root to start tasks, and this test runs as $(id -un)"
  exit "$skip"
fi
if ! "$program" --help 2> /dev/null | grep -q -e '--strict'; then
  echo "SKIPPED: $program has no --strict (its --help does not name it), which the script runs"
  exit "$skip"
fi
PATH="$PATH:/usr/sbin"

work=$(mktemp -d)
# munged wants every directory above its socket searchable by all.
chmod 755 "$work"
cluster="$work/cluster"
mkdir -p "$cluster/state" "$cluster/spool"

stop_cluster() {
  local pid_file pid
  if [ -n "${job:-}" ]; then scancel "$job" > /dev/null 2>&1 || true; fi
  for pid_file in slurmd.pid slurmctld.pid munged.pid; do
    pid=$(cat "$cluster/$pid_file" 2> /dev/null) || continue
    kill "$pid" 2> /dev/null || continue
    for _ in $(seq 100); do kill -0 "$pid" 2> /dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2> /dev/null || true
  done
}
trap 'stop_cluster; rm -rf "$work"' EXIT

# Say why the cluster cannot run here, with its logs, and skip.
cannot_start() {
  echo "SKIPPED: $*"
  for log in "$cluster"/*.log; do
    [ -f "$log" ] && { echo "--- $(basename "$log")"; tail -n 20 "$log"; }
  done
  exit "$skip"
}

controller_port=$(free_port) || cannot_start "no free TCP port for slurmctld"
node_port=$(free_port) || cannot_start "no free TCP port for slurmd"
[ "$node_port" != "$controller_port" ] || node_port=$((controller_port + 1))

head -c 1024 /dev/urandom > "$cluster/munge.key"
chmod 600 "$cluster/munge.key"
if ! munged --socket="$cluster/munge.socket" --key-file="$cluster/munge.key" \
     --log-file="$cluster/munged.log" --pid-file="$cluster/munged.pid" \
     --seed-file="$cluster/munged.seed" 2> "$cluster/munged.err"; then
  cat "$cluster/munged.err"
  cannot_start "munged did not start"
fi

host=$(hostname -s)
# The node's memory as slurmd finds it, so that the script's --mem fits.
memory=$(slurmd -C 2> /dev/null | sed -n 's/.*RealMemory=\([0-9]*\).*/\1/p')
export SLURM_CONF="$cluster/slurm.conf"
touch "$cluster/plugstack.conf"
cat > "$SLURM_CONF" <<EOF
ClusterName=resampletest
SlurmctldHost=$host
SlurmctldPort=$controller_port
SlurmdPort=$node_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$cluster/munge.socket
CredType=cred/munge
StateSaveLocation=$cluster/state
SlurmdSpoolDir=$cluster/spool
SlurmctldPidFile=$cluster/slurmctld.pid
SlurmdPidFile=$cluster/slurmd.pid
SlurmctldLogFile=$cluster/slurmctld.log
SlurmdLogFile=$cluster/slurmd.log
PlugStackConfig=$cluster/plugstack.conf
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
SchedulerType=sched/backfill
ReturnToService=2
MpiDefault=none
MaxArraySize=1001
NodeName=$host CPUs=$(nproc) RealMemory=${memory:-1024} State=UNKNOWN
PartitionName=resampletest Nodes=$host Default=YES MaxTime=INFINITE State=UP
EOF
slurmctld -f "$SLURM_CONF" 2> "$cluster/slurmctld.err" \
  || { cat "$cluster/slurmctld.err"; cannot_start "slurmctld did not start"; }
slurmd -f "$SLURM_CONF" 2> "$cluster/slurmd.err" \
  || { cat "$cluster/slurmd.err"; cannot_start "slurmd did not start"; }
state=""
for _ in $(seq 150); do
  state=$(sinfo -h -n "$host" -o %T 2> /dev/null) || true
  [ "$state" = idle ] && break
  sleep 0.2
done
[ "$state" = idle ] || cannot_start "the node did not become idle within 30 s (state: '$state')"
echo "one-node cluster on $host: slurmctld port $controller_port, slurmd port $node_port"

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
  for _ in $(seq 600); do
    [ -z "$(squeue -h -j "$job" 2> /dev/null)" ] && break
    sleep 0.5
  done
  if [ -n "$(squeue -h -j "$job" 2> /dev/null)" ]; then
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

if [ "$failures" != 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "Slurm: $single tasks of one directory and ${#names[@]} directories four a task, each" \
  "equal to a lone run, the failed ones listed as the page says"
