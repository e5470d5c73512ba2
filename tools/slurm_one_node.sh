#!/bin/bash
# SPDX-License-Identifier: Apache-2.0
# A one-node Slurm cluster on this machine, to try the Slurm recipe of
# docs/batch.md without a cluster, and for the batch tests and the engine
# benchmark: munged, slurmctld and slurmd started as root on the machine's
# own host name from a configuration written into a folder of its own
# (slurm.conf with the node's RealMemory as slurmd finds it, so that a job's
# --mem fits; its own munge key and socket, free ports, state and spool
# directories, no accounting; nothing under /etc is read or changed), and
# stopped again. As a command:
#
#   tools/slurm_one_node.sh start DIR   starts the cluster in DIR (made if
#                                       need be) and prints the line to give
#                                       the shell: export SLURM_CONF=DIR/slurm.conf
#   tools/slurm_one_node.sh stop DIR    cancels the jobs and stops the daemons
#
#   eval "$(sudo tools/slurm_one_node.sh start /tmp/slurm)"
#   sbatch --array=1-3 tools/slurm_array.sh "$PWD/dirs.txt"
#   sudo tools/slurm_one_node.sh stop /tmp/slurm
#
# Status 0; 1 with a line on standard error saying why (the daemons' logs
# after it) where the cluster cannot start, anything started stopped again;
# 2 for a usage error. Sourced by bash, it gives:
#
#   start_slurm_cluster DIR   0 with SLURM_CONF exported and the node idle,
#                             `slurm_started` saying where; else 1 with
#                             `slurm_problem` saying why (the daemons' logs
#                             after it), anything it started stopped again
#   stop_slurm_cluster        cancels the jobs and stops the daemons
#   wait_for_job JOB SECONDS  0 once JOB has left the queue, 1 at the limit

slurm_cluster=""

stop_slurm_cluster() {
  local pid_file pid
  [ -n "$slurm_cluster" ] || return 0
  if [ -n "${SLURM_CONF:-}" ]; then scancel --user="$(id -un)" > /dev/null 2>&1 || true; fi
  for pid_file in slurmd.pid slurmctld.pid munged.pid; do
    pid=$(cat "$slurm_cluster/$pid_file" 2> /dev/null) || continue
    kill "$pid" 2> /dev/null || continue
    for _ in $(seq 100); do kill -0 "$pid" 2> /dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2> /dev/null || true
  done
}

