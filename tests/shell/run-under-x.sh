#!/usr/bin/env bash
# Runs one command on a fresh Xvfb display (a free one, chosen by Xvfb) inside a private session
# bus (dbus-run-session), and stops both whatever happens.
set -uo pipefail

fd_dir="$(mktemp -d)"
xvfb_pid=""
cleanup() {
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$fd_dir"
}
trap cleanup EXIT INT TERM

mkfifo "$fd_dir/display"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -noreset 3>"$fd_dir/display" >/dev/null 2>&1 &
xvfb_pid=$!
read -r -t 20 display <"$fd_dir/display" || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$display"
# No accessibility bus or portal sessions from the host leak in.
export NO_AT_BRIDGE=1
unset DBUS_SESSION_BUS_ADDRESS

dbus-run-session -- "$@"
status=$?
exit "$status"
