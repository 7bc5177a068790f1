#!/usr/bin/env bash
# Opens the probe pages in one host (the window under a virtual display, or the loopback
# host in a headless browser) and checks the expectations the pages report.
#   page_probe.sh window|loopback PROBE_BIN POSCTL
set -euo pipefail
mode=$1 bin=$2 posctl=$3

if [ "$mode" = window ] && [ -z "${DORVO_UNDER_XVFB:-}" ]; then
  exec env DORVO_UNDER_XVFB=1 bash "$(dirname "$0")/under_xvfb.sh" 1280x1024x24 bash "$0" "$@"
fi

tmp=$(mktemp -d)
pids=()
browser_pid=""
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  if [ -n "$browser_pid" ]; then kill -- "-$browser_pid" 2>/dev/null || true; fi
  wait 2>/dev/null || true
  for _ in 1 2 3 4 5; do rm -rf "$tmp" 2>/dev/null && break; sleep 0.5; done
}
trap cleanup EXIT
export XDG_DATA_HOME=$tmp/data XDG_CONFIG_HOME=$tmp/config XDG_STATE_HOME=$tmp/state XDG_CACHE_HOME=$tmp/cache
export NO_AT_BRIDGE=1

show_logs() {
  for f in "$tmp"/*.out "$tmp"/*.err "$tmp"/*.log; do
    [ -f "$f" ] && { echo "--- $(basename "$f")"; tail -n 40 "$f"; }
  done
}

# The setting KEY as posctl answers it, asked every 0.3 s until the answer holds TEXT or TRIES
# asks are spent.
setting_holding() {
  local key=$1 text=$2 tries=$3 answer=""
  for _ in $(seq 1 "$tries"); do
    answer=$("$posctl" <<<"{\"cmd\":\"get_setting\",\"args\":{\"key\":\"$key\"}}")
    [[ $answer == *"$text"* ]] && break
    sleep 0.3
  done
  printf '%s' "$answer"
}

if [ "$mode" = window ]; then
  # A large answer waits for the page in an unlinked file; one left by a window that ended
  # mid-answer is cleared.
  answers="$tmp/cache/${DORVO_APP_ID:?the application identifier}/answers"
  mkdir -p "$answers"
  : >"$answers/answer-left"
  "$bin" >"$tmp/shell.out" 2>"$tmp/shell.err" &
  shell_pid=$!
  pids+=("$shell_pid")
else
  "$bin" --serve >"$tmp/shell.out" 2>"$tmp/shell.err" &
  shell_pid=$!
  pids+=("$shell_pid")
  url=""
  for _ in $(seq 1 100); do
    url=$(sed -n 's/^LISTENING //p' "$tmp/shell.out")
    [ -n "$url" ] && break
    sleep 0.1
  done
  [ -n "$url" ] || { echo "the loopback host printed no address"; show_logs; exit 1; }
  # Its own session, so that the browser's helper processes end with it.
  setsid chromium --headless --no-sandbox --disable-gpu --no-first-run --no-default-browser-check \
    --user-data-dir="$tmp/chrome" "$url" >"$tmp/chrome.log" 2>&1 &
  browser_pid=$!
fi

result=""
for _ in $(seq 1 120); do
  if ! kill -0 "$shell_pid" 2>/dev/null; then echo "the shell ended early"; show_logs; exit 1; fi
  result=$("$posctl" <<<'{"cmd":"get_setting","args":{"key":"shell_probe"}}')
  [[ $result == *'\"failures\":'* ]] && break
  sleep 0.5
done
echo "probe ($mode): $result"
if [[ $result != *"\\\"host\\\":\\\"$mode\\\",\\\"failures\\\":[]"* ]]; then
  show_logs
  exit 1
fi

if [ "$mode" = window ]; then
  left=$(find "$answers" -name 'answer-*')
  [ -z "$left" ] || { echo "large answers left files behind: $left"; show_logs; exit 1; }
  # Copy, paste, paste, undo, redo, select all, cut, paste, paste, through the menu's shortcuts.
  # The window is named after the page's title, set once the probe ended.
  win=$(timeout 20 xdotool search --sync --onlyvisible --name '^dorvo-probe passed$' | head -n 1 || true)
  [ -n "$win" ] || { echo "no visible window titled after the probe page"; show_logs; exit 1; }
  xdotool windowfocus "$win"
  sleep 0.3
  want='[\"ab\",\"abab\",\"ab\",\"abab\",\"\",\"abab\",\"abababab\"]'
  xdotool key --delay 150 ctrl+c ctrl+v ctrl+v ctrl+z ctrl+shift+z ctrl+a ctrl+x ctrl+v ctrl+v
  edits=$(setting_holding edit_probe "$want" 20)
  echo "edit field history: $edits"
  [[ $edits == *"$want"* ]] || { echo "the Edit shortcuts did not act on the focused field"; show_logs; exit 1; }

  # The label window: undecorated, of the label's size in pixels (50 x 30 mm at 96 per inch).
  label=$(xdotool search --onlyvisible --name '^Nyomtatás\.\.\.$' | head -n 1)
  [ -n "$label" ] || { echo "no label window"; show_logs; exit 1; }
  geometry=$(xdotool getwindowgeometry "$label" | sed -n 's/^ *Geometry: //p')
  echo "label window: $geometry"
  [ "$geometry" = 189x113 ] || { echo "the label window is not 189x113"; show_logs; exit 1; }

  # The window print answers at once and leaves its dialog open: Escape cancels it, and a
  # stop signal still ends the program while it is open.
  print_once() {
    "$posctl" <<<"{\"cmd\":\"save_setting\",\"args\":{\"key\":\"print_probe_go\",\"value\":\"$1\"}}" >/dev/null
    local printed
    printed=$(setting_holding print_probe "\"$1 " 30)
    echo "print_window: $printed"
    [[ $printed == *"\"$1 {\\\"ok\\\":null}\""* ]] || { echo "print_window did not answer null"; show_logs; exit 1; }
    dialog=""
    for _ in $(seq 1 30); do
      dialog=$(xdotool search --onlyvisible --name '^Nyomtatás$' | head -n 1)
      [ -n "$dialog" ] && break
      sleep 0.3
    done
    [ -n "$dialog" ] || { echo "no print dialog"; show_logs; exit 1; }
  }
  print_once 1
  xdotool windowfocus "$dialog" key Escape
  for _ in $(seq 1 30); do
    xdotool search --onlyvisible --name '^Nyomtatás$' >/dev/null || break
    sleep 0.3
  done
  ! xdotool search --onlyvisible --name '^Nyomtatás$' >/dev/null || { echo "the print dialog stayed"; show_logs; exit 1; }
  print_once 2
fi

kill -TERM "$shell_pid"
for _ in $(seq 1 100); do kill -0 "$shell_pid" 2>/dev/null || break; sleep 0.2; done
kill -0 "$shell_pid" 2>/dev/null && { echo "the shell did not end on SIGTERM"; show_logs; exit 1; }
status=0
wait "$shell_pid" || status=$?
[ "$status" -eq 0 ] || { echo "the shell ended with status $status on SIGTERM"; show_logs; exit 1; }
