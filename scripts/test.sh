#!/usr/bin/env bash
# Installs what is missing, builds Pelbo and runs every test. Exits non-zero
# on the first failing step. The steps are the files in scripts/test.d/, in
# the order of their names; each installs what it needs itself.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
export QT_QPA_PLATFORM=offscreen
pelbo_ensure_packages $PELBO_BASE_PACKAGES

passed=0
failed=0
for step in "$PELBO_ROOT"/scripts/test.d/*.sh; do
    [ -e "$step" ] || continue
    name=$(basename "$step" .sh)
    echo "=== $name"
    start=$(date +%s)
    if bash "$step"; then
        passed=$((passed + 1))
        echo "=== $name: ok ($(($(date +%s) - start)) s)"
    else
        failed=$((failed + 1))
        echo "=== $name: FAILED ($(($(date +%s) - start)) s)"
        break
    fi
done
echo "steps: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
