#!/usr/bin/env bash
# Which node versions the set-up scripts accept for the page's build tools (^20.19 or >= 22.12)
# and which make them fetch a newer runtime.
set -uo pipefail
# shellcheck source=scripts/node-runtime.sh
source "$(cd "$(dirname "$0")/../.." && pwd)/scripts/node-runtime.sh"

failures=0
while read -r version verdict; do
  [[ -z $version || $version == \#* ]] && continue
  [[ $version == '""' ]] && version=""
  if node_version_suits "$version"; then got=suits; else got=too-old; fi
  if [[ $got == "$verdict" ]]; then
    echo "ok: ${version:-(empty)} $got"
  else
    echo "FAILED: ${version:-(empty)} gave $got, expected $verdict"
    failures=$((failures + 1))
  fi
done <<'TABLE'
# version     verdict
v18.19.0      too-old
v20.9.0       too-old
v20.18.3      too-old
v20.19.0      suits
v20.20.2      suits
v20.100.0     suits
20.19.0       suits
v21.7.3       too-old
v22.11.0      too-old
v22.12.0      suits
v23.0.0       suits
v24.11.1      suits
v100.0.0      suits
v20.09.0      too-old
v20.19        too-old
v20           too-old
vx.y.z        too-old
node          too-old
""            too-old
TABLE

if ((failures)); then echo "$failures case(s) failed"; exit 1; fi
echo "all cases passed"
