#!/usr/bin/env bash
# Runs pos_memory; without a display, under a virtual one so the window is measured too.
#   memory-bench.sh POS_MEMORY [ARGS...]
set -euo pipefail
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  exec xvfb-run -a -s "-noreset -screen 0 1600x1000x24" "$@"
fi
exec "$@"
