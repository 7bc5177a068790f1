#!/usr/bin/env bash
# Builds the pages into build/, which the window embeds. Nothing is built when the page
# sources are as they were at the last build, and a built file is copied into build/ only
# when its content changed, so the executable is re-embedded only for a real change.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out="$here/../build"
bash "$here/ui-install.sh"
cd "$here/../ui"

# Tests and their configuration do not go into the pages.
sources=$(find . \( -path ./node_modules -o -path ./.svelte-kit -o -path ./browser \) -prune \
    -o -type f ! -name '*.test.ts' ! -name 'vitest.*' -print0 |
  LC_ALL=C sort -z | xargs -0 sha256sum | sha256sum | cut -c1-16)
stamp=node_modules/.dorvo-pages.sha256
if [ -f "$out/index.html" ] && [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$sources" ]; then
  echo "== pages: up to date"
  exit 0
fi

echo "== pages: building"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
log="$tmp/vite.log"
# A fresh clone has no generated tsconfig yet; the build would warn about its absence.
[ -f .svelte-kit/tsconfig.json ] || npx --no-install svelte-kit sync >/dev/null 2>&1 || true
# The version names the sources, not the moment, so the same sources build the same files.
if ! DORVO_PAGES_OUT="$tmp/pages" DORVO_PAGES_VERSION="$sources" npm run --silent build >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
grep -iE '\bwarn(ing)?\b' "$log" >&2 || true

mkdir -p "$out"
(cd "$tmp/pages" && find . -type f -print0) | while IFS= read -r -d '' f; do
  if ! cmp -s "$tmp/pages/$f" "$out/$f"; then
    mkdir -p "$(dirname "$out/$f")"
    cp "$tmp/pages/$f" "$out/$f"
  fi
done
(cd "$out" && find . -type f -print0) | while IFS= read -r -d '' f; do
  [ -e "$tmp/pages/$f" ] || rm -f "$out/$f"
done
find "$out" -mindepth 1 -type d -empty -delete
echo "$sources" > "$stamp"
