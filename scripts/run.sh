#!/usr/bin/env bash
# Starts the till. Until the window lands this runs the core alone through posctl.
set -euo pipefail
build_dir="${1:-build-cmake}"
echo "The window is not built yet: starting the core alone (posctl, JSON lines on stdin)."
exec "$build_dir/posctl"
