#!/usr/bin/env bash
# A real systemd for shell-driven tests (end-to-end, WebDriver), booted by real-systemd-boot.sh
# in its own namespaces on a copy-on-write root. Needs root.
#
#   real-systemd.sh run [--] COMMAND [ARG...]
#       Boots one, runs COMMAND with DBUS_SYSTEM_BUS_ADDRESS set to its bus, REAL_SYSTEMD_STATE
#       to its state directory and the journalctl wrapper first on PATH, stops it whatever
#       happens and exits with COMMAND's status.
#   real-systemd.sh start STATE_DIR [--owner PID]
#       Boots one in the background and prints its bus address once the manager answers.
#       STATE_DIR must not exist yet. With --owner, it also goes down when process PID ends.
#   real-systemd.sh stop STATE_DIR            stops it and removes STATE_DIR
#   real-systemd.sh address STATE_DIR         its bus address (unix:path=..., any user may connect)
#   real-systemd.sh pid STATE_DIR             systemd's process id
#   real-systemd.sh path STATE_DIR            the directory of the journalctl wrapper
#   real-systemd.sh exec STATE_DIR COMMAND... runs COMMAND inside it (systemctl, journalctl, ...)
#   real-systemd.sh unit STATE_DIR NAME [--persistent|--shared] < CONTENTS
#       writes a unit file into its /run/systemd/system and reloads the manager. --persistent: into
#       its /etc/systemd/system instead (kept off the machine by the overlay; units there can be
#       enabled). --shared: into STATE_DIR/units, which has the same path inside and outside, for
#       unit files that a program outside reads itself (descriptions of units not loaded).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
readonly boot="$here/real-systemd-boot.sh"
readonly READY_LIMIT_S=90
readonly STOP_LIMIT_S=40

die() { printf 'real-systemd: %s\n' "$*" >&2; exit 1; }
need_state() { [[ -f $1/script.pid ]] || die "no systemd was started in ${1:-?}"; }
alive() { [[ -n $1 ]] && kill -0 "$1" 2>/dev/null; }

start() {
  local state=$1 owner=${2:-}
  [[ ! -e $state ]] || die "$state exists already"
  mkdir -p "$state"
  state=$(cd "$state" && pwd)
  mkfifo "$state/lifeline"
  # The boot script runs until the write end of the lifeline closes; the keeper holds it, for
  # ever or while the owner lives.
  if [[ -n $owner ]]; then
    setsid bash -c 'while kill -0 "$1" 2>/dev/null; do sleep 0.5; done' keeper "$owner" \
      >"$state/lifeline" </dev/null 2>/dev/null &
  else
    setsid sleep infinity >"$state/lifeline" </dev/null 2>/dev/null &
  fi
  echo $! >"$state/keeper.pid"
  setsid "$boot" "$state" --remove-state <"$state/lifeline" >/dev/null 2>&1 &
  echo $! >"$state/script.pid"

  local deadline=$((SECONDS + READY_LIMIT_S))
  until [[ -s $state/ready ]]; do
    if [[ -e $state/failed ]] || ! alive "$(<"$state/script.pid")" || ((SECONDS >= deadline)); then
      local why="the boot script ended"
      [[ -e $state/failed ]] && why=$(<"$state/failed")
      ((SECONDS >= deadline)) && why="not ready within ${READY_LIMIT_S} s"
      tail -n 20 "$state/boot.log" >&2 2>/dev/null || true
      stop "$state"
      die "a real systemd did not boot: $why"
    fi
    sleep 0.05
  done
  cat "$state/ready"
}

stop() {
  local state=$1 script keeper
  [[ -d $state ]] || return 0
  script=$(cat "$state/script.pid" 2>/dev/null || true)
  keeper=$(cat "$state/keeper.pid" 2>/dev/null || true)
  alive "$keeper" && kill "$keeper" 2>/dev/null
  local deadline=$((SECONDS + STOP_LIMIT_S))
  while alive "$script" && ((SECONDS < deadline)); do sleep 0.05; done
  if alive "$script"; then
    # The namespace ends with its PID 1, and every process in it with that.
    [[ -s $state/pid ]] && kill -KILL "$(<"$state/pid")" 2>/dev/null
    kill -KILL "$script" 2>/dev/null
  fi
  rm -rf "$state"
}

inside() {
  local state=$1
  shift
  need_state "$state"
  exec nsenter -t "$(<"$state/pid")" -m -p "$@"
}

write_unit() {
  local state=$1 name=$2
  need_state "$state"
  [[ $name == */* || -z $name ]] && die "not a unit name: $name"
  local dir="/proc/$(<"$state/pid")/root/run/systemd/system"
  case ${3:-} in
    --persistent) dir="/proc/$(<"$state/pid")/root/etc/systemd/system" ;;
    --shared) dir="$state/units" ;;
    "") ;;
    *) die "unknown option ${3}" ;;
  esac
  mkdir -p "$dir"
  cat >"$dir/$name"
  nsenter -t "$(<"$state/pid")" -m -p systemctl daemon-reload
}

run_state=
run() {
  [[ ${1:-} == -- ]] && shift
  (($#)) || die "run needs a command"
  local status=0
  run_state=$(mktemp -d "${TMPDIR:-/tmp}/halvern-systemd-XXXXXX")
  rmdir "$run_state"
  trap 'stop "$run_state"' EXIT
  trap 'exit 130' INT TERM
  start "$run_state" "$$" >/dev/null
  DBUS_SYSTEM_BUS_ADDRESS=$(<"$run_state/ready") REAL_SYSTEMD_STATE=$run_state \
    PATH="$run_state/bin:$PATH" "$@" || status=$?
  exit "$status"
}

command=${1:-}
(($#)) && shift
case $command in
  run) run "$@" ;;
  start)
    [[ $# -eq 1 || ($# -eq 3 && $2 == --owner) ]] || die "usage: start STATE_DIR [--owner PID]"
    start "$1" "${3:-}" ;;
  stop) (($# == 1)) || die "usage: stop STATE_DIR"; stop "$1" ;;
  address) need_state "${1:-}"; cat "$1/ready" ;;
  pid) need_state "${1:-}"; cat "$1/pid" ;;
  path) need_state "${1:-}"; echo "$1/bin" ;;
  exec) (($# >= 2)) || die "usage: exec STATE_DIR COMMAND..."; inside "$@" ;;
  unit) (($# >= 2)) || die "usage: unit STATE_DIR NAME [--persistent|--shared]"; write_unit "$@" ;;
  *) die "usage: real-systemd.sh run|start|stop|address|pid|path|exec|unit ... (see the top of $0)" ;;
esac
