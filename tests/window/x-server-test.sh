#!/usr/bin/env bash
# Checks the virtual X server that the smoke test, the package test and the
# screenshot start (tests/support/x-server.sh): it outlives its clients
# without a reset, it is the caller's own and not a server the caller's
# environment named, and a server that cannot start is reported, not used.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/support/x-server.sh
. "$here/../support/x-server.sh"

failures=0
check() {
  if [ "$2" = "$3" ]; then
    echo "ok: $1"
  else
    echo "FAILED: $1: got \"$2\", expected \"$3\"" >&2
    failures=$((failures + 1))
  fi
}
# The value of a root window property set by an earlier client, or "none".
probe() { xprop -root "$1" 2>/dev/null | sed -n 's/^[^=]*= "\(.*\)"$/\1/p' | grep . || echo none; }

# Another program's server, named by the environment the scripts inherit.
foreign_pid=""
cleanup() {
  x_server_stop
  [ -n "$foreign_pid" ] && kill "$foreign_pid" 2>/dev/null || true
}
trap cleanup EXIT
x_server_start 320x240x24 || { echo "the first X server did not start" >&2; exit 1; }
foreign_pid=$x_server_pid
x_server_pid=""
foreign=$DISPLAY
xprop -root -f _VELMORIA_OWNER 8s -set _VELMORIA_OWNER foreign

x_server_start 320x240x24 || { echo "the X server did not start" >&2; exit 1; }
[ "$DISPLAY" != "$foreign" ] && own=yes || own=no
check "a display of its own, not the inherited $foreign" "$own" yes
check "the server reached is not the inherited one" "$(probe _VELMORIA_OWNER)" none
kill -0 "$x_server_pid" 2>/dev/null && alive=yes || alive=no
check "the server that answered is still running" "$alive" yes

# A reset when the last client leaves would drop a client connecting at that
# moment (the editor just after a check); it would also clear this property.
xprop -root -f _VELMORIA_PROBE 8s -set _VELMORIA_PROBE kept
check "no reset after the last client left" "$(probe _VELMORIA_PROBE)" kept
for _ in 1 2 3; do xdpyinfo >/dev/null; done
check "no reset after clients came and went" "$(probe _VELMORIA_PROBE)" kept
x_server_stop

# A server that cannot start leaves no display behind for the caller to use.
rc=0
x_server_start 0x0x0 2>"${TMPDIR:-/tmp}/x-server-test.$$" || rc=$?
log=$(cat "${TMPDIR:-/tmp}/x-server-test.$$")
rm -f "${TMPDIR:-/tmp}/x-server-test.$$"
check "an X server that cannot start fails the start" "$rc" 1
check "no display is left set" "${DISPLAY:-unset}" unset
check "no server process is left" "${x_server_pid:-none}" none
[[ "$log" == *"X server attempt 3"* ]] && said=yes || said=no
check "each failed attempt is reported" "$said" yes

[ "$failures" -eq 0 ]
