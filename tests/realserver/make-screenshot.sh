#!/usr/bin/env bash
# Takes docs/screenshot-realserver.png: a live session of the window against
# the real server of ../shared/pvpgn, on a virtual X display. Needs xvfb and
# ImageMagick; the server is built into the build folder on first use.
# Usage: tests/realserver/make-screenshot.sh <build folder>
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
build=$(cd "$build" && pwd)
display=:${PELBO_SCREENSHOT_DISPLAY:-96}
address=${PELBO_REAL_SERVER_ADDRESS:-127.0.61.12}
pvpgn=${PELBO_PVPGN:-$root/../shared/pvpgn}

cmake --build "$build" --target pelbo_screenshot_realserver
pid=$(bash "$pvpgn/server.sh" start "$build/pvpgn" "$address" | tail -n 1)
Xvfb "$display" -screen 0 720x540x24 -nolisten tcp &
xvfb=$!
trap 'kill "$xvfb" "$pid" 2>/dev/null || true' EXIT
sleep 1
DISPLAY=$display QT_QPA_PLATFORM=xcb PELBO_REAL_SERVER=$address \
    "$build/tests/realserver/pelbo_screenshot_realserver" 20 &
session=$!
sleep 16
DISPLAY=$display import -window root "$root/docs/screenshot-realserver.png"
wait "$session"
echo "written: $root/docs/screenshot-realserver.png"
