# Sourced by the desktop tests: a polling wait, and a private X server and session bus for one
# run. The caller keeps `work` (a temp folder) and `pids` (ended newest first by its cleanup,
# which also ends DBUS_SESSION_BUS_PID).

now_ms() { date +%s%3N; }
# until_true SECONDS COMMAND...: polls the command until it succeeds or the time is up.
# TULVO_TIME_SCALE stretches every bound for slow builds (ThreadSanitizer).
scale=${TULVO_TIME_SCALE:-1}
until_true() {
  local end=$(($(now_ms) + $1 * 1000 * scale))
  shift
  while ! "$@" >/dev/null 2>&1; do
    [ "$(now_ms)" -ge "$end" ] && return 1
    sleep 0.05
  done
}

# private_session NAME FIRST LAST WxH: an Xvfb on the first free display of FIRST..LAST, then a
# session bus with no service folders, so nothing installed on this machine (a notification
# daemon whose popups cover the overlay, a portal) starts on it: the test owns every service it
# needs. No accessibility bus, settings from memory. Says why and ends the run when either
# does not start.
private_session() {
  local name=$1 disp="" n
  for n in $(seq "$2" "$3"); do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then disp=$n; break; fi
  done
  Xvfb ":$disp" -screen 0 "$4x24" -nolisten tcp >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  export DISPLAY=":$disp"
  if ! until_true 10 xdpyinfo; then echo "$name: FAIL (Xvfb did not start)"; exit 1; fi
  cat >"$work/session.conf" <<CONF
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=$work</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
  if ! dbus-daemon --config-file="$work/session.conf" --fork --print-address=3 --print-pid=4 \
    3>"$work/bus.addr" 4>"$work/bus.pid"; then
    echo "$name: FAIL (no private session bus)"
    exit 1
  fi
  DBUS_SESSION_BUS_ADDRESS=$(head -1 "$work/bus.addr")
  DBUS_SESSION_BUS_PID=$(head -1 "$work/bus.pid")
  export DBUS_SESSION_BUS_ADDRESS NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory
}
