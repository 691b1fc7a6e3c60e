#!/usr/bin/env bash
# Takes docs/screenshot-session.png: a live session against the loopback
# gateway on a virtual X display. Needs xvfb and ImageMagick.
# Usage: tests/e2e/make-screenshot.sh <build folder>
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
display=:${PELBO_SCREENSHOT_DISPLAY:-97}

cmake --build "$build" --target pelbo_screenshot_session
Xvfb "$display" -screen 0 720x540x24 -nolisten tcp &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true' EXIT
sleep 1
DISPLAY=$display QT_QPA_PLATFORM=xcb "$build/tests/e2e/pelbo_screenshot_session" 8 &
session=$!
sleep 5
DISPLAY=$display import -window root "$root/docs/screenshot-session.png"
wait "$session"
echo "written: $root/docs/screenshot-session.png"
