# shellcheck shell=bash
# A virtual X server of the caller's own, for the scripts that show the real
# editor (tests/window/smoke-test.sh, scripts/test-package, scripts/screenshot).
# Source it from bash, then:
#
#   x_server_start SCREEN [CHECK...]   e.g. x_server_start 800x600x24
#   x_server_stop
#
# x_server_start returns once CHECK (default: xdpyinfo) has reached the new
# server; DISPLAY is then exported naming that server and x_server_pid is its
# process. With no reachable server it returns 1, the server's log on stderr.
#
# Why it is started this way:
# - -noreset: by default the server resets whenever its last client leaves,
#   and a client that connects during the reset is dropped. The editor starting
#   just after a check or a poll of the window list is such a client; Qt then
#   aborts with "could not connect to display".
# - -displayfd and no display number of our own: the server takes the first
#   display whose sockets are all free, and the abstract socket it then holds
#   cannot be taken by another server while it runs, so every client here
#   that is given its display reaches it. A number chosen by us may be another
#   program's server, which the clients would reach instead.
# - -nolisten tcp: nothing outside the machine can reach it.

x_server_pid=""

x_server_stop() {
  if [ -n "$x_server_pid" ]; then
    kill "$x_server_pid" 2>/dev/null || true
    wait "$x_server_pid" 2>/dev/null || true
    x_server_pid=""
  fi
}

# Waits for the display number in FILE, then for CHECK to reach the server.
x_server_wait_() {
  local file=$1
  shift
  local _
  for _ in $(seq 1 100); do
    [ -s "$file" ] && break
    kill -0 "$x_server_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  [ -s "$file" ] || return 1
  DISPLAY=":$(head -n1 "$file")"
  export DISPLAY
  for _ in $(seq 1 50); do
    if "$@" >/dev/null 2>&1; then
      # It answered on our display while our server runs: it was ours.
      kill -0 "$x_server_pid" 2>/dev/null
      return
    fi
    kill -0 "$x_server_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

x_server_start() {
  local screen=$1
  shift
  [ $# -gt 0 ] || set -- xdpyinfo
  local work attempt
  work=$(mktemp -d)
  for attempt in 1 2 3; do
    # Until our server names its display, no client may use one it inherited.
    unset DISPLAY
    : >"$work/display"
    Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset \
      3>"$work/display" >/dev/null 2>"$work/log" &
    x_server_pid=$!
    if x_server_wait_ "$work/display" "$@"; then
      rm -rf "$work"
      return 0
    fi
    echo "X server attempt $attempt (display ${DISPLAY:-none}) could not be reached" >&2
    cat "$work/log" >&2
    x_server_stop
  done
  unset DISPLAY
  rm -rf "$work"
  return 1
}
