#!/usr/bin/env bash
# The end-to-end tier: the real executable in a real window, driven through WebKitGTK's WebDriver,
# against a real systemd booted in its own namespaces.
#
#   run-e2e.sh EXECUTABLE [--x-helper PATH] [--artifacts DIR] [SCENARIO...]
#
# Starts, for the whole run, Xvfb on a free display, a private session bus, a real systemd (through
# tests/support/real-systemd.sh) and WebKitWebDriver on a free loopback port; runs the scenarios
# (all, or the named ones) with node; stops everything whatever happens. Screenshots and logs go
# to the artifacts directory. The last line is "N passed, N failed"; the exit status is non-zero
# on any failure, 77 when the tier cannot run here at all.
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
harness=$(cd "$here/../support" && pwd)/real-systemd.sh

skip() { echo "skipped: $*"; exit 77; }
die() { echo "e2e: $*" >&2; exit 1; }

binary=
x_helper=
artifacts=
scenarios=()
while (($#)); do
  case $1 in
    --x-helper) x_helper=$2; shift 2 ;;
    --artifacts) artifacts=$2; shift 2 ;;
    -*) die "unknown option $1" ;;
    *) if [[ -z $binary ]]; then binary=$1; else scenarios+=("$1"); fi; shift ;;
  esac
done
[[ -n $binary ]] || die "usage: run-e2e.sh EXECUTABLE [--x-helper PATH] [--artifacts DIR] [SCENARIO...]"
[[ -x $binary ]] || die "not an executable: $binary"
binary=$(cd "$(dirname "$binary")" && pwd)/$(basename "$binary")

[[ $EUID -eq 0 ]] || skip "booting a real systemd needs root"
for tool in Xvfb dbus-daemon WebKitWebDriver node unshare nsenter setpriv busctl; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done

work=$(mktemp -d "${TMPDIR:-/tmp}/halvern-e2e-XXXXXX")
chmod 0755 "$work"
artifacts=${artifacts:-$work/artifacts}
rm -rf "$artifacts"
mkdir -p "$artifacts"
artifacts=$(cd "$artifacts" && pwd)

xvfb_pid= bus_pid= driver_pid= runner_pid=
cleanup() {
  trap '' INT TERM
  [[ -n $runner_pid ]] && kill "$runner_pid" 2>/dev/null && wait "$runner_pid" 2>/dev/null
  # Application instances the driver or a scenario started and did not end.
  # Only processes still running our executable (or the process the tier spawned), so a reused
  # id is never hit.
  local pid
  for pid in $(cat "$work"/homes/*/{app,direct}-*.pid 2>/dev/null); do
    [[ $(readlink "/proc/$pid/exe" 2>/dev/null) == "$binary" ]] && kill -KILL "$pid" 2>/dev/null
  done
  for pid in $(ls /proc | grep -E '^[0-9]+$'); do
    [[ $(readlink "/proc/$pid/exe" 2>/dev/null) == "$work/hve2e-victim" ]] && kill -KILL "$pid" 2>/dev/null
  done
  [[ -n $driver_pid ]] && kill "$driver_pid" 2>/dev/null && wait "$driver_pid" 2>/dev/null
  "$harness" stop "$work/systemd" 2>/dev/null
  [[ -n $bus_pid ]] && kill "$bus_pid" 2>/dev/null && wait "$bus_pid" 2>/dev/null
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  cp "$work"/*.log "$artifacts/" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The X helper: given, or built here from its source.
if [[ -z $x_helper ]]; then
  x_helper=$work/x-window
  cc -O1 -o "$x_helper" "$here/x-window.c" -lX11 || die "cannot build the X helper"
fi

# Xvfb picks a free display and writes its number to the pipe.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1440x900x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
read -r -t 30 display <"$work/display" || die "Xvfb did not start"
export DISPLAY=":$display"

mkfifo "$work/bus"
dbus-daemon --config-file="$here/session-bus.conf" --nofork --print-address=3 3>"$work/bus" >"$work/session-bus.log" 2>&1 &
bus_pid=$!
read -r -t 30 session_bus <"$work/bus" || die "the session bus did not start"
export DBUS_SESSION_BUS_ADDRESS=$session_bus

system_bus=$("$harness" start "$work/systemd" --owner $$) || die "a real systemd did not boot"

# No accessibility bus or desktop portal of the host leaks in; the driver's browser processes
# (the application, through launch.sh) inherit these.
export NO_AT_BRIDGE=1 GDK_BACKEND=x11
unset SPDLOG_LEVEL

port=$(node -e 'const s = require("net").createServer().listen(0, "127.0.0.1", () => { console.log(s.address().port); s.close(); });')
WebKitWebDriver --port="$port" --host=127.0.0.1 >"$work/webdriver.log" 2>&1 &
driver_pid=$!

HALVERN_E2E_BINARY=$binary \
HALVERN_E2E_LAUNCHER=$here/launch.sh \
HALVERN_E2E_DRIVER=http://127.0.0.1:$port \
HALVERN_E2E_HARNESS=$harness \
HALVERN_E2E_SYSTEMD_STATE=$work/systemd \
HALVERN_E2E_SYSTEM_BUS=$system_bus \
HALVERN_E2E_JOURNAL_PATH=$("$harness" path "$work/systemd") \
HALVERN_E2E_X_HELPER=$x_helper \
HALVERN_E2E_WORK=$work \
HALVERN_E2E_ARTIFACTS=$artifacts \
  node "$here/run.mjs" "${scenarios[@]}" &
runner_pid=$!
# In the background, so a signal reaches the trap at once rather than after node ends.
wait "$runner_pid"
status=$?
runner_pid=
exit "$status"
