#!/usr/bin/env bash
# Runs a command under a virtual display of its own, ended with it. Xvfb picks a free display
# number itself (-displayfd), so displays started side by side never race for one number, as
# `xvfb-run -a` does.
#   under_xvfb.sh SCREEN COMMAND [ARG...]      SCREEN as WIDTHxHEIGHTxDEPTH
set -euo pipefail
screen=$1
shift
dir=$(mktemp -d)
xvfb=""
trap '[ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; wait 2>/dev/null; rm -rf "$dir"' EXIT
# -noreset: by default the server resets when its last client leaves, and a program started
# during that reset cannot open the display.
Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 "$screen" 3>"$dir/display" 2>"$dir/xvfb.log" &
xvfb=$!
display=""
for _ in $(seq 1 200); do
  # The number comes as one line once the display accepts clients.
  if [ "$(wc -l <"$dir/display")" -ge 1 ]; then display=$(head -n 1 "$dir/display"); break; fi
  kill -0 "$xvfb" 2>/dev/null || break
  sleep 0.05
done
if [ -z "$display" ]; then
  echo "Xvfb gave no display"
  cat "$dir/xvfb.log"
  exit 1
fi
status=0
DISPLAY=":$display" "$@" </dev/null || status=$?
exit "$status"
