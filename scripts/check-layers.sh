#!/usr/bin/env bash
# Fails when a quoted include in src/ or tools/ reaches a folder above its own.
# The order is the core's layers, bottom first; the hosts (shell, tools) sit on top.
set -euo pipefail
cd "$(dirname "$0")/.."
layers=(base db json backend catalog sales customers sync printing online hospitality app shell)
declare -A rank
for i in "${!layers[@]}"; do rank[${layers[$i]}]=$i; done
# posctl is a host beside the window shell: neither may use the other.
rank[tools]=${rank[shell]}

bad=0
while IFS= read -r -d '' file; do
  rel=${file#src/}
  own=${rel%%/*}
  if [[ $file == tools/* ]]; then own=tools; fi
  if [[ -z ${rank[$own]+x} ]]; then
    echo "layers: $file: folder '$own' has no place in the layer order" >&2
    bad=1
    continue
  fi
  while IFS= read -r line; do
    target=$(sed -E 's/^[0-9]+:[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]*)".*/\1/' <<<"$line")
    dir=${target%%/*}
    # A bare name is a file of the same folder.
    [[ $target == */* ]] || continue
    if [[ -z ${rank[$dir]+x} ]]; then
      echo "layers: $file:${line%%:*}: \"$target\" is not in a layer folder" >&2
      bad=1
    elif (( rank[$dir] > rank[$own] )) || { [[ $dir != "$own" ]] && (( rank[$dir] == rank[$own] )); }; then
      echo "layers: $file:${line%%:*}: $own includes \"$target\", a folder above it" >&2
      bad=1
    fi
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
done < <(find src tools -type f \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' \) -print0)

if (( bad )); then
  echo "layers: includes reach upward (order, bottom first: ${layers[*]} and tools)" >&2
  exit 1
fi
echo "layers: every include reaches its own folder or one below"
