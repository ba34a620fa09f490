#!/usr/bin/env bash
# Starts the editor on its own virtual X server, waits for its window, saves a
# screenshot, closes the window and checks that the editor ended cleanly.
#   smoke-test.sh EDITOR X_WINDOW_TOOL SCREENSHOT.png
set -euo pipefail
editor="$1"
tool="$2"
shot="$3"
title="Velmoria Saved Game Editor"

# The server picks a free display itself, so runs side by side do not collide.
work=$(mktemp -d)
xvfb=""
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
Xvfb -displayfd 1 -screen 0 800x600x24 -nolisten tcp >"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 1 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
if [ ! -s "$work/display" ]; then
  echo "the X server did not start" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$(head -n1 "$work/display")"
unset QT_QPA_PLATFORM
# Sanitizer builds: system libraries of the X platform keep a few blocks.
export LSAN_OPTIONS="suppressions=$(cd "$(dirname "$0")" && pwd)/lsan-suppressions.txt${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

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
  if window=$("$tool" find "$title"); then
    break
  fi
  window=""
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
