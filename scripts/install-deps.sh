#!/usr/bin/env bash
# Installs the Debian 12 packages Zelm needs to build, run and test. Safe to run again.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
PACKAGES=(
  build-essential cmake ninja-build pkg-config git lld
  qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev qt6-qpa-plugins libqt6opengl6-dev libgl-dev
  qcoro-qt6-dev libsqlite3-dev libicu-dev
  libpocketsphinx-dev libsphinxbase-dev pocketsphinx-en-us
  libavcodec-dev libavformat-dev libswresample-dev libavutil-dev
  libx11-dev libxi-dev libxtst-dev libxres-dev libatspi2.0-dev libcld2-dev
  fonts-material-design-icons-iconfont fonts-inter fonts-noto-color-emoji
  gstreamer1.0-plugins-base pulseaudio-utils xdg-utils
)
TEST_PACKAGES=(
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb openbox xdotool x11-utils dbus dbus-x11 pulseaudio flite ffmpeg sqlite3 openssl
  # Applications dictated into by the tests: a terminal of each family, a GTK text field, keyboard
  # layouts, and xfsettingsd, a clipboard manager that takes SAVE_TARGETS.
  xterm lxterminal python3-gi gir1.2-gtk-3.0 x11-xkb-utils xkb-data xfce4-settings
)
want=("${PACKAGES[@]}")
if [ "${1:-}" = "--tests" ]; then want+=("${TEST_PACKAGES[@]}"); fi
missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
