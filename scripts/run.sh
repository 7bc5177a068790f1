#!/usr/bin/env bash
# Starts the till from a build directory: the window when there is a display, otherwise the
# loopback host, which prints the address to open in a browser on this machine.
#   scripts/run.sh BUILD_DIR
#
# A till whose pos.db names no backend (no `pos_api_url`, no `pos_token`) starts as a demo:
# the stand-in shop (the fake backend with tests/support/demo_shop.json) on a loopback port
# and a till pointed at it, on a data folder of its own, so no demo sale can reach a real
# backend and the user's till data stays untouched. Both stop together.
set -euo pipefail
build_dir=${1:?usage: scripts/run.sh BUILD_DIR}
here="$(cd "$(dirname "$0")" && pwd)"
exe=$build_dir/src/shell/dorvo-pos
if [ ! -x "$exe" ]; then
  echo "run: $exe is not built" >&2
  exit 1
fi
display=""
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then display=1; fi
till_args=(); [ -n "$display" ] || till_args=(--serve)
say_serve() {
  [ -n "$display" ] ||
    echo "run: no display; starting the loopback host. Open the LISTENING address below in a browser on this machine (Ctrl+C stops it)." >&2
}

data_home=${XDG_DATA_HOME:-$HOME/.local/share}
user_dir=$data_home/hu.dorvo.pos
demo_dir=$data_home/hu.dorvo.pos.demo

# Configured: the device's backend settings are in the user's pos.db. An unreadable pos.db is
# not taken for an empty one: the till itself says what is wrong with it.
configured=0
if [ -f "$user_dir/pos.db" ]; then
  if ! configured=$(sqlite3 -readonly "$user_dir/pos.db" \
    "SELECT COUNT(*) FROM settings WHERE key IN ('pos_api_url', 'pos_token') AND trim(value) <> ''" 2>/dev/null); then
    configured=1
  fi
fi
if [ "${configured:-0}" -gt 0 ]; then
  echo "run: the till's data: $user_dir" >&2
  say_serve
  exec "$exe" "${till_args[@]}"
fi

fake=$build_dir/tests/fake_backend
posctl=$build_dir/posctl
for p in "$fake" "$posctl"; do
  if [ ! -x "$p" ]; then
    echo "run: $p is not built" >&2
    exit 1
  fi
done

# The stand-in runs until its standard input closes: the coprocess pipe closes with this script.
# Its invoices name the seller the demo till's settings hold.
coproc SHOP { exec "$fake" --shop "$here/../tests/support/demo_shop.json" --till-db "$demo_dir/data/hu.dorvo.pos/pos.db"; }
shop_pid=$SHOP_PID
till_pid=""
stop_both() {
  local pids=($shop_pid $till_pid)
  kill "${pids[@]}" 2>/dev/null || true
  wait "${pids[@]}" 2>/dev/null || true
}
trap stop_both EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

line=""
read -r -t 20 line <&"${SHOP[0]}" || true
shop_url=${line#LISTENING }
if [[ $line != LISTENING\ http://127.0.0.1:* ]]; then
  echo "run: the stand-in shop did not start" >&2
  exit 1
fi

export XDG_DATA_HOME=$demo_dir/data XDG_CONFIG_HOME=$demo_dir/config XDG_STATE_HOME=$demo_dir/state
# The device's credentials, put in from outside as an installer would; the stand-in's port
# changes with every start.
expires=$(( $(date +%s) + 10 * 365 * 86400 ))
answers=$("$posctl" <<EOF
{"cmd": "save_setting", "args": {"key": "pos_api_url", "value": "$shop_url"}}
{"cmd": "save_setting", "args": {"key": "api_url", "value": "$shop_url"}}
{"cmd": "save_setting", "args": {"key": "pos_token", "value": "demo-device-token"}}
{"cmd": "save_setting", "args": {"key": "pos_token_expires", "value": "$expires"}}
EOF
)
if [ "$(grep -c '^{"ok":null}$' <<<"$answers")" -ne 4 ]; then
  echo "run: could not set up the demo till: $answers" >&2
  exit 1
fi

cat >&2 <<EOF
run: no backend is configured, so this is the demo: the stand-in shop at $shop_url
run: (tests/support/demo_shop.json) and a till on its own data in $demo_dir.
run: sign in as "Demó Kata" with PIN 1234 (or "Demó Ferenc", 9999).
EOF
say_serve
"$exe" "${till_args[@]}" &
till_pid=$!
status=0
wait -n "$till_pid" "$shop_pid" || status=$?
exit "$status"
