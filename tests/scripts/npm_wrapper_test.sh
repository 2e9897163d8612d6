#!/usr/bin/env bash
# The npm wrapper that the set-up scripts write next to a fetched Node runtime, for checkouts
# whose path holds characters the shell would read: it must run npm's script on that node with
# the arguments as given, and nothing else.
# The single-quoted texts are meant literally: they are what must not expand.
# shellcheck disable=SC2016,SC1003
set -uo pipefail
# shellcheck source=scripts/node-runtime.sh
source "$(cd "$(dirname "$0")/../.." && pwd)/scripts/node-runtime.sh"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# Checkout directory names; each would run `touch injected` or break the wrapper if pasted
# into it unquoted or between double quotes.
names=(
  'plain'
  'with space'
  'quote" $(touch injected) "end'
  'dollar $(touch injected)'
  'back `touch injected` quote'
  "single ' quote; touch injected"
  'var $HOME and ${PATH}'
  $'new\nline $(touch injected)'
  'trailing\'
)

for name in "${names[@]}"; do
  shown=${name//$'\n'/\\n}
  case_dir=$scratch/case
  checkout=$case_dir/$name
  mkdir -p "$checkout/build/node/bin" "$case_dir/work"
  # A node that prints what it was given, one argument a line.
  printf '#!/bin/sh\nprintf "%%s\\n" "$@"\n' >"$checkout/build/node/bin/node"
  chmod 0755 "$checkout/build/node/bin/node"
  npm_cli="$checkout/lib/npm-cli.js"
  wrapper=$checkout/build/node/bin/npm

  if ! write_npm_wrapper "$checkout/build/node/bin/node" "$npm_cli" "$wrapper"; then
    fail "$shown: the wrapper was not written"
  else
    got=$(cd "$case_dir/work" && "$wrapper" install 'a b' '$(touch injected)' 2>&1)
    expected=$(printf '%s\n' "$npm_cli" install 'a b' '$(touch injected)')
    if [[ $got == "$expected" ]]; then
      echo "ok: $shown runs npm's script with the arguments as given"
    else
      fail "$shown: the wrapper gave"$'\n'"$got"
    fi
    if [[ -n $(find "$scratch" -name injected) ]]; then fail "$shown: the wrapper ran a command of the path"; fi
  fi
  rm -rf "$case_dir"
done

if ((failures)); then echo "$failures case(s) failed"; exit 1; fi
echo "all cases passed"
