#!/usr/bin/env bash
# Runs every suite, each printing its runner's summary and how long it took; fails when any
# suite failed.
#
# The layers, the core suites, the page modules and the page types run side by side: the core
# suites mostly wait (on time-outs, child programs and sockets) while the others compute, and
# each one's output is shown whole, in this order, as soon as it and those before it have
# ended. The browser suite comes last and alone: its files already share the machine (see
# ui/vitest.browser.config.ts), and its "answered at once" margins assume the rest is idle.
set -uo pipefail
# Plain summaries: CI reads the runners' closing lines.
export NO_COLOR=1 FORCE_COLOR=0
build_dir="${1:-build-cmake}"
here="$(cd "$(dirname "$0")" && pwd)"
ui="$here/../ui"
failed=()
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

# The page modules and the page types both need the pages' packages and SvelteKit's generated
# files: made once, first, so the two do not write them side by side.
bash "$here/ui-install.sh" && (cd "$ui" && npx --no-install svelte-kit sync) || failed+=(install)

names=() titles=() pids=()
# Starts a suite in the background: its name (as "failed suites" says it), its heading, its command.
start() {
  local name=$1 title=$2
  shift 2
  ( SECONDS=0; "$@"; status=$?; echo "($name: ${SECONDS} s)"; exit $status ) >"$logs/$name" 2>&1 &
  names+=("$name") titles+=("$title") pids+=($!)
}

start layers "layers (includes reach only their own folder or below)" \
  bash "$here/check-layers.sh"
start core "core suites (ctest)" \
  bash -c 'cd "$1" && ctest --output-on-failure -j "$(nproc)"' - "$here/../$build_dir"
# Three page-module workers: beside the core suites, more ended little sooner and starved the
# core suites' timed checks (a minimum below the count would let the pool end a worker as it
# hands it a file).
start pages "page modules (vitest)" \
  bash "$here/ui-test.sh" --maxWorkers=3 --minWorkers=3
start types "page types (svelte-check)" \
  bash "$here/ui-types.sh"

for i in "${!names[@]}"; do
  wait "${pids[$i]}" || failed+=("${names[$i]}")
  echo "== ${titles[$i]}"
  cat "$logs/${names[$i]}"
done

echo "== pages in Chromium against the loopback host (vitest + playwright-core)"
SECONDS=0
(cd "$ui" && DORVO_POS_BIN="$here/../$build_dir/src/shell/dorvo-pos" npm run --silent test:browser) || failed+=(browser)
echo "(browser: ${SECONDS} s)"

if [ ${#failed[@]} -gt 0 ]; then
  echo "failed suites: ${failed[*]}"
  exit 1
fi
echo "all suites passed"
