#!/usr/bin/env bash
# Boots this machine's systemd as PID 1 of its own PID, mount, cgroup, UTS and IPC namespaces, on a
# copy-on-write root (an overlay whose lower layer is /): never on the machine's own root, which
# it would change (at boot systemd empties /tmp, creates users, writes sysctls).
#
#   real-systemd-boot.sh STATE_DIR [--remove-state]
#
# Runs in the foreground until its standard input reaches its end, or it gets SIGTERM or SIGINT;
# then it stops that systemd ("systemctl exit", SIGKILL as the fallback) and removes the cgroups it
# made. An owner keeps the write end of a pipe on its standard input, so the systemd goes down
# also when the owner dies without cleaning up.
#
# STATE_DIR must exist and be empty. With --remove-state the script removes it once systemd is
# down after a successful boot (so nothing is left when the owner died); otherwise, and after a
# failed boot (whose log the caller reads), the caller removes it. Files written there:
#   pid      systemd's process id, as seen from outside
#   address  its system bus: a socket that lives in STATE_DIR/bus (bound onto its /run/dbus), so
#            any local user may reach it, not only root through /proc/<pid>/root
#   bin/journalctl  runs journalctl inside the namespaces: put bin first on a program's PATH
#   units/   a unit directory on systemd's search path (first, before /etc/systemd/system) with
#            the same path inside the namespaces as outside: for unit files that a program outside
#            reads itself by the path systemd reports
#   ready    written once the manager answers on that bus (holds the address)
#   cgroups  the cgroups made for this boot, one per hierarchy (removed when it stops)
#   failed   why booting failed, when it did (the script then exits with status 1)
#   boot.log this script's and systemd's own output
set -uo pipefail

# Units that would reach the shared kernel, the machine's devices, clock or disks, masked in
# the overlay. Everything else writes into the overlay, the namespace's tmpfs or its cgroups.
readonly MASKED_UNITS=(
  systemd-sysctl.service systemd-modules-load.service systemd-binfmt.service
  proc-sys-fs-binfmt_misc.automount proc-sys-fs-binfmt_misc.mount
  systemd-random-seed.service systemd-udevd.service systemd-udev-trigger.service
  systemd-udev-settle.service systemd-udevd-control.socket systemd-udevd-kernel.socket
  kmod-static-nodes.service systemd-tmpfiles-setup-dev.service systemd-hwdb-update.service
  systemd-timesyncd.service systemd-pstore.service systemd-journald-audit.socket
  systemd-remount-fs.service systemd-fsck-root.service systemd-repart.service
  systemd-firstboot.service systemd-pcrphase.service systemd-pcrphase-sysinit.service
  systemd-boot-system-token.service apparmor.service
  dev-hugepages.mount dev-mqueue.mount sys-kernel-debug.mount sys-kernel-tracing.mount
  sys-kernel-config.mount sys-fs-fuse-connections.mount
  swap.target cryptsetup.target veritysetup.target integritysetup.target
)
# Every cgroup hierarchy of the machine gets a cgroup of its own for each boot, and the booted
# systemd a cgroup namespace rooted there: several of them can run side by side, and none
# touches the machine's own cgroups.
readonly CGROUP_ROOT=/sys/fs/cgroup
readonly BOOT_TIMEOUT_S=${REAL_SYSTEMD_BOOT_TIMEOUT:-60}

log() { printf 'real-systemd-boot: %s\n' "$*" >&2; }

# One line per hierarchy: its name (the controllers, "name=..." or "unified"), its mount point
# here and our cgroup in it (relative to that mount). A hierarchy counts only where it is mounted
# under $CGROUP_ROOT in this mount namespace: the kernel lists in /proc/self/cgroup every
# hierarchy mounted anywhere (another systemd in its own namespaces mounts more), and a
# directory of the same name here may be an empty stand-in.
cgroup_hierarchies() {
  awk -v root="$CGROUP_ROOT" '
    # /proc/self/mountinfo: ID PARENT MAJ:MIN ROOT MOUNT_POINT OPTIONS [OPTIONAL...] - TYPE SOURCE SUPER_OPTIONS
    FILENAME ~ /mountinfo$/ {
      for (dash = 7; $dash != "-"; dash++) {}
      type = $(dash + 1)
      if (type != "cgroup" && type != "cgroup2") next
      if ($5 != root && index($5, root "/") != 1) next
      mounts++
      mount_type[mounts] = type; mount_root[mounts] = $4; mount_point[mounts] = $5
      mount_options[mounts] = "," $(dash + 3) ","
      next
    }
    # /proc/self/cgroup: ID:CONTROLLERS:PATH
    {
      id_end = index($0, ":")
      rest = substr($0, id_end + 1)
      controllers = substr(rest, 1, index(rest, ":") - 1)
      path = substr(rest, index(rest, ":") + 1)
      for (m = 1; m <= mounts; m++) {
        if (controllers == "") {
          if (mount_type[m] != "cgroup2") continue
        } else {
          if (mount_type[m] != "cgroup") continue
          wanted = split(controllers, controller, ",")
          found = 0
          for (c = 1; c <= wanted; c++) found += index(mount_options[m], "," controller[c] ",") > 0
          if (found != wanted) continue
        }
        # The mount shows the hierarchy from its root on: our cgroup has to lie below that.
        if (mount_root[m] == "/") relative = path
        else if (path == mount_root[m]) relative = "/"
        else if (index(path, mount_root[m] "/") == 1) relative = substr(path, length(mount_root[m]) + 1)
        else continue
        print (controllers == "" ? "unified" : controllers), mount_point[m], relative
        break
      }
    }
  ' /proc/self/mountinfo /proc/self/cgroup
}

