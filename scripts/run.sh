#!/usr/bin/env bash
# Builds Service Halvern (release) and runs it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build-web.sh"
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHALVERN_BUILD_TESTS=OFF
cmake --build "$root/build/release"
exec "$root/build/release/src/service-halvern" "$@"
