#!/usr/bin/env bash
# Runs a command with what the tests need: an X server with a window manager, a session D-Bus and a
# PulseAudio daemon with a virtual microphone. Everything started here is stopped on exit.
set -euo pipefail
workdir=$(mktemp -d /tmp/zelm-services-XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  if [ -n "${PULSE_STARTED:-}" ]; then pulseaudio --kill 2>/dev/null || true; fi
  rm -rf "$workdir"
}
trap cleanup EXIT

export XDG_RUNTIME_DIR="$workdir/runtime"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

# The server picks a free display itself and writes its number once it accepts clients: two runs
# started at once would otherwise both choose the same one and press keys in each other's windows.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$workdir/display" >"$workdir/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$workdir/display" ] && break; sleep 0.1; done
display=$(head -n1 "$workdir/display")
if [ -z "$display" ]; then echo "error: Xvfb did not start" >&2; cat "$workdir/xvfb.log" >&2; exit 1; fi
export DISPLAY=":$display"

eval "$(dbus-launch --sh-syntax)"
pids+=("$DBUS_SESSION_BUS_PID")

openbox >"$workdir/openbox.log" 2>&1 &
pids+=($!)

# A null sink whose monitor is remapped as the default microphone, so tests can play into it.
if pulseaudio --daemonize=yes --exit-idle-time=-1 --system=false -n \
     --load="module-native-protocol-unix" --load="module-null-sink sink_name=zelm_speaker" \
     --load="module-remap-source source_name=zelm_mic master=zelm_speaker.monitor" \
     --load="module-always-sink" >"$workdir/pulse.log" 2>&1; then
  PULSE_STARTED=1
  # The test programs point XDG_RUNTIME_DIR elsewhere; name the server so they still find it.
  export PULSE_SERVER="unix:$XDG_RUNTIME_DIR/pulse/native"
  pactl set-default-source zelm_mic >/dev/null 2>&1 || true
  pactl set-default-sink zelm_speaker >/dev/null 2>&1 || true
  # Silence played at a short latency keeps the null sink clocked in short blocks; left alone it
  # sleeps in blocks of up to two seconds and the microphone's first audio comes that late.
  pacat --playback --raw --device=zelm_speaker --latency-msec=20 </dev/zero >/dev/null 2>&1 &
  pids+=($!)
else
  echo "warning: PulseAudio did not start; audio tests will see no device" >&2
fi

"$@"
