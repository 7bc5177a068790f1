#!/usr/bin/env bash
# Runs every suite, each printing its runner's summary; fails when any suite failed.
set -uo pipefail
# Plain summaries: CI reads the runners' closing lines.
export NO_COLOR=1 FORCE_COLOR=0
build_dir="${1:-build-cmake}"
here="$(cd "$(dirname "$0")" && pwd)"
failed=()

echo "== layers (includes reach only their own folder or below)"
bash "$here/check-layers.sh" || failed+=(layers)

echo "== core suites (ctest)"
(cd "$here/../$build_dir" && ctest --output-on-failure -j "$(nproc)") || failed+=(core)

echo "== page modules (vitest)"
bash "$here/ui-test.sh" || failed+=(pages)

# After the page modules: their step installs the packages this one needs.
echo "== page types (svelte-check)"
(cd "$here/../ui" && npm run --silent check) || failed+=(types)

echo "== pages in Chromium against the loopback host (vitest + playwright-core)"
(cd "$here/../ui" && DORVO_POS_BIN="$here/../$build_dir/src/shell/dorvo-pos" npm run --silent test:browser) || failed+=(browser)

if [ ${#failed[@]} -gt 0 ]; then
  echo "failed suites: ${failed[*]}"
  exit 1
fi
echo "all suites passed"
