#!/usr/bin/env bash
# Builds the page into web/dist from the committed lock file.
set -euo pipefail
cd "$(dirname "$0")/../web"
[[ -f package-lock.json ]] || { echo "web/: no package-lock.json yet"; exit 0; }
npm ci --no-audit --no-fund --loglevel=error
npm run build
