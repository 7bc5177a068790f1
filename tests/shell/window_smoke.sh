#!/usr/bin/env bash
# Starts the real program under a virtual display, waits until the pages' first command has
# been answered, takes a screenshot and closes it; then checks that the window geometry is
# remembered across starts and held to the minimum size, that Quit and a stop signal end the
# program, that they end it within 3 s while its calls wait on a backend that never answers,
# and that one data folder has one till. The parts run side by side, each with a display and
# data of its own.
#   window_smoke.sh DORVO_POS APP_ID OUTPUT_DIR geometry|quit|one_till|stalled_backend [SILENT_LISTENER]
set -euo pipefail
bin=$1 app_id=$2 out=$3 part=$4 listener=${5:-}

if [ -z "${DORVO_UNDER_XVFB:-}" ]; then
  exec env DORVO_UNDER_XVFB=1 bash "$(dirname "$0")/under_xvfb.sh" 1600x1000x24 bash "$0" "$@"
fi

mkdir -p "$out"
tmp=$(mktemp -d)
pid="" serve="" silent=""
cleanup() {
  # A program that failed a check may no longer heed a stop signal.
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null || true
  [ -n "$serve" ] && kill -KILL "$serve" 2>/dev/null || true
  [ -n "$silent" ] && kill -KILL "$silent" 2>/dev/null || true
  wait 2>/dev/null || true
  # The web view's helper processes may still be writing their caches for a moment.
  for _ in 1 2 3 4 5; do rm -rf "$tmp" 2>/dev/null && break; sleep 0.5; done
}
trap cleanup EXIT
export XDG_DATA_HOME=$tmp/data XDG_CONFIG_HOME=$tmp/config XDG_STATE_HOME=$tmp/state XDG_CACHE_HOME=$tmp/cache
export NO_AT_BRIDGE=1
state=$XDG_CONFIG_HOME/$app_id/.window-state.json

fail() {
  echo "FAIL: $*"
  for f in "$tmp"/run.out "$tmp"/run.err; do [ -f "$f" ] && { echo "--- $f"; tail -n 40 "$f"; }; done
  [ -f "$state" ] && { echo "--- state"; cat "$state"; }
  exit 1
}

start() {
  : >"$tmp/run.out"
  "$bin" >"$tmp/run.out" 2>"$tmp/run.err" &
  pid=$!
  for _ in $(seq 1 120); do
    grep -q "First page command answered" "$tmp/run.out" && return 0
    kill -0 "$pid" 2>/dev/null || fail "the program ended before the pages were answered"
    sleep 0.5
  done
  fail "no page command was answered within 60 s"
}

stop() {
  kill -TERM "$pid"
  local status=0
  wait "$pid" || status=$?
  pid=""
  [ "$status" -eq 0 ] || fail "the program ended with status $status"
}

