#!/usr/bin/env bash
# Starts the till from a build directory: the window when there is a display, otherwise the
# loopback host, which prints the address to open in a browser on this machine.
#   scripts/run.sh BUILD_DIR
set -euo pipefail
build_dir=${1:?usage: scripts/run.sh BUILD_DIR}
exe=$build_dir/src/shell/dorvo-pos
if [ ! -x "$exe" ]; then
  echo "run: $exe is not built" >&2
  exit 1
fi
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$exe"
fi
echo "run: no display; starting the loopback host. Open the LISTENING address below in a browser on this machine (Ctrl+C stops it)." >&2
exec "$exe" --serve
