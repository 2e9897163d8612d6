#!/usr/bin/env bash
# Runs every fuzz target built in the given directory for a bounded time.
set -euo pipefail
build="$1"
seconds="${HALVERN_FUZZ_SECONDS:-60}"
shopt -s nullglob
targets=("$build"/tests/fuzz/fuzz_*)
((${#targets[@]})) || { echo "no fuzz targets"; exit 0; }
per_target=$((seconds / ${#targets[@]} + 1))
for target in "${targets[@]}"; do
  [[ -x "$target" ]] || continue
  corpus="$(mktemp -d)"
  echo "fuzzing $(basename "$target") for ${per_target}s"
  "$target" -max_total_time="$per_target" -print_final_stats=0 "$corpus" 2>&1 | tail -n 3
  rm -rf "$corpus"
done
