#!/usr/bin/env bash
# Runs a Qt program on an X server of its own, through the xcb platform, as a
# player's desktop draws it:   run-on-xvfb.sh PROGRAM [ARGS...]
# The server is the tests' one kind (tests/support/x-server.sh): it takes a
# free display itself and never resets between clients.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/support/x-server.sh
. "$here/../support/x-server.sh"
trap x_server_stop EXIT

if ! x_server_start 1280x1024x24; then
  echo "no X server could be started for $1" >&2
  exit 1
fi
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY
# Sanitizer builds: system libraries of the X platform keep a few blocks.
# Named last, as the file read is the last one named: it holds the test
# preset's fontconfig line too.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$here/lsan-suppressions.txt"
"$@"
