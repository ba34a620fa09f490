#!/usr/bin/env bash
# Starts velmoria-editor.exe under Wine (through scripts/wine-run-x, which
# gives it a virtual X server), waits for its window by title, takes a
# screenshot and closes the window as a user does; the program must end
# with status 0.
#   smoke-test.sh BUILD_DIR EDITOR.exe SAVE SCREENSHOT.png
# With VELMORIA_X_THEN set, wine-run-x runs this script again as the
# driver: smoke-test.sh WINE EDITOR.exe SAVE SCREENSHOT.png
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${VELMORIA_SMOKE_DRIVER:-}" ]; then
  export VELMORIA_SMOKE_DRIVER=1 VELMORIA_X_THEN="$here/smoke-test.sh"
  export VELMORIA_SMOKE_SAVE="$3" VELMORIA_SMOKE_SHOT="$4"
  exec "$here/../../scripts/wine-run-x" "$1" "$2"
fi
wine=$1
editor=$2
save=$VELMORIA_SMOKE_SAVE
shot=$VELMORIA_SMOKE_SHOT
title="$(basename "$save") - Velmoria Saved Game Editor"
work=$(mktemp -d)
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# A copy of the program and the save of its own: the settings file is
# written beside the program on first start.
cp "$editor" "$work/velmoria-editor.exe"
cp "$save" "$work/"
(cd "$work" && exec "$wine" velmoria-editor.exe "$(basename "$save")") &
pid=$!
window=""
for _ in $(seq 1 150); do
  kill -0 "$pid" 2>/dev/null || { echo "the editor ended before its window appeared" >&2; exit 1; }
  window=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | tail -n 1) && [ -n "$window" ] && break
  window=""
  sleep 0.1
done
[ -n "$window" ] || { echo "no window titled \"$title\" appeared" >&2; exit 1; }
echo "window $window: $title"
[ -f "$work/VelmoraSavedGameEditor.ini" ] || { echo "no settings file written beside the program" >&2; exit 1; }
sleep 1
xwd -root -silent >"$work/screen.xwd"
python3 "$here/xwd-to-png.py" "$work/screen.xwd" "$shot"
echo "screenshot $shot"
# Alt+F4 to the window, as a user closes it; Wine draws the frame itself.
xdotool windowfocus "$window"
sleep 0.2
xdotool key alt+F4
for _ in $(seq 1 50); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  echo "the editor did not end after its window was closed" >&2
  exit 1
fi
rc=0
wait "$pid" || rc=$?
pid=""
[ "$rc" -eq 0 ] || { echo "the editor ended with exit status $rc" >&2; exit 1; }
echo "the editor ended cleanly"
