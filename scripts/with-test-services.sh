#!/usr/bin/env bash
# Runs a command with what the tests need: an X server with a window manager, a session D-Bus and a
# PulseAudio daemon with a virtual microphone. Everything started here is stopped on exit. A
# service that does not start is an error: the tests would otherwise skip what needs it unseen.
# The exit code is the command's; stopping the services never changes it.
set -euo pipefail
workdir=$(mktemp -d /tmp/zelm-services-XXXXXX)
pids=()
cleanup() {
  local status=$?
  set +e
  if [ -n "${PULSE_STARTED:-}" ]; then
    pulseaudio --kill >/dev/null 2>&1
    # The daemon removes its own files as it stops: wait for it before the folder goes.
    for _ in $(seq 50); do pulseaudio --check >/dev/null 2>&1 || break; sleep 0.1; done
  fi
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  rm -rf "$workdir" 2>/dev/null || rm -rf "$workdir" 2>/dev/null
  exit "$status"
}
trap cleanup EXIT
fail() {
  echo "error: $1 did not start" >&2
  [ -n "${2:-}" ] && [ -s "$2" ] && cat "$2" >&2
  exit 1
}

export XDG_RUNTIME_DIR="$workdir/runtime"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

# The server picks a free display itself and writes its number once it accepts clients: two runs
# started at once would otherwise both choose the same one and press keys in each other's windows.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$workdir/display" >"$workdir/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$workdir/display" ] && break; sleep 0.1; done
display=$(head -n1 "$workdir/display")
[ -n "$display" ] || fail Xvfb "$workdir/xvfb.log"
export DISPLAY=":$display"

eval "$(dbus-launch --sh-syntax)" || fail "the session bus"
[ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] && [ -n "${DBUS_SESSION_BUS_PID:-}" ] || fail "the session bus"
pids+=("$DBUS_SESSION_BUS_PID")

# The number is written as the server starts listening; a client may still be refused for a moment.
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
xdpyinfo >/dev/null 2>&1 || fail Xvfb "$workdir/xvfb.log"

# The window manager owns the screen's manager selection once it runs. One that could not open the
# display under load gets a second try.
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
for _attempt in 1 2; do
  openbox >>"$workdir/openbox.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do wm_running && break; sleep 0.1; done
  wm_running && break
done
wm_running || fail openbox "$workdir/openbox.log"

# A null sink whose monitor is remapped as the default microphone, so tests can play into it.
pulseaudio --daemonize=yes --exit-idle-time=-1 --system=false -n \
  --load="module-native-protocol-unix" --load="module-null-sink sink_name=zelm_speaker" \
  --load="module-remap-source source_name=zelm_mic master=zelm_speaker.monitor" \
  --load="module-always-sink" >"$workdir/pulse.log" 2>&1 || fail PulseAudio "$workdir/pulse.log"
PULSE_STARTED=1
# The test programs point XDG_RUNTIME_DIR elsewhere; name the server so they still find it.
export PULSE_SERVER="unix:$XDG_RUNTIME_DIR/pulse/native"
pactl set-default-source zelm_mic >/dev/null || fail "PulseAudio's virtual microphone" "$workdir/pulse.log"
pactl set-default-sink zelm_speaker >/dev/null || fail "PulseAudio's virtual speaker" "$workdir/pulse.log"
# Silence played at a short latency keeps the null sink clocked in short blocks; left alone it
# sleeps in blocks of up to two seconds and the microphone's first audio comes that late.
pacat --playback --raw --device=zelm_speaker --latency-msec=20 </dev/zero >/dev/null 2>&1 &
pids+=($!)

"$@"
