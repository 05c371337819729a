#!/usr/bin/env bash
# Dictates into and translates in Firefox ESR and LibreOffice Writer, as the road tests do in GTK
# and Qt fields, and prints what each received. Run by hand, not in CI (both are large and slow
# to start):
#   apt-get install firefox-esr libreoffice-writer
#   scripts/with-test-services.sh scripts/paste-by-hand.sh [build/default]
# For each application and keyboard layout (us, de, ru) it selects "Good morning" and then
#   dictation:   five dictations, the first over the selection: "Hello from Zelm." five times,
#                one space between them where the application shows its text to AT-SPI;
#   translation: five presses of left Alt+T, each closed by Escape, opened again and translated
#                by the digit 2, over the whole text selected again: the last answer at the end;
# and prints "PASS" or "FAIL" with the text, what the clipboard held afterwards (its image too,
# after a translation), what PRIMARY held, and any key of the shortcut or the panel that reached
# the application (its document then shows a digit or a "t").
# The accessibility bus runs and both applications are told to use it, as on a desktop where
# the text before the caret can be read; the dictations are then spaced.
set -uo pipefail
build=${1:-build/default}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
dictation="$build/tests/desktop/zelm-dictation-road"
translation="$build/tests/desktop/zelm-translation-road"
keys="$build/tests/platform/zelm-xtest-keys"
text="Hello from Zelm."
selection="Good morning"
before="clipboard before"
presses=5
for tool in "$dictation" "$translation" "$keys"; do
  [ -x "$tool" ] || { echo "missing $tool: build the zelm_desktop_tests target" >&2; exit 2; }
done
command -v xdotool >/dev/null && command -v xprop >/dev/null || { echo "xdotool and xprop are needed" >&2; exit 2; }
work=$(mktemp -d /tmp/zelm-by-hand-XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  "$keys" release:134 release:64 release:28 >/dev/null 2>&1 || true
  setxkbmap us 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The accessibility bus as a desktop session runs it; Firefox and LibreOffice (through GTK 3)
# show their documents on it.
if [ -x /usr/libexec/at-spi-bus-launcher ]; then
  /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
  pids+=($!)
  sleep 1
fi
export GNOME_ACCESSIBILITY=1 SAL_USE_VCLPLUGIN=gtk3

clipboard_text() {
  /usr/bin/python3 - <<'PY'
import gi
gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, Gtk
print(Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).wait_for_text() or "")
PY
}

