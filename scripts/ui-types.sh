#!/usr/bin/env bash
# Checks the types of the pages and of the browser tests with svelte-check (`npm run check`
# less its sync, which make test runs first). A check that passed is not run again while
# nothing it reads has changed (the sources, SvelteKit's generated types, the configs, the
# locked packages): its output is shown again, marked so. When it does run, its own cache
# under .svelte-kit spares it the files that did not change.
set -uo pipefail
cd "$(dirname "$0")/../ui"
stamp=.svelte-kit/dorvo-types.sha256
kept=.svelte-kit/dorvo-types.out
inputs() {
  find src browser .svelte-kit/types -type f -print0 2>/dev/null
  find . .svelte-kit -maxdepth 1 -type f \( -name '*.ts' -o -name '*.js' -o -name '*.json' \) -print0
}
want=$(inputs | sort -z | xargs -0 sha256sum | sha256sum | cut -d' ' -f1)
if [ -f "$stamp" ] && [ -f "$kept" ] && [ "$(cat "$stamp")" = "$want" ]; then
  cat "$kept"
  echo "(the same as when this check last passed: nothing it reads has changed)"
  exit 0
fi
rm -f "$stamp"
npx --no-install svelte-check --tsconfig ./tsconfig.json --incremental >"$kept.new" 2>&1
status=$?
cat "$kept.new"
if [ "$status" -eq 0 ]; then
  mv "$kept.new" "$kept"
  echo "$want" >"$stamp"
else
  rm -f "$kept.new"
fi
exit "$status"
