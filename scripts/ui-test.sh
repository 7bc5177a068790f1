#!/usr/bin/env bash
# Runs the page-module tests (Vitest); exits non-zero when any fails. Arguments go to Vitest.
set -euo pipefail
here="$(dirname "$0")"
bash "$here/ui-install.sh"
cd "$here/../ui"
npm test -- "$@"
