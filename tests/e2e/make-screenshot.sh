#!/usr/bin/env bash
# Takes docs/screenshot-start.png, the program as it starts, and
# docs/screenshot-session.png, a live session against the loopback
# gateway, each on a virtual X display with the fonts of the machine. Needs
# xvfb and ImageMagick.
# Usage: tests/e2e/make-screenshot.sh <build folder>
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
display=:${PELBO_SCREENSHOT_DISPLAY:-97}

cmake --build "$build" --target pelbo pelbo_screenshot_session
# The program's settings place, empty: nothing of the user's is read or written.
config=$(mktemp -d)
xvfb=
program=
trap 'kill $program $xvfb 2>/dev/null || true; rm -rf "$config"' EXIT

# The window at start, on a screen just larger than it.
Xvfb "$display" -screen 0 700x520x24 -nolisten tcp &
xvfb=$!
sleep 1
DISPLAY=$display QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME=$config "$build/app/pelbo" &
program=$!
sleep 3
DISPLAY=$display import -window root "$root/docs/screenshot-start.png"
kill "$program" "$xvfb"
wait "$program" "$xvfb" 2>/dev/null || true
program=
# The display is free again once Xvfb has removed its lock.
while [ -e "/tmp/.X${display#:}-lock" ]; do sleep 0.1; done
echo "written: $root/docs/screenshot-start.png"

Xvfb "$display" -screen 0 720x540x24 -nolisten tcp &
xvfb=$!
sleep 1
DISPLAY=$display QT_QPA_PLATFORM=xcb "$build/tests/e2e/pelbo_screenshot_session" 8 &
session=$!
sleep 5
DISPLAY=$display import -window root "$root/docs/screenshot-session.png"
wait "$session"
echo "written: $root/docs/screenshot-session.png"
