#!/bin/bash
# SPDX-License-Identifier: Apache-2.0
# Runs docs/batch.md's recipe for several machines with a shared file system
# (GNU parallel, -S with two ssh hosts and the local machine) against a real
# sshd: one started here on 127.0.0.1 at a free high port, with a host key,
# a user key and a configuration of its own in this test's folder. The two
# host names of the recipe, node1 and node2, lead to it through an ssh
# configuration of the test's own (PARALLEL_SSH), so that the recipe runs as
# written, its paths (/data/survey, /opt/resample/bin/resample_lines) put to
# the test's. Every directory is held to a lone `resample_lines --strict` in
# a fresh copy, the failure list made with the page's line must list
# exactly those that did not end with 0, and jobs must have run on both
# hosts. sshd is stopped and the folder removed at the end, also on a
# failure. Skipped (77), saying why, without sshd, ssh or GNU parallel, or
# where sshd cannot start.
# Usage: ssh_parallel_test.sh PROGRAM SOURCE_DIR
set -euo pipefail

program=$(realpath "$1")
source_dir=$2
skip=77
. "$source_dir/tests/batch/batch_lib.sh"

sshd=/usr/sbin/sshd
[ -x "$sshd" ] || { echo "SKIPPED: $sshd is not installed (Debian package openssh-server)"; exit "$skip"; }
for tool in ssh ssh-keygen parallel; do
  if ! command -v "$tool" > /dev/null 2>&1; then
    echo "SKIPPED: $tool is not installed (Debian packages openssh-client, parallel)"
    exit "$skip"
  fi
done
if ! "$program" --help 2> /dev/null | grep -q -e '--strict'; then
  echo "SKIPPED: $program has no --strict (its --help does not name it), which the recipe runs"
  exit "$skip"
fi

work=$(mktemp -d)
chmod 755 "$work"
ssh_dir="$work/ssh"
mkdir -p "$ssh_dir"
# sshd needs its privilege separation directory; made here only when
# missing, and then removed again.
made_run_sshd=no
stop_sshd() {
  local pid
  pid=$(cat "$ssh_dir/sshd.pid" 2> /dev/null) || true
  if [ -n "$pid" ]; then
    kill "$pid" 2> /dev/null || true
    for _ in $(seq 50); do kill -0 "$pid" 2> /dev/null || break; sleep 0.1; done
  fi
  if [ "$made_run_sshd" = yes ]; then rmdir /run/sshd 2> /dev/null || true; fi
}
trap 'stop_sshd; rm -rf "$work"' EXIT

cannot_start() {
  echo "SKIPPED: $*"
  [ -f "$ssh_dir/sshd.log" ] && { echo "--- sshd.log"; tail -n 20 "$ssh_dir/sshd.log"; }
  exit "$skip"
}

port=$(free_port) || cannot_start "no free TCP port for sshd"
ssh-keygen -q -t ed25519 -N '' -f "$ssh_dir/host_key"
ssh-keygen -q -t ed25519 -N '' -f "$ssh_dir/user_key"
cp "$ssh_dir/user_key.pub" "$ssh_dir/authorized_keys"
cat > "$ssh_dir/sshd_config" <<EOF
ListenAddress 127.0.0.1
Port $port
HostKey $ssh_dir/host_key
PidFile $ssh_dir/sshd.pid
AuthorizedKeysFile $ssh_dir/authorized_keys
PubkeyAuthentication yes
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
PermitRootLogin prohibit-password
EOF
cat > "$ssh_dir/ssh_config" <<EOF
Host node1 node2
  HostName 127.0.0.1
  Port $port
  User $(id -un)
  IdentityFile $ssh_dir/user_key
  IdentitiesOnly yes
  StrictHostKeyChecking no
  UserKnownHostsFile /dev/null
  BatchMode yes
  LogLevel ERROR
EOF
cat > "$ssh_dir/ssh" <<EOF
#!/bin/sh
exec ssh -F "$ssh_dir/ssh_config" "\$@"
EOF
chmod +x "$ssh_dir/ssh"

if [ ! -d /run/sshd ]; then
  mkdir -m 755 /run/sshd 2> /dev/null || cannot_start "cannot make /run/sshd, which sshd needs"
  made_run_sshd=yes
fi
"$sshd" -f "$ssh_dir/sshd_config" -E "$ssh_dir/sshd.log" \
  || cannot_start "sshd did not start (as $(id -un))"
for host in node1 node2; do
  ok=no
  for _ in $(seq 50); do
    if "$ssh_dir/ssh" "$host" true < /dev/null 2> "$ssh_dir/ssh.err"; then ok=yes; break; fi
    sleep 0.1
  done
  [ "$ok" = yes ] || { cat "$ssh_dir/ssh.err"; cannot_start "ssh to $host (127.0.0.1:$port) failed"; }
done
echo "sshd on 127.0.0.1:$port as node1 and node2"

failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

batch="$work/batch"
make_survey "$batch/survey" 24
lone_strict_runs "$work/reference" 125

recipe=$(recipe_of "several machines, shared" "$source_dir/docs/batch.md")
collect=$(recipe_of "one machine" "$source_dir/docs/batch.md" | sed -n '/^awk/,$p')
if [ -z "$recipe" ] || [ -z "$collect" ]; then
  echo "FAILED: no recipe \"several machines, shared\", or no awk line in \"one machine\""
  exit 1
fi
# The list is the test's own, with a directory without an input and one
# gone since, which the recipe's find would leave out.
recipe=$(grep -v '^find ' <<< "$recipe")
recipe=${recipe//\/opt\/resample\/bin\/resample_lines-write/$source_dir/tools/batch_write.sh}
recipe=${recipe//\/opt\/resample\/bin\/resample_lines/$program}
recipe=${recipe//\/data\/survey/$batch/survey}
bin="$work/bin"
mkdir -p "$bin" "$work/home"
ln -s "$source_dir/tools/batch_failures.sh" "$bin/resample_lines-failures"
ln -s "$source_dir/tools/batch_write.sh" "$bin/resample_lines-write"
(cd "$batch" && HOME="$work/home" PARALLEL_SSH="$ssh_dir/ssh" PATH="$bin:$PATH" \
   bash -c "$recipe"$'\n'"$collect" < /dev/null) || true

hold_to_lone_runs "$work/reference" "$batch/failed.txt"
for host in node1 node2; do
  awk -F'\t' -v host="$host" 'NR > 1 && $2 == host { found = 1 } END { exit !found }' \
    "$batch/batch.log" || fail "no job ran on $host"
done
[ "$(tail -n +2 "$batch/batch.log" | wc -l)" = "${#names[@]}" ] \
  || fail "batch.log should hold one job per directory"

if [ "$failures" != 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "parallel over ssh: ${#names[@]} directories on node1, node2 and here, equal to lone runs"
