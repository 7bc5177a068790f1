#!/usr/bin/env bash
# Fails when a quoted include in src/ or tools/ reaches a folder above its own.
# The order is the core's layers of src/layers.txt, bottom first; the hosts (shell, tools) sit
# on top. One awk run reads every file.
set -euo pipefail
cd "$(dirname "$0")/.."
layers="$(grep -v '^#' src/layers.txt | tr -s ' \t\n' ' ')shell"

status=0
find src tools -type f \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' \) -print0 | sort -z |
  xargs -0 awk -v layers="$layers" '
    function own_of(file,    own) {
      if (file ~ /^tools\//) return "tools"
      own = file; sub(/^src\//, "", own); sub(/\/.*/, "", own)
      return own
    }
    BEGIN {
      n = split(layers, order, " ")
      for (i = 1; i <= n; i++) rank[order[i]] = i
      # posctl is a host beside the window shell: neither may use the other.
      rank["tools"] = rank["shell"]
      for (i = 1; i < ARGC; i++) {
        own = own_of(ARGV[i])
        if (!(own in rank)) {
          printf "layers: %s: folder '\''%s'\'' has no place in the layer order\n", ARGV[i], own > "/dev/stderr"
          stray[ARGV[i]] = 1
          bad = 1
        }
      }
    }
    FNR == 1 { own = own_of(FILENAME) }
    FILENAME in stray { next }
    /^[[:space:]]*#[[:space:]]*include[[:space:]]*"/ {
      target = $0
      sub(/^[[:space:]]*#[[:space:]]*include[[:space:]]*"/, "", target)
      sub(/".*/, "", target)
      # A bare name is a file of the same folder.
      if (target !~ /\//) next
      dir = target; sub(/\/.*/, "", dir)
      if (!(dir in rank)) {
        printf "layers: %s:%d: \"%s\" is not in a layer folder\n", FILENAME, FNR, target > "/dev/stderr"
        bad = 1
      } else if (rank[dir] > rank[own] || (dir != own && rank[dir] == rank[own])) {
        printf "layers: %s:%d: %s includes \"%s\", a folder above it\n", FILENAME, FNR, own, target > "/dev/stderr"
        bad = 1
      }
    }
    END { exit bad }
  ' || status=1

if (( status )); then
  echo "layers: includes reach upward (order, bottom first: $layers and tools)" >&2
  exit 1
fi
echo "layers: every include reaches its own folder or one below"
