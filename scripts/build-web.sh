#!/usr/bin/env bash
# Builds the page into web/dist from the committed lock file.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# shellcheck source=scripts/node-runtime.sh
source "$root/scripts/node-runtime.sh"
cd "$root/web"
[[ -f package-lock.json ]] || { echo "web/: no package-lock.json yet"; exit 0; }
use_suitable_node "$root"
npm ci --no-audit --no-fund --loglevel=error
npm run build
