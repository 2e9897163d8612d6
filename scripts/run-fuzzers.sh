#!/usr/bin/env bash
# Runs every fuzz target built in the given directory for a bounded time. A target starts from
# its seeds in tests/fuzz/corpus/<target>/ and uses tests/fuzz/<target>.dict when they exist;
# inputs that break a target are kept in <build>/fuzz-artifacts/.
set -euo pipefail
build="$1"
seconds="${HALVERN_FUZZ_SECONDS:-60}"
fuzz_dir="$(cd "$(dirname "$0")/../tests/fuzz" && pwd)"
shopt -s nullglob
targets=("$build"/tests/fuzz/fuzz_*)
((${#targets[@]})) || { echo "no fuzz targets"; exit 0; }
per_target=$((seconds / ${#targets[@]} + 1))
artifacts="$build/fuzz-artifacts"
mkdir -p "$artifacts"
for target in "${targets[@]}"; do
  [[ -x "$target" ]] || continue
  name="$(basename "$target")"
  corpus="$(mktemp -d)"
  [[ -d "$fuzz_dir/corpus/$name" ]] && cp "$fuzz_dir/corpus/$name"/* "$corpus"/
  options=(-max_total_time="$per_target" -print_final_stats=0 -artifact_prefix="$artifacts/")
  [[ -f "$fuzz_dir/$name.dict" ]] && options+=(-dict="$fuzz_dir/$name.dict")
  echo "fuzzing $name for ${per_target}s"
  log="$corpus.log"
  if ! "$target" "${options[@]}" "$corpus" >"$log" 2>&1; then
    tail -n 40 "$log"
    rm -rf "$corpus" "$log"
    exit 1
  fi
  tail -n 3 "$log"
  rm -rf "$corpus" "$log"
done
