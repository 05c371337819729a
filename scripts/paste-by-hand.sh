#!/usr/bin/env bash
# Dictates into Firefox ESR and LibreOffice Writer, as the paste tests do into terminals and GTK
# and Qt fields, and prints what each received. Run by hand, not in CI (both are large and slow
# to start):
#   apt-get install firefox-esr libreoffice-writer
#   scripts/with-test-services.sh scripts/paste-by-hand.sh [build/default]
# For each application and keyboard layout (us, dvorak switched while Zelm runs, ru, de) it
# prints "PASS" or "FAIL" with what arrived, and what the clipboard held afterwards.
set -uo pipefail
build=${1:-build/default}
road="$build/tests/desktop/zelm-dictation-road"
keys="$build/tests/platform/zelm-xtest-keys"
text="Hello from Zelm."
before="clipboard before"
for tool in "$road" "$keys"; do
  [ -x "$tool" ] || { echo "missing $tool: build the zelm_desktop_tests target" >&2; exit 2; }
done
command -v xdotool >/dev/null && command -v xprop >/dev/null || { echo "xdotool and xprop are needed" >&2; exit 2; }
work=$(mktemp -d /tmp/zelm-by-hand-XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  "$keys" release:134 >/dev/null 2>&1 || true
  setxkbmap us 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

clipboard_text() {
  /usr/bin/python3 - <<'PY'
import gi
gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, Gtk
print(Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).wait_for_text() or "")
PY
}

# wait_for_window CLASS: until the active window's WM_CLASS names it (90 s).
wait_for_window() {
  for _ in $(seq 900); do
    local active
    active=$(xdotool getactivewindow 2>/dev/null) || active=""
    if [ -n "$active" ] && xprop -id "$active" WM_CLASS 2>/dev/null | grep -qi "$1"; then return 0; fi
    sleep 0.1
  done
  return 1
}

# try NAME CLASS LAYOUT COMMAND...: dictates once into a fresh instance and reports.
try() {
  local name=$1 class=$2 layout=$3
  shift 3
  setxkbmap us
  "$@" >"$work/$name.log" 2>&1 &
  local app=$!
  pids+=("$app")
  if ! wait_for_window "$class"; then echo "FAIL $name $layout: no window"; kill "$app"; return; fi
  sleep 3 # the text area takes the focus once the document is laid out
  "$road" --fake-text "$text" --previous-clipboard "$before" >"$work/road.log" 2>&1 &
  local zelm=$!
  for _ in $(seq 300); do grep -q '^ready' "$work/road.log" && break; sleep 0.1; done
  [ "$layout" = us ] || setxkbmap "$layout"
  "$keys" press:134 wait:500 release:134
  for _ in $(seq 300); do grep -q '^final clipboard' "$work/road.log" && break; sleep 0.1; done
  local after
  after=$(grep '^final clipboard' "$work/road.log" | cut -d' ' -f3-)
  setxkbmap us
  # Select all and copy, to read what the application holds.
  xdotool key --clearmodifiers ctrl+a ctrl+c
  sleep 1
  local got
  got=$(clipboard_text)
  if [ "$got" = "$text" ] && [ "$after" = "$before" ]; then
    echo "PASS $name $layout: received \"$got\", clipboard afterwards \"$after\""
  else
    echo "FAIL $name $layout: received \"$got\", clipboard afterwards \"$after\""
    grep -E '^(keystroke|error)' "$work/road.log"
  fi
  kill "$zelm" "$app" 2>/dev/null
  wait "$app" 2>/dev/null
}

# A fresh profile opens welcome and privacy tabs that take the focus from the page a moment later.
firefox_profile() {
  local dir
  dir=$(mktemp -d "$work/profile-XXXX")
  cat >"$dir/user.js" <<'PREFS'
user_pref("browser.startup.homepage_override.mstone", "ignore");
user_pref("startup.homepage_welcome_url", "");
user_pref("startup.homepage_welcome_url.additional", "");
user_pref("browser.aboutwelcome.enabled", false);
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("datareporting.policy.firstRunURL", "");
user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);
user_pref("browser.shell.checkDefaultBrowser", false);
PREFS
  echo "$dir"
}

# Firefox ESR leaves a data: address given on its command line blank: the page is a file.
page="$work/page.html"
echo "<!DOCTYPE html><title>zelm</title><textarea autofocus style='width:100%;height:90%'></textarea>" >"$page"
for layout in us dvorak ru de; do
  if command -v firefox-esr >/dev/null; then
    try firefox-esr firefox "$layout" firefox-esr --no-remote --profile "$(firefox_profile)" "file://$page"
  else
    echo "SKIP firefox-esr: not installed"
  fi
  if command -v libreoffice >/dev/null; then
    try libreoffice-writer libreoffice "$layout" libreoffice --norestore --nologo --writer \
      "-env:UserInstallation=file://$(mktemp -d "$work/lo-XXXX")"
  else
    echo "SKIP libreoffice-writer: not installed"
  fi
done
