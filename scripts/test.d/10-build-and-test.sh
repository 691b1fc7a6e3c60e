# The normal build and every test registered with CTest.
set -euo pipefail
. "$(dirname "$0")/../lib.sh"
pelbo_build -DPELBO_FATAL_WARNINGS=ON
cd "$PELBO_BUILD"
ctest --output-on-failure --parallel "$PELBO_JOBS" --timeout 300
