# A display of our own under Xvfb, for the tests that work the programs' real windows.
#
#   . tests/support/xvfb.sh
#   start_xvfb FIRST LOG [XVFB ARGUMENTS...]
#
# Starts Xvfb on the first free display from FIRST, with the arguments given, its output in
# LOG. A display is ours when its lock file names our Xvfb (tests run side by side race for the
# same number). Sets XVFB_PID and exports DISPLAY; returns 1 when no display up to :199 is free.
start_xvfb() {
  local n=$1 log=$2
  shift 2
  XVFB_PID=
  while [ "$n" -lt 200 ]; do
    if [ ! -e "/tmp/.X$n-lock" ]; then
      Xvfb ":$n" "$@" -nolisten tcp >"$log" 2>&1 &
      XVFB_PID=$!
      for _ in $(seq 50); do
        [ -e "/tmp/.X11-unix/X$n" ] && [ -e "/tmp/.X$n-lock" ] && break
        kill -0 "$XVFB_PID" 2>/dev/null || break
        sleep 0.1
      done
      if [ "$(tr -d ' ' <"/tmp/.X$n-lock" 2>/dev/null)" = "$XVFB_PID" ] &&
        kill -0 "$XVFB_PID" 2>/dev/null; then
        export DISPLAY=":$n"
        return 0
      fi
      kill "$XVFB_PID" 2>/dev/null || true
      wait "$XVFB_PID" 2>/dev/null || true
      XVFB_PID=
    fi
    n=$((n + 1))
  done
  return 1
}
