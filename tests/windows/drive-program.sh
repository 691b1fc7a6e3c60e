# Drives the installed Windows program under wine as a user does: clicks and
# keys through xdotool on the display in DISPLAY, and what the window shows
# copied out through the clipboard. Sourced, after scripts/lib.sh, by
# scripts/test.d/35-windows.sh and tests/windows/make-screenshot.sh, which
# set work (a folder for what the programs write) and a function fail, and
# call stop_everything at their end.

wine=$(pelbo_wine)
wineserver=$(dirname "$wine")/wineserver
[ -x "$wineserver" ] || wineserver=$(command -v wineserver)
# The address of the scripted gateway and of the real server.
address=${PELBO_REAL_SERVER_ADDRESS:-127.0.61.12}
# What stop_everything stops, by pid.
pids=()

stop_everything() {
    local pid
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    "$wineserver" -k 2>/dev/null || true
    if [ -n "$xvfb" ]; then
        kill "$xvfb" 2>/dev/null || true
    fi
    pelbo_stop_real_server
}

# Waits up to 30 s for a command to succeed.
wait_for() {
    local i
    for i in $(seq 300); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}

# A display of its own (Xvfb, on a free display number) for everything
# that follows: sets xvfb (its pid) and DISPLAY.
xvfb=""
start_display() {
    exec 5>"$work/display"
    Xvfb -displayfd 5 -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    exec 5>&-
    wait_for test -s "$work/display" || fail "Xvfb did not start"
    export DISPLAY=:$(cat "$work/display")
}

# The prefix in WINEPREFIX, made anew. Wine links the user's documents,
# desktop and other folders to the home folder of the Unix user: they
# become folders of the prefix, so that nothing the program saves lands in
# the user's own.
new_prefix() {
    rm -rf "$WINEPREFIX"
    "$wine" wineboot -i >/dev/null 2>&1
    "$wineserver" -w
    local link
    for link in "$WINEPREFIX"/drive_c/users/*/*; do
        if [ -L "$link" ]; then
            rm "$link"
            mkdir "$link"
        fi
    done
}

# Installs silently, as an administrator would.
install_program() {
    "$wine" "$1" /S
    "$wineserver" -w
}

window=""
# The installed program that start_program starts.
program_exe='C:\Program Files\Pelbo\pelbo.exe'
# Starts the installed program and waits for its window with its title.
start_program() {
    "$wine" "$program_exe" >"$work/pelbo-$1.txt" 2>&1 &
    pids+=($!)
    program=$!
    wait_for xdotool search --name '^= Pelbo =$' || fail "the window did not map"
    window=$(xdotool search --name '^= Pelbo =$' | head -n 1)
    [ "$(xdotool getwindowname "$window")" = "= Pelbo =" ] || fail "the window's title is wrong"
    # Until it takes clicks.
    sleep 1
}
stop_program() {
    kill "$program" 2>/dev/null || true
    "$wineserver" -w 2>/dev/null || true
}

# The other end (tests/windows/peer.py): ROLE "gateway" or "member",
# writing what it receives to LOG; sets peer_pid once it is ready.
start_peer() {
    python3 "$PELBO_ROOT/tests/windows/peer.py" "$1" "$address" "$2" &
    peer_pid=$!
    pids+=($peer_pid)
    wait_for grep -q READY "$2" || fail "the $1 did not get ready"
}
stop_peer() {
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

# Where the controls are, relative to the window (its layout is fixed).
click() {
    xdotool mousemove --window "$window" "$1" "$2" click 1
    sleep 0.2
}
at_account() { click 144 84; }
at_channel() { click 335 108; }
at_connect() { click 615 38; }
at_load() { click 423 41; }
at_save() { click 487 41; }
at_input() { click 230 466; }
at_log() { click 271 354; }

# Replaces the text of the focused edit.
type_text() {
    xdotool key ctrl+a
    xdotool type --delay 15 "$1"
}

# What the focused control shows, copied out as a user copies it.
copied() {
    xdotool key ctrl+a ctrl+c
    sleep 0.3
    timeout 5 xclip -o -selection clipboard 2>/dev/null || true
}

log_shows() {
    at_log
    copied | grep -qF -- "$1"
}

log_in() { # account password server channel
    at_account
    type_text "$1"
    xdotool key Tab
    type_text "$2"
    xdotool key Tab
    type_text "$3"
    xdotool key Tab
    type_text "$4"
    at_connect
}

# Starts the program and logs in as alice into "Pelbo Test" at address.
start_session() {
    start_program "$1"
    log_in alice secret "$address" "Pelbo Test"
}

say() {
    at_input
    xdotool type --delay 15 "$1"
    xdotool key Return
}

