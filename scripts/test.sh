#!/usr/bin/env bash
# Builds everything and runs every test tier. The last lines are CTest's summary.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"

"$root/scripts/install-deps.sh" test
# The page's build and its test tier run on a node new enough for its tools (fetched when the
# machine's is older); PATH keeps it for CTest.
# shellcheck source=scripts/node-runtime.sh
source "$root/scripts/node-runtime.sh"
use_suitable_node "$root"
"$root/scripts/build-web.sh"

# Fuzz targets: clang with libFuzzer, run for a bounded time before the main suite.
cmake -S "$root" -B "$root/build/fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DHALVERN_BUILD_APP=OFF -DHALVERN_BUILD_TESTS=OFF -DHALVERN_BUILD_FUZZ=ON
cmake --build "$root/build/fuzz" -j "$jobs"
"$root/scripts/run-fuzzers.sh" "$root/build/fuzz"

cmake -S "$root" -B "$root/build/ci" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$root/build/ci" -j "$jobs"
ctest --test-dir "$root/build/ci" --output-on-failure -j "$jobs"
