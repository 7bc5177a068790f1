#!/usr/bin/env bash
# Builds the core, the hosts and the test programs; quiet but for the compiler's own words.
#   scripts/build-core.sh BUILD_DIR JOBS [TARGET]
set -euo pipefail
build_dir=${1:?usage: scripts/build-core.sh BUILD_DIR JOBS [TARGET]}
jobs=${2:-$(nproc)}
target=(); [ -n "${3:-}" ] && target=(--target "$3")
# Only what the compiler says: ninja's progress, make's "Built target" lines and CMake's notes
# when it re-reads the page files say nothing a newcomer needs; warnings and errors pass through.
if [ -f "$build_dir/build.ninja" ]; then quiet=(--quiet); else quiet=(-s); fi
cmake --build "$build_dir" -j "$jobs" "${target[@]}" -- "${quiet[@]}" 2>&1 |
  { grep -vE '^(\[ *[0-9]+%\] Built target |ninja: no work to do\.$|-- (GLOB mismatch!|Configuring done.*|Generating done.*|Build files have been written to: .*)$)' || true; }
