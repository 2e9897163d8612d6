#!/usr/bin/env bash
# Compares two builds' cost per poll of the processes page with both running at the same time:
# two poll_bench runs side by side, each on half of the CPUs, one measuring A then B, the other B
# then A, so each period of the machine's load falls on A and B alike. The machine's load drifts
# by more than two builds differ; measured in turn, a comparison needs many rounds to see through it.
# Usage: bench/startup/poll_pairs.sh [--composited] [--seconds S] [--rounds N] <build A> <build B>
#   (builds: service-halvern executables; poll_bench comes from build/bench)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$root/build/bench"
seconds=30
rounds=4
composited=""
while [[ $# -gt 2 ]]; do
  case "$1" in
    --composited) composited=1; shift ;;
    --seconds) seconds="$2"; shift 2 ;;
    --rounds) rounds="$2"; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
[[ $# -eq 2 ]] || { echo "usage: $0 [--composited] [--seconds S] [--rounds N] <build A> <build B>" >&2; exit 2; }
a="$(realpath "$1")"
b="$(realpath "$2")"
if [[ ! -f "$build/build.ninja" ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target poll_bench >/dev/null

if [[ -n "$composited" ]]; then
  export WEBKIT_FORCE_COMPOSITING_MODE=1
  unset WEBKIT_DISABLE_COMPOSITING_MODE
else
  export WEBKIT_DISABLE_COMPOSITING_MODE=1
  unset WEBKIT_FORCE_COMPOSITING_MODE
fi
cpus=$(nproc)
half=$((cpus / 2))
(( half >= 1 )) || { echo "needs at least 2 CPUs" >&2; exit 1; }
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
run() {  # <cpu list> <output> <first build> <second build>
  taskset -c "$1" "$root/tests/shell/run-under-x.sh" "$build/bench/startup/poll_bench" \
    --seconds "$seconds" --rounds "$rounds" "$3" "$4" >"$2" 2>&1
}
run "0-$((half - 1))" "$out/left" "$a" "$b" &
left=$!
run "$half-$((cpus - 1))" "$out/right" "$b" "$a" &
right=$!
wait "$left" "$right"

echo "A: $a"
echo "B: $b"
echo "$( [[ -n "$composited" ]] && echo composited || echo 'not composited' ), $seconds s per measure, $rounds rounds; ms of CPU per poll"
# Slot (round, build) of the left run holds A when build is 1; the right run holds the other one.
awk '
  function median(list, n,   i, j, t) {
    for (i = 2; i <= n; i++) for (j = i; j > 1 && list[j - 1] > list[j]; j--) { t = list[j]; list[j] = list[j - 1]; list[j - 1] = t }
    return n % 2 ? list[(n + 1) / 2] : (list[n / 2] + list[n / 2 + 1]) / 2
  }
  match($0, /round [0-9]+, build [0-9]+: UI process [-0-9.]+, web process [-0-9.]+/) {
    split(substr($0, RSTART, RLENGTH), f, /[ ,:]+/)
    key = f[2] " " f[4]
    if (FILENAME ~ /left$/) { lu[key] = f[7]; lw[key] = f[10] } else { ru[key] = f[7]; rw[key] = f[10] }
    if (f[2] + 0 > last) last = f[2] + 0
  }
  END {
    n = 0
    for (slot = 0; slot < 2 * last; slot++) {
      key = int(slot / 2) + 1 " " slot % 2 + 1
      if (!(key in lw) || !(key in rw) || lw[key] < 0 || rw[key] < 0) continue
      split(key, k, " ")
      aw = k[2] == 1 ? lw[key] : rw[key]; bw = k[2] == 1 ? rw[key] : lw[key]
      au = k[2] == 1 ? lu[key] : ru[key]; bu = k[2] == 1 ? ru[key] : lu[key]
      n++; dw[n] = aw - bw; du[n] = au - bu; sw += aw - bw; su += au - bu; wa[n] = aw; wb[n] = bw
      printf "  round %s, slot %s: web process A %6.1f  B %6.1f  A-B %+6.1f | UI process A %6.1f  B %6.1f\n", k[1], k[2], aw, bw, aw - bw, au, bu
    }
    if (n == 0) { print "no pair was measured"; exit 1 }
    lower = 0; for (i = 1; i <= n; i++) if (dw[i] < 0) lower++
    printf "web process: A %.1f, B %.1f (medians); A-B mean %+.2f, median %+.2f; A lower in %d of %d pairs\n", median(wa, n), median(wb, n), sw / n, median(dw, n), lower, n
    printf "UI process: A-B mean %+.2f\n", su / n
  }' "$out/left" "$out/right"
