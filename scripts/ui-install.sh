#!/usr/bin/env bash
# Installs the pages' npm packages exactly as locked, and only when the lock changed since
# the last install (npm ci always starts from scratch, which is slow for every make run).
set -euo pipefail
cd "$(dirname "$0")/../ui"
stamp=node_modules/.dorvo-lock.sha256
want=$(sha256sum package-lock.json | cut -d' ' -f1)
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ]; then
  exit 0
fi
npm ci --no-audit --no-fund
echo "$want" > "$stamp"
