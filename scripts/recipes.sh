#!/usr/bin/env bash
# The README's recipes for many machines, run as they are written there, on
# this machine: GNU parallel locally, GNU parallel over ssh (an sshd of this
# script's own on a spare port, logging in to a second local account with a
# key made here), and a Slurm job array on a one-node Slurm of its own
# (munged, slurmctld and slurmd on spare ports, a minimal slurm.conf), both
# the one-file-per-run script and the batch variant, the latter run twice.
# Every output is compared with the built-in batch's bytes (lmfocus -o), and
# every JSON line is read (python3's json) and checked against the files.
# Everything it starts is stopped when it ends, however it ends; the
# account it made is removed. Needs root (useradd, sshd); CI runs as root.
#
#   recipes.sh SOURCE_DIR LMFOCUS     (LMFOCUS: a built native lmfocus)
#
# Each check prints "recipes CHECK: passed" or "recipes CHECK: FAILED (why)";
# scripts/test.sh counts them. The last line gives the figures. Exits
# non-zero when any check failed.
set -u
src=$(cd "$1" && pwd) tool=$2
files=${RECIPES_FILES:-40}

status=0
checks=0
compared=0
started=$(date +%s)
check_start=$(date +%s)
pass() { echo "recipes $1: passed ($(($(date +%s) - check_start)) s)"; check_start=$(date +%s); }
fail() {
  echo "recipes $1: FAILED ($(tr '\n' ' ' <<<"$2" | sed 's/ *$//'))"
  status=1
  check_start=$(date +%s)
}

if [ "$(id -u)" -ne 0 ]; then
  fail preconditions "needs root (a second account, an sshd of its own)"
  exit 1
fi
# What the recipes need, installed when missing.
need=()
for p in parallel rsync openssh-server openssh-client slurm-wlm munge python3 imagemagick; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  echo "recipes: installing ${need[*]}"
  export DEBIAN_FRONTEND=noninteractive
  # The packages' own services are not started (their daemons run here, on
  # ports of this script's choosing, only while it runs).
  policy_made=0
  if [ ! -e /usr/sbin/policy-rc.d ]; then
    printf '#!/bin/sh\nexit 101\n' >/usr/sbin/policy-rc.d && chmod 755 /usr/sbin/policy-rc.d && policy_made=1
  fi
  { apt-get -o DPkg::Lock::Timeout=600 update -q && apt-get -o DPkg::Lock::Timeout=600 install -y -q "${need[@]}"; } \
    >/tmp/recipes-apt.log 2>&1
  apt_rc=$?
  [ "$policy_made" -eq 1 ] && rm -f /usr/sbin/policy-rc.d
  if [ "$apt_rc" -ne 0 ]; then
    fail preconditions "apt-get install ${need[*]} failed: $(tail -n 3 /tmp/recipes-apt.log)"
    exit 1
  fi
fi

work=$(mktemp -d /tmp/lmfocus-recipes.XXXXXX)
chmod 755 "$work"
account=lmrecipes$$
made_account=0
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null
  done
  if [ "$made_account" -eq 1 ]; then
    for pid in $(pgrep -u "$account"); do kill -KILL "$pid" 2>/dev/null; done  # its sessions, started here
    userdel -r "$account" >/dev/null 2>&1
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

# A port no one listens on now.
spare_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

# Waits up to $2 seconds for the command $1 to succeed.
wait_for() {
  local i
  for i in $(seq $(($2 * 10))); do eval "$1" >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}

# lmfocus as installed on every "machine": one copy on a PATH that the
# second account can read too.
mkdir -p "$work/bin"
cp "$tool" "$work/bin/lmfocus"
chmod 755 "$work/bin" "$work/bin/lmfocus"
export PATH="$work/bin:$PATH"

# The inputs: JPEGs of several sizes and qualities, made from the sample.
mkdir -p "$work/run/photos"
for i in $(seq 1 "$files"); do
  convert "$src/samples/sample.png" -resize "$((40 + i * 7))x" -quality "$((60 + i % 35))" \
    "$work/run/photos/p$i.jpg" || { fail preconditions "convert failed"; exit 1; }
