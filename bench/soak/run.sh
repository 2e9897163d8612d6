#!/usr/bin/env bash
# Builds and runs the soak benchmark on a fresh Xvfb display with a private session bus.
# Usage: bench/soak/run.sh [build dir] [minutes, 30 by default]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build/bench}"
if [[ ! -f "$build/build.ninja" ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target service-halvern soak_bench >/dev/null
exec "$root/tests/shell/run-under-x.sh" "$build/bench/soak/soak_bench" "$build/src/service-halvern" "${2:-30}"