slurm_cannot_start() {
  local log
  slurm_problem=$*
  for log in "$slurm_cluster"/*.log "$slurm_cluster"/*.err; do
    [ -s "$log" ] && slurm_problem+=$'\n'"--- $(basename "$log")"$'\n'"$(tail -n 20 "$log")"
  done
  stop_slurm_cluster
  return 1
}

start_slurm_cluster() {  # DIR
  local tool controller_port node_port host memory state
  PATH="$PATH:/usr/sbin"
  for tool in munged slurmctld slurmd sbatch squeue scontrol sinfo scancel; do
    if ! command -v "$tool" > /dev/null 2>&1; then
      slurm_problem="$tool is not installed (Debian packages slurm-wlm and munge)"
      return 1
    fi
  done
  if [ "$(id -u)" != 0 ]; then
    slurm_problem="slurmd must run as root to start tasks, and this runs as $(id -un)"
    return 1
  fi
  slurm_cluster=$1
  mkdir -p "$slurm_cluster/state" "$slurm_cluster/spool"
  # munged wants every directory above its socket searchable by all.
  chmod 755 "$slurm_cluster" "$(dirname "$slurm_cluster")"
  controller_port=$(free_port) || { slurm_cannot_start "no free TCP port for slurmctld"; return 1; }
  node_port=$(free_port) || { slurm_cannot_start "no free TCP port for slurmd"; return 1; }
  [ "$node_port" != "$controller_port" ] || node_port=$((controller_port + 1))

  head -c 1024 /dev/urandom > "$slurm_cluster/munge.key"
  chmod 600 "$slurm_cluster/munge.key"
  if ! munged --socket="$slurm_cluster/munge.socket" --key-file="$slurm_cluster/munge.key" \
       --log-file="$slurm_cluster/munged.log" --pid-file="$slurm_cluster/munged.pid" \
       --seed-file="$slurm_cluster/munged.seed" 2> "$slurm_cluster/munged.err"; then
    slurm_cannot_start "munged did not start"
    return 1
  fi

  host=$(hostname -s)
  # The node's memory as slurmd finds it, so that the script's --mem fits.
  memory=$(slurmd -C 2> /dev/null | sed -n 's/.*RealMemory=\([0-9]*\).*/\1/p')
  export SLURM_CONF="$slurm_cluster/slurm.conf"
  touch "$slurm_cluster/plugstack.conf"
  cat > "$SLURM_CONF" <<CONF
ClusterName=resampletest
SlurmctldHost=$host
SlurmctldPort=$controller_port
SlurmdPort=$node_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$slurm_cluster/munge.socket
CredType=cred/munge
StateSaveLocation=$slurm_cluster/state
SlurmdSpoolDir=$slurm_cluster/spool
SlurmctldPidFile=$slurm_cluster/slurmctld.pid
SlurmdPidFile=$slurm_cluster/slurmd.pid
SlurmctldLogFile=$slurm_cluster/slurmctld.log
SlurmdLogFile=$slurm_cluster/slurmd.log
PlugStackConfig=$slurm_cluster/plugstack.conf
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
CONF
  slurmctld -f "$SLURM_CONF" 2> "$slurm_cluster/slurmctld.err" \
    || { slurm_cannot_start "slurmctld did not start"; return 1; }
  slurmd -f "$SLURM_CONF" 2> "$slurm_cluster/slurmd.err" \
    || { slurm_cannot_start "slurmd did not start"; return 1; }
  state=""
  for _ in $(seq 150); do
    state=$(sinfo -h -n "$host" -o %T 2> /dev/null) || true
    [ "$state" = idle ] && break
    sleep 0.2
  done
  if [ "$state" != idle ]; then
    slurm_cannot_start "the node did not become idle within 30 s (state: '$state')"
    return 1
  fi
  slurm_started="one-node cluster on $host: slurmctld port $controller_port, slurmd port $node_port"
}

# A TCP port on 127.0.0.1 that nothing listens on (unless the one who
# sources this has its own).
if ! declare -F free_port > /dev/null; then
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
fi

wait_for_job() {  # JOB SECONDS
  for _ in $(seq $(( $2 * 10 ))); do
    [ -z "$(squeue -h -j "$1" 2> /dev/null)" ] && return 0
    sleep 0.1
  done
  [ -z "$(squeue -h -j "$1" 2> /dev/null)" ]
}

# Run as a command, not sourced.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -u
  usage="usage: slurm_one_node.sh start|stop DIR"
  if [ $# != 2 ] || [ -z "$2" ] || { [ "$1" != start ] && [ "$1" != stop ]; }; then
    echo "$usage" >&2
    exit 2
  fi
  [ "$1" = stop ] || mkdir -p -- "$2" || exit 1
  dir=$(cd -- "$2" && pwd -P) || exit 1
  case $1 in
    start)
      if [ -e "$dir/slurmctld.pid" ] && kill -0 "$(cat "$dir/slurmctld.pid")" 2> /dev/null; then
        echo "slurm_one_node.sh: a cluster runs in $dir already (stop it first)" >&2
        exit 1
      fi
      if ! start_slurm_cluster "$dir"; then
        echo "slurm_one_node.sh: $slurm_problem" >&2
        exit 1
      fi
      echo "slurm_one_node.sh: $slurm_started" >&2
      printf 'export SLURM_CONF=%q\n' "$SLURM_CONF"
      ;;
    stop)
      slurm_cluster=$dir
      [ ! -e "$dir/slurm.conf" ] || export SLURM_CONF="$dir/slurm.conf"
      PATH="$PATH:/usr/sbin"
      stop_slurm_cluster
      ;;
    *)
      echo "$usage" >&2
      exit 2
      ;;
  esac
fi
