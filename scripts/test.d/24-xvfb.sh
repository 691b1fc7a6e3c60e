# The tests that need a real X server (label x11): the title bar and the grip
# under bursts of pointer moves, driven by xdotool on Xvfb; the size hints
# that window managers read, read back with xprop; the log's primary
# selection, read back with xclip. The offscreen
# platform of the other steps cannot show how a window system lags behind
# the window's moves.
set -euo pipefail
. "$(dirname "$0")/../lib.sh"
pelbo_ensure_packages xvfb xauth xdotool x11-utils xclip
pelbo_build
cd "$PELBO_BUILD"
# A screen of its own on a free display, as large as an ordinary desktop's.
PELBO_X11_TESTS=1 xvfb-run -a -s "-screen 0 1600x1000x24" \
    ctest -L x11 --output-on-failure --timeout 300
