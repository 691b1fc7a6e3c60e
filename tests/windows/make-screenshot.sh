#!/usr/bin/env bash
# Redraws docs/screenshot-windows.png: the installed Windows program under
# wine in a live session against the real server of ../shared/pvpgn, with
# bob in the channel. Needs the Windows build with its installer
# (bash scripts/windows.sh), xvfb, xdotool, xclip and ImageMagick.
#
#   tests/windows/make-screenshot.sh [build-windows folder]
set -euo pipefail
. "$(dirname "$0")/../../scripts/lib.sh"
build=${1:-$PELBO_WINDOWS_BUILD}
build=$(cd "$build" && pwd)
pelbo_ensure_packages xvfb xauth xdotool xclip imagemagick python3
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
. "$PELBO_ROOT/tests/windows/drive-program.sh"
work=$build/screenshot
rm -rf "$work"
mkdir -p "$work"
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

trap stop_everything EXIT
fail() {
    echo "make-screenshot: $*" >&2
    exit 1
}

start_display
new_prefix
install_program "$build/pelbo-$version-win64.exe"
pelbo_start_real_server "$address" || fail "the real server did not start"
start_peer member "$work/member.log"
start_session screenshot
wait_for log_shows '<bob> hallo alice' || fail "the log does not show bob's line"
say "hallo bob, hier ist Pelbo unter Windows"
wait_for grep -q '^1005 TALK alice ' "$work/member.log" || fail "bob did not get alice's line"
# The focus in the input line, as in use; the pointer out of the way.
at_input
xdotool mousemove 0 0
sleep 1
import -window "$window" "$PELBO_ROOT/docs/screenshot-windows.png"
echo "make-screenshot: docs/screenshot-windows.png"
