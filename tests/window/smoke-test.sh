#!/usr/bin/env bash
# Starts the editor on its own virtual X server, waits for its window, saves a
# screenshot, closes the window and checks that the editor ended cleanly.
#   smoke-test.sh EDITOR X_WINDOW_TOOL SCREENSHOT.png
set -euo pipefail
editor="$1"
tool="$2"
shot="$3"
title="Velmoria Saved Game Editor"

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/support/x-server.sh
. "$here/../support/x-server.sh"

pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  x_server_stop
}
trap cleanup EXIT
if ! x_server_start 800x600x24; then
  echo "the X server did not start" >&2
  exit 1
fi
echo "X server on $DISPLAY"
# The editor draws on that server and nowhere else, even from a desktop
# session that offers Wayland.
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY
# Sanitizer builds: system libraries of the X platform keep a few blocks.
# Named last, as the file read is the last one named: it holds the test
# preset's fontconfig line too.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$here/lsan-suppressions.txt"

"$editor" &
pid=$!

window=""
for _ in $(seq 1 100); do
  if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid" && rc=0 || rc=$?
    pid=""
    echo "the editor ended before its window appeared (exit $rc)" >&2
    exit 1
  fi
  rc=0
  window=$("$tool" find "$title") || rc=$?
  [ "$rc" -eq 0 ] && break
  window=""
  # Exit 1 is "no such window yet"; anything else means the server is lost.
  if [ "$rc" -ne 1 ]; then
    echo "the X tool could not use the server on $DISPLAY (exit $rc)" >&2
    exit 1
  fi
  sleep 0.1
done
if [ -z "$window" ]; then
  echo "no window titled \"$title\" appeared" >&2
  exit 1
fi
echo "window $window"
# Let the first paint finish before taking the picture.
sleep 1
"$tool" shot "$shot"
echo "screenshot $shot"

"$tool" close "$window"
for _ in $(seq 1 50); do
  if ! kill -0 "$pid" 2>/dev/null; then
    break
  fi
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  echo "the editor did not end after its window was closed" >&2
  exit 1
fi
wait "$pid" && rc=0 || rc=$?
pid=""
if [ "$rc" -ne 0 ]; then
  echo "the editor ended with exit status $rc" >&2
  exit 1
fi
echo "closed cleanly"