# Waits up to 20 s for the program to end by itself after WHAT, which must leave status 0.
ended() {
  for _ in $(seq 1 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && fail "$1 did not end the program"
  local status=0
  wait "$pid" || status=$?
  pid=""
  [ "$status" -eq 0 ] || fail "the program ended with status $status after $1"
}

# The window bears the title of the page it shows: here the sign-in page's, the default.
find_window() {
  win=$(timeout 20 xdotool search --sync --onlyvisible --name '^Dorvo Vella • POS$' | head -n 1 || true)
  [ -n "$win" ] || fail "no visible window titled after the page"
}

field() { grep -o "\"$1\": *[-0-9a-z]*" "$state" | sed 's/.*: *//'; }

expect_geometry() {
  local want="$1"
  local got
  got="$(field width)x$(field height)+$(field x)+$(field y)"
  [ "$got" = "$want" ] || fail "window state $got, expected $want"
}

geometry() {
  # First start: the data directory and database are made, the window is centred at its size.
  start
  [ -f "$XDG_DATA_HOME/$app_id/pos.db" ] || fail "no database after the first start"
  # The page area of the centred window (below the menu bar) shows more than one colour. A
  # loaded machine can paint well after the first answer, so look again for a while.
  spread=0
  for _ in $(seq 1 30); do
    sleep 0.5
    import -window root "$out/window.png"
    spread=$(convert "$out/window.png" -crop 1280x740+160+160 -colorspace Gray -format "%[fx:standard_deviation]" info:)
    awk -v s="$spread" 'BEGIN { exit !(s > 0.01) }' && break
  done
  awk -v s="$spread" 'BEGIN { exit !(s > 0.01) }' || fail "the page area is blank (spread $spread)"
  stop
  expect_geometry "1280x800+160+100"

  # A resized and moved window comes back at that size and place.
  printf '{"width": 1100, "height": 700, "x": 40, "y": 30, "maximized": false, "fullscreen": false}\n' >"$state"
  start
  stop
  expect_geometry "1100x700+40+30"

  # A remembered size below the minimum is held to the minimum.
  printf '{"width": 800, "height": 500, "x": 10, "y": 20}\n' >"$state"
  start
  stop
  expect_geometry "1024x600+10+20"

  # A damaged state file gives the defaults again.
  printf 'not json' >"$state"
  start
  stop
  expect_geometry "1280x800+160+100"
  echo "window geometry passed; screenshot in $out/window.png"
}

quit() {
  # Resized, then Quit from its keyboard shortcut: the program ends by itself and the next start
  # finds the size it had then.
  start
  find_window
  xdotool windowsize "$win" 1200 750
  sleep 0.5
  xdotool windowfocus "$win"
  sleep 0.2
  xdotool key --clearmodifiers ctrl+q
  ended "Ctrl+Q"
  expect_geometry "1200x750+160+100"

  # A stop signal while a popup holds the pointer and keyboard (here the File menu) still ends
  # the program and keeps the window state.
  start
  find_window
  xdotool windowsize "$win" 1150 720
  xdotool windowfocus "$win"
  xdotool key --clearmodifiers alt+f
  popup=""
  for _ in $(seq 1 100); do
    popup=$(xdotool search --onlyvisible --class dorvo-pos | grep -vx "$win" | head -n 1 || true)
    [ -n "$popup" ] && break
    sleep 0.1
  done
  [ -n "$popup" ] || fail "Alt+F opened no menu"
  kill -TERM "$pid"
  ended "SIGTERM with the File menu open"
  expect_geometry "1150x720+160+100"

  echo "window quit passed"
}

# Every file of the data folder with its size and time of change.
data_files() { (cd "$XDG_DATA_HOME/$app_id" && find . -printf '%P %s %T@\n' | sort); }

one_till() {
  local refused="A kassza már fut ezzel az adatmappával ($XDG_DATA_HOME/$app_id)"
  # A loopback host holds the folder: a window started on it says so in its dialog, before it
  # makes anything there (its web view keeps data in the folder too), and ends with status 1.
  "$bin" --serve >"$tmp/serve.out" 2>"$tmp/serve.err" &
  serve=$!
  for _ in $(seq 1 120); do
    grep -q '^LISTENING' "$tmp/serve.out" && break
    kill -0 "$serve" 2>/dev/null || fail "the loopback host ended: $(cat "$tmp/serve.err")"
    sleep 0.5
  done
  local before
  before=$(data_files)
  "$bin" >"$tmp/run.out" 2>"$tmp/run.err" &
  pid=$!
  timeout 20 xdotool search --sync --onlyvisible --name '^Dorvo POS$' >/dev/null || fail "no dialog shown"
  grep -qF "$refused" "$tmp/run.err" || fail "the second start did not say that the till runs"
  kill -TERM "$pid"
  local status=0
  wait "$pid" || status=$?
  pid=""
  [ "$status" -eq 1 ] || fail "the refused window ended with status $status"
  [ "$(data_files)" = "$before" ] || fail "the refused window wrote into the data folder"
  kill -TERM "$serve"
  wait "$serve" || fail "the loopback host did not end cleanly"
  serve=""

  # The window holds the folder: a loopback host started beside it is refused.
  start
  status=0
  "$bin" --serve >"$tmp/serve.out" 2>"$tmp/serve.err" || status=$?
  [ "$status" -eq 1 ] || fail "the loopback host beside the window ended with status $status"
  grep -qF "$refused" "$tmp/serve.err" || fail "the loopback host did not say that the till runs"
  stop
  echo "one till per data folder passed"
}

# Until the silent backend has read N of the core's requests in all (the pages poll it too).
core_requests() { grep -cE '^REQUEST (GET /api/loyalty/settings|POST /api/sync/)' "$tmp/silent.out" || true; }
heard() {
  for _ in $(seq 1 200); do
    [ "$(core_requests)" -ge "$1" ] && return 0
    sleep 0.1
  done
  fail "the backend heard $(core_requests) of the core's requests, not $1: $(cat "$tmp/silent.out")"
}

stalled_backend() {
  [ -x "$listener" ] || fail "no silent listener given"
  "$listener" >"$tmp/silent.out" &
  silent=$!
  for _ in $(seq 1 100); do grep -q '^LISTENING ' "$tmp/silent.out" && break; sleep 0.05; done
  local port
  port=$(sed -n 's/^LISTENING //p' "$tmp/silent.out")
  [ -n "$port" ] || fail "the silent listener did not start"
  # A till with a signed-in cashier on that backend and one item in its outbox.
  start
  stop
  local db=$XDG_DATA_HOME/$app_id/pos.db
  sqlite3 "$db" "INSERT OR REPLACE INTO settings (key, value) VALUES ('pos_api_url', 'http://127.0.0.1:$port'),
    ('backend_token', 'cashier-t'), ('backend_token_expires', '99999999999');
    INSERT INTO sync_queue (action, entity_type, entity_id, data, created_at)
    VALUES ('create', 'stock_audit', 1, '{}', '2026-03-01T10:00:00+00:00');"
  export DORVO_TEST_SYNC_PERIOD_MS=200
  local heard_so_far=0 how
  for how in SIGTERM Ctrl+Q; do
    start
    # The sale page's loyalty settings and the background push, both waiting on the backend.
    heard_so_far=$((heard_so_far + 2))
    heard "$heard_so_far"
    local began ended_at took
    began=$(date +%s%N)
    if [ "$how" = SIGTERM ]; then
      kill -TERM "$pid"
    else
      find_window
      xdotool windowfocus "$win"
      sleep 0.2
      xdotool key --clearmodifiers ctrl+q
    fi
    local status=0
    wait "$pid" || status=$?
    ended_at=$(date +%s%N)
    pid=""
    took=$(((ended_at - began) / 1000000))
    [ "$status" -eq 0 ] || fail "the program ended with status $status after $how"
    echo "stopped by $how in $took ms with calls waiting on the backend"
    [ "$took" -lt 3000 ] || fail "$how took $took ms to end the program"
    [ "$(sqlite3 "$db" 'SELECT COUNT(*) FROM sync_queue')" = 1 ] || fail "the outbox item did not stay after $how"
  done
  grep -q '^REQUEST GET /api/loyalty/settings ' "$tmp/silent.out" || fail "no loyalty settings were asked for: $(cat "$tmp/silent.out")"
  grep -q '^REQUEST POST /api/sync/stock_audit/create/1 ' "$tmp/silent.out" || fail "no push: $(cat "$tmp/silent.out")"
  echo "window stop with a stalled backend passed"
}

case $part in
  geometry | quit | one_till | stalled_backend) $part ;;
  *) fail "no part $part" ;;
esac
