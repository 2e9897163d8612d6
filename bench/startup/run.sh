#!/usr/bin/env bash
# Builds and runs the start-up benchmark on a fresh Xvfb display with a private session bus.
# Usage: bench/startup/run.sh [build dir] [seconds on the processes page] [runs] [idle seconds]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build/bench}"
if [[ ! -f "$build/build.ninja" ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target service-halvern startup_bench bare_page >/dev/null
exec "$root/tests/shell/run-under-x.sh" "$build/bench/startup/startup_bench" "$build/src/service-halvern" \
  "$build/bench/startup/bare_page" --seconds "${2:-60}" --runs "${3:-5}" --idle-seconds "${4:-20}"
