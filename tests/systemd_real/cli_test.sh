#!/usr/bin/env bash
# The command-line face of the real-systemd harness, as shell-driven tiers use it.
# Exits 77 (skipped) only where booting is impossible.
set -uo pipefail
cli="$(cd "$(dirname "$0")/../support" && pwd)/real-systemd.sh"

if [[ $EUID -ne 0 ]]; then echo "skipped: booting a real systemd needs root"; exit 77; fi
for tool in unshare nsenter setpriv busctl; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

failures=0
check() {  # check DESCRIPTION COMMAND...
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
gone_within() {  # gone_within SECONDS PID
  local deadline=$((SECONDS + $1))
  while kill -0 "$2" 2>/dev/null; do ((SECONDS < deadline)) || return 1; sleep 0.1; done
}

scratch=$(mktemp -d)
owner_pid=
cleanup() {
  [[ -n $owner_pid ]] && kill "$owner_pid" 2>/dev/null
  "$cli" stop "$scratch/a" 2>/dev/null
  "$cli" stop "$scratch/b" 2>/dev/null
  "$cli" stop "$scratch/c" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

# start, address, unit, exec, stop
address=$("$cli" start "$scratch/a")
check "start prints the bus address" test "$address" = "$("$cli" address "$scratch/a")"
check "the manager answers on that address" \
  busctl --address="$address" get-property org.freedesktop.systemd1 /org/freedesktop/systemd1 \
  org.freedesktop.systemd1.Manager Version
printf '[Unit]\nDescription=CLI probe\n[Service]\nType=oneshot\nExecStart=/bin/echo cli-probe-line\n' |
  "$cli" unit "$scratch/a" halvern-cli-probe.service
check "a unit written through the CLI is loaded" \
  test "$("$cli" exec "$scratch/a" systemctl show -P Description halvern-cli-probe.service)" = "CLI probe"
"$cli" exec "$scratch/a" systemctl start halvern-cli-probe.service
check "the journalctl wrapper reads its journal" \
  grep -q cli-probe-line <(PATH="$("$cli" path "$scratch/a"):$PATH" journalctl -u halvern-cli-probe.service -o cat --no-pager)
pid=$("$cli" pid "$scratch/a")
"$cli" stop "$scratch/a"
check "stop ends it" gone_within 5 "$pid"
check "stop removes the state directory" test ! -e "$scratch/a"

# --owner: it goes down when its owner ends without a stop
sleep 600 &
owner_pid=$!
"$cli" start "$scratch/b" --owner "$owner_pid" >/dev/null
pid=$("$cli" pid "$scratch/b")
kill "$owner_pid"
owner_pid=
check "it goes down when its owner dies" gone_within 40 "$pid"
state_gone() { local deadline=$((SECONDS + 10)); while [[ -e $1 ]]; do ((SECONDS < deadline)) || return 1; sleep 0.1; done; }
check "and leaves no state directory behind" state_gone "$scratch/b"

# run: the command's status, and nothing left behind
"$cli" run -- sh -c 'busctl --address="$DBUS_SYSTEM_BUS_ADDRESS" status >/dev/null && test -d "$REAL_SYSTEMD_STATE" && exit 7'
status=$?
check "run exits with the command's status" test "$status" = 7

# A hierarchy that the kernel lists in /proc/self/cgroup but that is not mounted here, with an
# empty directory of its name standing in (as where another systemd in its own namespaces mounted
# more): run in a mount namespace of its own where one is unmounted. No cgroup goes into the
# stand-in, every one made is a real cgroup, and none is left after the stop.
only_real_cgroups() {
  local state=$1 stand_in=$2 dir made=() faults=0
  umount "$stand_in" || return 1
  "$cli" start "$state" >/dev/null || return 1
  mapfile -t made <"$state/cgroups"
  for dir in "${made[@]}"; do
    [[ $dir == "$stand_in"/* ]] && { echo "a cgroup made in the stand-in: $dir"; faults=1; }
    [[ $(stat -f -c %T "$dir") == cgroup* ]] || { echo "not a cgroup: $dir"; faults=1; }
  done
  "$cli" stop "$state"
  for dir in "${made[@]}"; do [[ -e $dir ]] && { echo "left behind: $dir"; faults=1; }; done
  # Here the stand-in is the plain directory under the mount: nothing of ours may stay there.
  rm -rf "$stand_in"/halvern-systemd-*
  return "$faults"
}
stand_in=$(findmnt -rn -t cgroup -o TARGET --mountpoint /sys/fs/cgroup/freezer)
if [[ -n $stand_in ]]; then
  export -f only_real_cgroups
  export cli
  check "a listed hierarchy that is not mounted gets no cgroup" \
    unshare --mount --propagation private bash -c 'only_real_cgroups "$@"' _ "$scratch/c" "$stand_in"
else
  echo "skipped: no cgroup v1 freezer hierarchy here to unmount for the stand-in case"
fi

if ((failures)); then echo "$failures check(s) failed"; exit 1; fi
echo "all checks passed"
