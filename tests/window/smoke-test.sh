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
# A server that reported its display may still refuse clients (another
# server's socket in a shared network namespace, say), so a client must reach
# it before the editor starts; otherwise a fresh server is tried, on a
# display number of its own choosing, away from the low numbers.
start_server() {
  : >"$work/display"
  if [ "$1" -eq 1 ]; then
    Xvfb -displayfd 1 -screen 0 800x600x24 -nolisten tcp >"$work/display" 2>"$work/xvfb.log" &
  else
    number=$((200 + RANDOM % 700))
    Xvfb ":$number" -screen 0 800x600x24 -nolisten tcp >/dev/null 2>"$work/xvfb.log" &
    echo "$number" >"$work/display"
  fi
  xvfb=$!
  for _ in $(seq 1 100); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb" 2>/dev/null || return 1
    sleep 0.1
  done
  [ -s "$work/display" ] || return 1
  export DISPLAY=":$(head -n1 "$work/display")"
  for _ in $(seq 1 50); do
    # Exit 1 is "no such window": the server answered.
    rc=0
    "$tool" find "no window has this title" >/dev/null 2>&1 || rc=$?
    [ "$rc" -eq 1 ] && return 0
    kill -0 "$xvfb" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
started=""
for attempt in 1 2 3; do
  if start_server "$attempt"; then
    started=yes
    break
  fi
  echo "X server attempt $attempt (display ${DISPLAY:-none}) could not be reached" >&2
  cat "$work/xvfb.log" >&2
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  xvfb=""
done
if [ -z "$started" ]; then
  echo "the X server did not start" >&2
  exit 1
fi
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
