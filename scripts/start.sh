#!/usr/bin/env bash
# Installs what is missing, builds Pelbo and starts it.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
pelbo_ensure_packages $PELBO_BASE_PACKAGES
pelbo_build
exec "$PELBO_BUILD/app/pelbo"