# Removes cgroup subtrees depth-first; a cgroup that still holds processes stays.
remove_cgroup_tree() {
  local existing=() dir
  for dir in "$@"; do [[ -d $dir ]] && existing+=("$dir"); done
  ((${#existing[@]})) && find "${existing[@]}" -depth -type d -exec rmdir {} + 2>/dev/null
  return 0
}

# Subtrees left by boots whose script was killed outright (SIGKILL leaves no time to clean up).
sweep_stale_cgroups() {
  local name mount path dir owner
  while read -r name mount path; do
    for dir in "$mount${path%/}"/halvern-systemd-*; do
      [[ -d $dir ]] || continue
      owner=${dir##*-}
      kill -0 "$owner" 2>/dev/null || remove_cgroup_tree "$dir"
    done
  done < <(cgroup_hierarchies)
}

# --- inside the new namespaces, as their PID 1, before systemd -------------------------------
inside() {
  local state=$1 scratch=$1/root
  local new=$scratch/root
  set -e
  mount -t tmpfs -o mode=0755 halvern-cow "$scratch"
  mkdir "$scratch/upper" "$scratch/work" "$new"
  mount -t overlay -o "lowerdir=/,upperdir=$scratch/upper,workdir=$scratch/work" halvern-root "$new"
  mount --rbind /dev "$new/dev"
  # Status lines systemd writes to the console land in a file, not on the machine's console.
  : >"$scratch/console"
  mount --bind "$scratch/console" "$new/dev/console"
  mount --rbind /sys "$new/sys"
  # Inside its cgroup namespace a fresh mount is rooted at the cgroup made for this boot, not at
  # the machine's root. Where the machine has the unified hierarchy alone, that is the one mount;
  # otherwise an empty directory, in which systemd mounts the hierarchies itself.
  if [[ -f $CGROUP_ROOT/cgroup.controllers ]]; then
    mount -t cgroup2 cgroup2 "$new/sys/fs/cgroup"
  else
    mount -t tmpfs -o mode=0755 halvern-cgroup "$new/sys/fs/cgroup"
  fi
  mount -t proc proc "$new/proc"
  mount -t tmpfs -o mode=0755 halvern-run "$new/run"
  mount -t tmpfs -o mode=1777 halvern-tmp "$new/tmp"
  mkdir "$new/run/dbus"
  mount --bind "$state/bus" "$new/run/dbus"
  mkdir -p "$new$state/units"
  mount --bind "$state/units" "$new$state/units"
  # Timers run jobs on the machine's disks (fstrim, e2scrub) or its network (apt): none here.
  local masked=("${MASKED_UNITS[@]}") unit
  for unit in /etc/systemd/system/timers.target.wants/* /lib/systemd/system/timers.target.wants/*; do
    [[ -e $unit ]] && masked+=("${unit##*/}")
  done
  mkdir -p "$new/etc/systemd/journald.conf.d" "$new/etc/systemd/system/systemd-journald.service.d" \
    "$new/.halvern-old-root"
  systemctl --root="$new" --quiet mask "${masked[@]}"
  # The kernel's log belongs to the machine, not to this journal.
  printf '[Journal]\nReadKMsg=no\n' >"$new/etc/systemd/journald.conf.d/halvern-test.conf"
  printf '[Service]\nEnvironment=SYSTEMD_LOG_TARGET=console\n' \
    >"$new/etc/systemd/system/systemd-journald.service.d/halvern-test.conf"
  cd "$new"
  pivot_root . .halvern-old-root
  cd /
  umount -l /.halvern-old-root
  rmdir /.halvern-old-root
  exec env -i container=other SYSTEMD_LOG_TARGET=journal SYSTEMD_UNIT_PATH="$state/units:" \
    PATH=/usr/sbin:/usr/bin:/sbin:/bin \
    /lib/systemd/systemd --system --unit=basic.target
}

if [[ ${1:-} == --inside ]]; then
  inside "$2"
  exit 1
fi

# --- outside: boot, watch, stop ----------------------------------------------------------------
state=${1:?usage: real-systemd-boot.sh STATE_DIR [--remove-state]}
state=$(cd "$state" && pwd) || exit 1
remove_state=
[[ ${2:-} == --remove-state ]] && remove_state=1
exec 3>>"$state/boot.log"
exec 2>&3
exec 4<&0

fail() {
  log "$*"
  printf '%s\n' "$*" >"$state/failed"
}

[[ $EUID -eq 0 ]] || { fail "booting a systemd needs root"; exit 1; }
for tool in unshare nsenter setpriv busctl /lib/systemd/systemd; do
  command -v "$tool" >/dev/null || { fail "$tool is missing"; exit 1; }
done

mkdir -p "$state/root" "$state/bus" "$state/units"
chmod 0755 "$state" "$state/bus" "$state/units"
address="unix:path=$state/bus/system_bus_socket"

sweep_stale_cgroups
cgroups=$(cgroup_hierarchies)
cgroup_name=halvern-systemd-$$
cgroup_dirs=()
while read -r name mount path; do cgroup_dirs+=("$mount${path%/}/$cgroup_name"); done <<<"$cgroups"
mkdir -p "${cgroup_dirs[@]}"
printf '%s\n' "${cgroup_dirs[@]}" >"$state/cgroups"
# A new cpuset cgroup takes no process before it has CPUs and memory nodes.
for dir in "${cgroup_dirs[@]}"; do
  for file in cpuset.cpus cpuset.mems; do
    [[ -f $dir/$file ]] || continue
    read -r value <"$dir/$file"
    [[ -z $value ]] && read -r value <"$dir/../$file" && echo "$value" >"$dir/$file"
  done
done

child=
systemd_pid=
stop() {
  trap '' TERM INT
  if [[ -n $systemd_pid ]] && kill -0 "$systemd_pid" 2>/dev/null; then
    timeout 10 nsenter -t "$systemd_pid" -m -p systemctl exit >/dev/null 2>&1
    for _ in $(seq 100); do kill -0 "$child" 2>/dev/null || break; sleep 0.1; done
  fi
  if [[ -n $child ]] && kill -0 "$child" 2>/dev/null; then
    # The namespace dies with its PID 1, and every process in it with that.
    [[ -n $systemd_pid ]] && kill -KILL "$systemd_pid" 2>/dev/null
    kill -KILL "$child" 2>/dev/null
  fi
  [[ -n $child ]] && wait "$child" 2>/dev/null
  remove_cgroup_tree "${cgroup_dirs[@]}"
  rm -f "$state/ready"
}
# After a successful boot: stop, then leave nothing behind when asked to.
finish() {
  stop
  [[ -n $remove_state ]] && rm -rf "$state"
  exit 0
}
trap finish TERM INT

# The child joins its own cgroups first, so the cgroup namespace is rooted there.
(
  for dir in "${cgroup_dirs[@]}"; do echo "$BASHPID" >"$dir/cgroup.procs"; done
  exec setpriv --pdeathsig KILL \
    unshare --pid --fork --kill-child=SIGKILL --mount --cgroup --uts --ipc --propagation private \
    "$0" --inside "$state"
) >&3 2>&3 </dev/null &
child=$!

for _ in $(seq 100); do
  read -r systemd_pid _ <"/proc/$child/task/$child/children" 2>/dev/null
  [[ -n $systemd_pid ]] && break
  kill -0 "$child" 2>/dev/null || break
  sleep 0.05
done
if [[ -z $systemd_pid ]]; then
  fail "the namespaces could not be made (see $state/boot.log)"
  stop
  exit 1
fi
echo "$systemd_pid" >"$state/pid"
echo "$address" >"$state/address"
mkdir -p "$state/bin"
printf '#!/bin/sh\n# journalctl of the systemd booted in %s\nexec nsenter -t %s -m -p journalctl "$@"\n' \
  "$state" "$systemd_pid" >"$state/bin/journalctl"
chmod 0755 "$state/bin" "$state/bin/journalctl"

# Ready once systemd runs (not the script that prepares its root), its boot has settled, the bus
# is up and the manager answers on it.
deadline=$((SECONDS + BOOT_TIMEOUT_S))
ready() {
  local comm=
  read -r comm <"/proc/$systemd_pid/comm" 2>/dev/null
  [[ $comm == systemd ]] || return 1
  timeout $((deadline - SECONDS + 1)) nsenter -t "$systemd_pid" -m -p \
    sh -c 'systemctl is-system-running --wait && systemctl start dbus.service' >/dev/null 2>&1 &&
    busctl --address="$address" get-property org.freedesktop.systemd1 /org/freedesktop/systemd1 \
      org.freedesktop.systemd1.Manager Version >/dev/null 2>&1
}
until ready; do
  if ! kill -0 "$child" 2>/dev/null; then
    fail "systemd ended during boot (see $state/boot.log)"
    stop
    exit 1
  fi
  if ((SECONDS >= deadline)); then
    fail "systemd did not answer on $address within ${BOOT_TIMEOUT_S} s (see $state/boot.log)"
    stop
    exit 1
  fi
  sleep 0.05
done
echo "$address" >"$state/ready"
log "systemd $systemd_pid is up on $address"

# Until the owner lets go of standard input (or dies), or systemd ends by itself.
cat <&4 >/dev/null &
lifeline=$!
while kill -0 "$lifeline" 2>/dev/null && kill -0 "$child" 2>/dev/null; do
  wait -n "$lifeline" "$child" 2>/dev/null
done
kill "$lifeline" 2>/dev/null
finish
