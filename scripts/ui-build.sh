#!/usr/bin/env bash
# Builds the pages into build/, which the native window serves.
set -euo pipefail
here="$(dirname "$0")"
bash "$here/ui-install.sh"
cd "$here/../ui"
npm run build
