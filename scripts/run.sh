#!/usr/bin/env bash
# Installs what Zelm needs, builds it, installs it for this user (~/.local), registers it as the
# handler of "zelm" links (so a browser sign-in comes back to it) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
prefix="${ZELM_PREFIX:-$HOME/.local}"
scripts/install-deps.sh
# A folder of its own (build/release), so the tests' build folders keep their tests.
cmake --preset release \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DZELM_AUTOSTART_DIR="${XDG_CONFIG_HOME:-$HOME/.config}/autostart"
cmake --build --preset release --target zelm zelm-defaults
cmake --install build/release

applications="$prefix/share/applications"
if command -v update-desktop-database >/dev/null; then update-desktop-database "$applications" || true; fi
if command -v gtk-update-icon-cache >/dev/null; then gtk-update-icon-cache -q -t "$prefix/share/icons/hicolor" || true; fi
xdg-mime default zelm.desktop x-scheme-handler/zelm

case ":$PATH:" in
  *":$prefix/bin:"*) ;;
  *) echo "Note: add $prefix/bin to PATH so the desktop and your shell find zelm." >&2 ;;
esac
exec "$prefix/bin/zelm" "$@"