# The translation service: a loopback HTTPS server with the tests' certificate, answering the
# n-th request with "Guten Morgen n".
start_service() {
  /usr/bin/python3 - "$source_dir/tests/common/certs" >"$work/service.log" 2>&1 <<'PY' &
import http.server, json, ssl, sys
certs = sys.argv[1]
count = 0
class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        global count
        self.rfile.read(int(self.headers.get("content-length", 0)))
        count += 1
        body = json.dumps({"text": "Guten Morgen %d" % count}).encode()
        self.send_response(200)
        self.send_header("content-type", "application/json")
        self.send_header("content-length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(certs + "/server.pem", certs + "/server.key")
server.socket = context.wrap_socket(server.socket, server_side=True)
print("port", server.server_address[1], flush=True)
server.serve_forever()
PY
  pids+=($!)
  for _ in $(seq 100); do grep -q '^port' "$work/service.log" && break; sleep 0.1; done
  service_port=$(grep '^port' "$work/service.log" | cut -d' ' -f2)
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

# wait_for_lines FILE PREFIX COUNT: until FILE has COUNT lines starting with PREFIX (30 s).
wait_for_lines() {
  for _ in $(seq 300); do
    [ "$(grep -c "^$2" "$1")" -ge "$3" ] && return 0
    sleep 0.1
  done
  return 1
}

# The application's whole text, read by selecting it all and copying.
document_text() {
  xdotool key --clearmodifiers ctrl+a ctrl+c
  sleep 1
  clipboard_text
}

# try NAME CLASS FLOW LAYOUT COMMAND...: runs one flow in a fresh instance and reports.
try() {
  local name=$1 class=$2 flow=$3 layout=$4
  shift 4
  setxkbmap us
  "$@" >"$work/$name.log" 2>&1 &
  local app=$!
  pids+=("$app")
  if ! wait_for_window "$class"; then echo "FAIL $name $flow $layout: no window"; kill "$app"; return; fi
  sleep 3 # the text area takes the focus once the document is laid out
  xdotool type --delay 20 "$selection"
  xdotool key --clearmodifiers ctrl+a
  sleep 0.5
  local log="$work/$name-$flow-$layout.road.log" expected
  # Emptied here rather than by the road's own redirection, which runs in the background child:
  # the wait below may read the file before that, and take an earlier road's "ready" for this
  # one's, pressing the shortcut before any grab exists.
  : >"$log"
  if [ "$flow" = dictation ]; then
    "$dictation" --fake-text "$text" --previous-clipboard "$before" >>"$log" 2>&1 &
  else
    "$translation" --service-url "https://127.0.0.1:$service_port" --token "$(printf 'a%.0s' $(seq 64))" \
      --ca "$source_dir/tests/common/certs/ca.pem" --shortcut optionT --languages en,de \
      --previous-text "$before" --previous-image ${TRANSLATION_ARGS:-} >>"$log" 2>&1 &
  fi
  local zelm=$!
  pids+=("$zelm")
  for _ in $(seq 300); do grep -q '^ready' "$log" && break; sleep 0.1; done
  if ! grep -q '^ready' "$log"; then
    echo "FAIL $name $flow $layout: the road never got ready"; head -n 20 "$log"
    kill "$zelm" "$app" 2>/dev/null
    return
  fi
  [ "$layout" = us ] || setxkbmap "$layout"
  for press in $(seq "$presses"); do
    if [ "$flow" = dictation ]; then
      "$keys" press:134 wait:500 release:134
      wait_for_lines "$log" "final clipboard" "$press"
    else
      "$keys" press:64 tap:28 release:64
      wait_for_lines "$log" "shown " $((2 * press - 1))
      "$keys" tap:9
      wait_for_lines "$log" "hidden " $((2 * press - 1))
      "$keys" press:64 tap:28 release:64
      wait_for_lines "$log" "shown " $((2 * press))
      "$keys" tap:11
      # Each close reports once its give-back is over: the Escape's and then the paste's.
      wait_for_lines "$log" "final-text" $((2 * press))
      # The whole text selected again for the next press, by keys every layout has: xdotool
      # types a letter the layout lacks on a key it maps for a moment only, and a busy Writer
      # reads that key after it has gone, so a Control+A under ru often selected nothing.
      xdotool key --clearmodifiers ctrl+Home ctrl+shift+End
      sleep 0.5
    fi
  done
  local after primary selections=ok
  if [ "$flow" = dictation ]; then
    after=$(grep '^final clipboard' "$log" | tail -n1 | cut -d' ' -f3-)
    primary=$(grep '^final primary' "$log" | tail -n1 | cut -d' ' -f3-)
    # PRIMARY is the application's own selection: it never held the dictation.
    grep -qx "during primary $text" "$log" && selections="PRIMARY held the dictation"
    [ "$(grep -c '^final clipboard' "$log")" -eq "$presses" ] || selections="not given back after every press"
    # Spaced where the application shows its text on the accessibility bus; LibreOffice does so
    # only through its GTK 3 plugin (libreoffice-gtk3), and otherwise gets nothing added.
    local separator=" "
    [ "$name" = libreoffice-writer ] && ! [ -e /usr/lib/libreoffice/program/libvclplug_gtk3lo.so ] && separator=""
    expected=$(printf "$text$separator%.0s" $(seq "$presses")); expected=${expected%"$separator"}
  else
    after=$(grep '^final-text' "$log" | tail -n1 | cut -d' ' -f2-)
    primary=$(grep '^final-primary' "$log" | tail -n1 | cut -d' ' -f2-)
    # Each close (Escape and paste) gives the clipboard back with its image.
    [ "$(grep -c '^final-image 16x12' "$log")" -eq $((2 * presses)) ] || selections="the image was not given back at every close"
    # The service numbers its answers across the whole run: the last one pasted is the text.
    expected=$(grep '^pasted' "$log" | tail -n1 | cut -d' ' -f2-)
    [ "$(grep -c '^pasted' "$log")" -eq "$presses" ] || expected="$presses translations"
  fi
  setxkbmap us
  local got
  got=$(document_text)
  local report="clipboard afterwards \"$after\", PRIMARY afterwards \"$primary\", selections $selections"
  if [ "$got" = "$expected" ] && [ "$after" = "$before" ] && [ "$selections" = ok ]; then
    echo "PASS $name $flow $layout: received \"$got\", $report"
    # KEEP_LOGS=1 keeps a passing try's log too.
    if [ -n "${KEEP_LOGS:-}" ]; then
      [ -n "${kept:-}" ] || kept=$(mktemp -d /tmp/zelm-by-hand-logs-XXXXXX)
      cp "$log" "$kept/$name-$flow-$layout.log"
    fi
  else
    echo "FAIL $name $flow $layout: received \"$got\" (expected \"$expected\"), $report"
    grep -E '^(keystroke|error|selected)' "$log" | head -n 20
    # The whole log outlives the run, for a look at each step's time.
    [ -n "${kept:-}" ] || kept=$(mktemp -d /tmp/zelm-by-hand-logs-XXXXXX)
    cp "$log" "$kept/$name-$flow-$layout.log"
    echo "log: $kept/$name-$flow-$layout.log"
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

start_service
# Firefox ESR leaves a data: address given on its command line blank: the page is a file.
page="$work/page.html"
echo "<!DOCTYPE html><title>zelm</title><textarea autofocus style='width:100%;height:90%'></textarea>" >"$page"
# LAYOUTS, FLOWS and APPS (firefox-esr, libreoffice-writer) narrow a run down; TRANSLATION_ARGS
# go to the translation road (--no-accessibility reads every selection by the copy).
apps=" ${APPS:-firefox-esr libreoffice-writer} "
for layout in ${LAYOUTS:-us de ru}; do
  for flow in ${FLOWS:-dictation translation}; do
    if [[ $apps != *" firefox-esr "* ]]; then
      :
    elif command -v firefox-esr >/dev/null; then
      try firefox-esr firefox "$flow" "$layout" firefox-esr --no-remote --profile "$(firefox_profile)" "file://$page"
    else
      echo "SKIP firefox-esr: not installed"
    fi
    if [[ $apps != *" libreoffice-writer "* ]]; then
      :
    elif command -v libreoffice >/dev/null; then
      try libreoffice-writer libreoffice "$flow" "$layout" libreoffice --norestore --nologo --writer \
        "-env:UserInstallation=file://$(mktemp -d "$work/lo-XXXX")"
    else
      echo "SKIP libreoffice-writer: not installed"
    fi
  done
done
[ -z "${kept:-}" ] || echo "logs: $kept"
