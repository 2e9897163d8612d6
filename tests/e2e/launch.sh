#!/bin/sh
# What WebKitWebDriver starts as the browser: the application with the environment of one
# scenario. The driver runs it as `launch.sh ENV_FILE [ARG...] --automation`.
#   ENV_FILE  shell assignments (HOME, XDG_*, DBUS_SYSTEM_BUS_ADDRESS, PATH, HALVERN_E2E_BINARY,
#             HALVERN_E2E_APP_LOG, HALVERN_E2E_PIDS)
set -e
env_file=$1
shift
set -a
. "$env_file"
set +a
# The runner ends whatever is left of these pids.
echo $$ >>"$HALVERN_E2E_PIDS"
exec "$HALVERN_E2E_BINARY" "$@" 2>>"$HALVERN_E2E_APP_LOG"
