#!/usr/bin/env bash
# Makes the sale's peer ready to run: better-sqlite3 in bench/peer/node_modules, built for this
# Node. Exits 0 when the peer can run and 1, saying why, when it cannot: a machine without the
# registry (or without node) runs the rest of the benchmarks all the same.
cd "$(dirname "$0")" || exit 1
ready() { node -e "require('better-sqlite3')(':memory:').close()" >/dev/null 2>&1; }
if ! command -v node >/dev/null; then
  echo "the sale's peer is skipped: node is not installed"
  exit 1
fi
ready && exit 0
echo "installing the sale's peer (better-sqlite3, built from source the first time) in bench/peer"
npm ci --no-audit --no-fund --prefer-offline --fetch-retries=1 >npm-install.log 2>&1
# A registry client that holds back install scripts leaves the module unbuilt: build it by name.
ready || npm rebuild better-sqlite3 >>npm-install.log 2>&1
ready && exit 0
echo "the sale's peer is skipped: better-sqlite3 could not be installed (see bench/peer/npm-install.log)"
exit 1
