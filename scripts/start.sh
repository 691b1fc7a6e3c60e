#!/usr/bin/env bash
# Installs what is missing, builds Pelbo and starts it.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
pelbo_ensure_packages $PELBO_BASE_PACKAGES
# Only the program: the tests and benchmarks are built by scripts/test.sh.
pelbo_configure
cmake --build "$PELBO_BUILD" --parallel "$PELBO_JOBS" --target pelbo
exec "$PELBO_BUILD/app/pelbo"
