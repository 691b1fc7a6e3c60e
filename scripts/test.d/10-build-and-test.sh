# The normal build and every test registered with CTest.
set -euo pipefail
. "$(dirname "$0")/../lib.sh"
pelbo_build
cd "$PELBO_BUILD"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$PELBO_JOBS" --timeout 300
