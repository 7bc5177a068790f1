#!/usr/bin/env bash
# Installs every Debian package that building, running and testing the till needs.
# Idempotent: packages already present are left alone, and apt is asked only when
# something is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libsqlite3-dev nlohmann-json3-dev libcurl4-openssl-dev ca-certificates libspdlog-dev
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev
  xvfb xauth imagemagick xdotool chromium chromium-headless-shell
  libcups2-dev cups-client cups printer-driver-ptouch xdg-utils zbar-tools poppler-utils
  libqrencode-dev libzint-dev
  fonts-noto-color-emoji sqlite3
)

# One query for all packages: asking one by one costs seconds at every make call.
declare -A installed
while read -r name status; do
  [ "$status" = "install ok installed" ] && installed[$name]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done
# Node may come from another repository than Debian's; only install Debian's when none is there.
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  missing+=(nodejs npm)
fi

# The pages' build tools need Node 20.19 or later (Debian 12's own nodejs is 18).
check_node() {
  local v
  v=$(node -p 'process.versions.node' 2>/dev/null) || v=""
  local major=${v%%.*} rest=${v#*.}
  local minor=${rest%%.*}
  if [ -z "$v" ] || [ "$major" -lt 20 ] || { [ "$major" -eq 20 ] && [ "$minor" -lt 19 ]; }; then
    echo "setup: the pages need Node.js 20.19 or later; this system's node is ${v:-missing} ($(command -v node || echo 'not on PATH'))." >&2
    echo "setup: install a newer Node.js (22 LTS, for example from the NodeSource Debian repository) so that 'node' on PATH is it, then run make again." >&2
    exit 1
  fi
}

if [ ${#missing[@]} -eq 0 ]; then
  check_node
  exit 0
fi

echo "setup: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
check_node