done
(cd "$work/run" && ls photos/*.jpg >files.txt)

# The reference: the built-in batch over the same inputs.
(cd "$work/run" && lmfocus --quiet -o "$work/reference" photos/*.jpg) ||
  { fail preconditions "the built-in batch failed"; exit 1; }

# The README's code blocks of its many-machines section, in order: the
# parallel commands, the Slurm script, the batch variant.
awk '/^### Many machines/ { on = 1; next } /^### / { on = 0 }
     on && /^```sh$/ { n++; inside = 1; next } inside && /^```$/ { inside = 0; next }
     inside { print > (dir "/block" n ".sh") }' dir="$work" "$src/README.md"
for n in 1 2 3; do
  [ -s "$work/block$n.sh" ] || { fail preconditions "README: no code block $n under Many machines"; exit 1; }
done

# Compares the folder DIR with the reference, file by file; the bytes
# compared are counted by the caller (reference_bytes) once it passed.
same_as_batch() {  # same_as_batch DIR
  local name diff=""
  [ "$(ls "$1" 2>/dev/null)" = "$(ls "$work/reference")" ] || diff="the names differ: $(ls "$1" | head -3 | tr '\n' ' ')..."
  for name in $(ls "$work/reference"); do
    cmp -s "$work/reference/$name" "$1/$name" || diff="$diff $name differs"
  done
  [ -z "$diff" ] || { echo "$diff"; return 1; }
}
reference_bytes() { find "$work/reference" -type f -printf '%s\n' | awk '{ n += $1 } END { print n }'; }

# Reads every JSON line of the files given: each one parses and names an
# input of the run; each input has one line per run, of the statuses
# wanted in order ("written", or "written+skipped" for a run and its rerun).
json_lines() {  # json_lines STATUSES FILE...
  python3 - "$@" <<'EOF'
import json, sys
want, paths = sys.argv[1].split("+"), sys.argv[2:]
inputs = set(open("files.txt").read().split("\n")) - {""}
seen = {}
for path in paths:
    for number, line in enumerate(open(path, encoding="utf-8"), 1):
        try:
            record = json.loads(line)
        except ValueError as error:
            sys.exit(f"{path}:{number}: not JSON: {error}")
        name = record.get("input")
        if name not in inputs:
            sys.exit(f"{path}:{number}: input {name!r} is none of the run's")
        statuses = seen.setdefault(name, [])
        statuses.append(record.get("status"))
        if statuses[-1] == "written" and not (record.get("width") or 0) > 0:
            sys.exit(f"{path}:{number}: written without its size")
for name in sorted(inputs):
    if seen.get(name) != want:
        sys.exit(f"{name}: {seen.get(name)}, not {want}")
print(sum(len(statuses) for statuses in seen.values()))
EOF
}

# The run folder as a recipe finds it: the inputs and files.txt only.
fresh_run() { (cd "$work/run" && rm -rf out results*.jsonl); }

# --- GNU parallel, locally and over ssh ---------------------------------
# The block's commands, one per line (continuations joined, comments left out).
mapfile -t commands < <(sed -e :a -e '/\\$/N; s/\\\n//; ta' "$work/block1.sh" | grep -v '^ *#' | grep -v '^ *$')
run_parallel() {  # run_parallel CHECK COMMAND [JSON]
  fresh_run
  local said
  local rc
  said=$(cd "$work/run" && mkdir -p out && sh -c "$2" 2>&1 </dev/null)
  rc=$?
  if [ "$rc" -ne 0 ]; then
    fail "$1" "exit $rc: $(tail -n 3 <<<"$said")"
    return
  fi
  if ! said=$(same_as_batch "$work/run/out"); then fail "$1" "$said"; return; fi
  if [ -n "${3:-}" ] && ! said=$(cd "$work/run" && json_lines written results.jsonl 2>&1); then
    fail "$1" "$said"
    return
  fi
  compared=$((compared + $(reference_bytes)))
  pass "$1"
}

local_cmd=$(printf '%s\n' "${commands[@]}" | grep -m 1 '^parallel lmfocus {}')
json_cmd=$(printf '%s\n' "${commands[@]}" | grep -m 1 '^parallel lmfocus --json')
ssh_cmd=$(printf '%s\n' "${commands[@]}" | grep -m 1 -- '--sshlogin')
[ -n "$local_cmd" ] && [ -n "$json_cmd" ] && [ -n "$ssh_cmd" ] ||
  { fail preconditions "README: the parallel commands are not all there"; exit 1; }
export PARALLEL_HOME="$work/parallel-home"  # parallel's own state and --will-cite, kept here
mkdir -p "$PARALLEL_HOME" && touch "$PARALLEL_HOME/will-cite"
run_parallel parallel_local "$local_cmd"
run_parallel parallel_json "$json_cmd" json

# The second machine: a second local account reached by ssh on a spare
# port. node1 and node2 both name it; the account's PATH holds lmfocus.
useradd --create-home --shell /bin/sh "$account" && made_account=1
usermod -p '*' "$account"  # no password, yet not locked: a key logs in
home=$(getent passwd "$account" | cut -d: -f6)
mkdir -p "$work/ssh" "$home/.ssh"
ssh-keygen -q -t ed25519 -N '' -f "$work/ssh/host_key"
ssh-keygen -q -t ed25519 -N '' -f "$work/ssh/user_key"
cp "$work/ssh/user_key.pub" "$home/.ssh/authorized_keys"
chown -R "$account:" "$home/.ssh" && chmod 700 "$home/.ssh" && chmod 600 "$home/.ssh/authorized_keys"
ssh_port=$(spare_port)
cat >"$work/ssh/sshd_config" <<EOF
Port $ssh_port
ListenAddress 127.0.0.1
HostKey $work/ssh/host_key
PidFile $work/ssh/sshd.pid
AuthenticationMethods publickey
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
AllowUsers $account
SetEnv PATH=$work/bin:/usr/local/bin:/usr/bin:/bin
# parallel opens a connection per job slot at once.
MaxStartups 100
MaxSessions 100
Subsystem sftp internal-sftp
EOF
cat >"$work/ssh/config" <<EOF
Host node1 node2
  HostName 127.0.0.1
  Port $ssh_port
  IdentityFile $work/ssh/user_key
  IdentitiesOnly yes
  BatchMode yes
  StrictHostKeyChecking no
  UserKnownHostsFile $work/ssh/known_hosts
  LogLevel ERROR
EOF
mkdir -p /run/sshd && chmod 755 /run/sshd
/usr/sbin/sshd -D -e -f "$work/ssh/sshd_config" 2>"$work/ssh/sshd.log" &
pids+=($!)
export PARALLEL_SSH="ssh -F $work/ssh/config"
ssh_said=""
if ! wait_for "ssh -F '$work/ssh/config' $account@node1 true" 20; then
  ssh_said=$(ssh -F "$work/ssh/config" "$account@node1" true 2>&1; tail -n 3 "$work/ssh/sshd.log")
  fail parallel_ssh "cannot log in to $account@node1 over ssh: $ssh_said"
else
  # As written, but with this machine's second account for alice.
  run_parallel parallel_ssh "${ssh_cmd//alice@/$account@}" json
  # The remote side kept nothing (--cleanup), and did the work itself.
  left=$(find "$home/photos" "$home/out" -type f 2>/dev/null | wc -l)
  [ "$left" -eq 0 ] || fail parallel_ssh_cleanup "$left files left in the remote account"
  [ "$left" -eq 0 ] && pass parallel_ssh_cleanup
fi

# --- A Slurm job array -----------------------------------------------------
slurm=$work/slurm
mkdir -p "$slurm/state" "$slurm/spool" "$slurm/munge"
chmod 700 "$slurm/munge"
# munged, with a key of its own and its socket here.
dd if=/dev/urandom of="$slurm/munge/munge.key" bs=1024 count=1 status=none
chmod 400 "$slurm/munge/munge.key"
/usr/sbin/munged --foreground --force --socket="$slurm/munge/socket" --key-file="$slurm/munge/munge.key" \
  --pid-file="$slurm/munge/munged.pid" --log-file="$slurm/munge/munged.log" \
  --seed-file="$slurm/munge/seed" 2>>"$slurm/munge/munged.err" &
pids+=($!)
wait_for "[ -S '$slurm/munge/socket' ]" 10
node=$(hostname -s)
cpus=$(nproc)
cat >"$slurm/slurm.conf" <<EOF
ClusterName=lmfocusrecipes
SlurmctldHost=$node(127.0.0.1)
SlurmctldPort=$(spare_port)
SlurmdPort=$(spare_port)
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$slurm/munge/socket
StateSaveLocation=$slurm/state
SlurmdSpoolDir=$slurm/spool
SlurmctldPidFile=$slurm/slurmctld.pid
SlurmdPidFile=$slurm/slurmd.pid
SlurmctldLogFile=$slurm/slurmctld.log
SlurmdLogFile=$slurm/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
MpiDefault=none
ReturnToService=2
SchedulerType=sched/builtin
# The next array tasks start as soon as others end, not in waves (by
# default a pending batch job waits up to 3 s for the next pass).
SchedulerParameters=batch_sched_delay=0,sched_min_interval=0
NodeName=$node NodeAddr=127.0.0.1 CPUs=$cpus State=UNKNOWN
PartitionName=recipes Nodes=$node Default=YES MaxTime=INFINITE State=UP
EOF
export SLURM_CONF=$slurm/slurm.conf
/usr/sbin/slurmctld -D -i -f "$SLURM_CONF" >"$slurm/slurmctld.out" 2>&1 &
pids+=($!)
/usr/sbin/slurmd -D -N "$node" -f "$SLURM_CONF" >"$slurm/slurmd.out" 2>&1 &
pids+=($!)
if ! wait_for "sinfo -h -N -o %t | grep -qE '^(idle|mix|alloc)'" 60; then
  fail slurm_array "the one-node Slurm did not come up: $(sinfo -h -N -o %t 2>&1; tail -n 3 "$slurm/slurmctld.log" "$slurm/slurmd.log" 2>&1)"
else
  # sbatch --wait: the job's own exit, after all its tasks ended.
  run_slurm() {  # run_slurm CHECK SCRIPT STATUS [ARRAY]
    local said
    local rc
    said=$(cd "$work/run" && sbatch --wait --quiet ${4:+--array=$4} --cpus-per-task=2 -o /dev/null "$2" 2>&1)
    rc=$?
    if [ "$rc" -ne 0 ]; then
      fail "$1" "sbatch --wait: exit $rc: $said $(tail -n 3 "$slurm/slurmd.log")"
      return
    fi
    if ! said=$(same_as_batch "$work/run/out"); then fail "$1" "$said"; return; fi
    if ! said=$(cd "$work/run" && json_lines "$3" results-*.jsonl 2>&1); then fail "$1" "$said"; return; fi
    compared=$((compared + $(reference_bytes)))
    pass "$1"
  }
  # The script as written (its 100 tasks), and with --array given on the
  # command line only: the share follows the array's size either way.
  fresh_run
  run_slurm slurm_array "$work/block2.sh" written
  fresh_run
  run_slurm slurm_array_of_7 "$work/block2.sh" written 0-6
  # The batch variant, then again: the second run skips every file and
  # appends its lines (>>), so each input has two, the second "skipped".
  fresh_run
  run_slurm slurm_batch "$work/block3.sh" written 0-6
  run_slurm slurm_batch_again "$work/block3.sh" written+skipped 0-6
  # More tasks than files: the empty shares run nothing and exit 0.
  fresh_run
  run_slurm slurm_batch_more_tasks "$work/block3.sh" written "0-$((files + 5))"
fi

echo "recipes: $files files, $(($(date +%s) - started)) seconds, $compared bytes compared with the built-in batch's"
exit "$status"
