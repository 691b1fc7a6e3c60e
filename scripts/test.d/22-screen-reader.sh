# What a screen reader gets of the window over the desktop's accessibility
# bus (AT-SPI), read by an AT-SPI client as Orca reads it: the chat log's
# text and its lines, the news of new lines, the line counter and the status
# word. The offscreen steps test the same interfaces inside the program;
# this one tests what reaches the bus, on an X server and a session bus of
# its own.
set -euo pipefail
. "$(dirname "$0")/../lib.sh"
pelbo_ensure_packages xvfb xauth dbus-daemon dbus-bin at-spi2-core python3-gi gir1.2-atspi-2.0
pelbo_build

# Inside the private session: the accessibility bus first, then the reader.
session=$(mktemp)
trap 'rm -f "$session"' EXIT
cat >"$session" <<'SESSION'
set -euo pipefail
/usr/libexec/at-spi-bus-launcher --launch-immediately &
launcher=$!
trap 'kill "$launcher" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus | grep -q 'boolean true' && break
    sleep 0.1
done
# Qt joins the accessibility bus only when it is told that a reader is on.
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb /usr/bin/python3 "$@"
SESSION
xvfb-run -a dbus-run-session -- bash "$session" \
    "$PELBO_ROOT/tests/atspi/read_chatlog.py" "$PELBO_BUILD/tests/atspi/atspi_peer"
