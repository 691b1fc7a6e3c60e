#!/usr/bin/env bash
# Installs what is missing, builds Pelbo and runs every test. Exits non-zero
# on the first failing step. The steps are the files in scripts/test.d/, in
# the order of their names; each installs what it needs itself. The builds
# treat compiler warnings as errors; CTest runs the Qt tests on the offscreen
# platform.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
pelbo_ensure_packages $PELBO_BASE_PACKAGES

passed=0
failed=0
log=$(mktemp)
trap 'rm -f "$log"' EXIT
for step in "$PELBO_ROOT"/scripts/test.d/*.sh; do
    [ -e "$step" ] || continue
    name=$(basename "$step" .sh)
    echo "=== $name"
    start=$(date +%s)
    if bash "$step" 2>&1 | tee -a "$log"; then
        passed=$((passed + 1))
        echo "=== $name: ok ($(($(date +%s) - start)) s)"
    else
        failed=$((failed + 1))
        echo "=== $name: FAILED ($(($(date +%s) - start)) s)"
        break
    fi
done
echo "steps: $passed passed, $failed failed"
# The test programs that CTest ran in all steps together.
read -r total bad < <(awk '/tests passed, [0-9]+ tests failed out of/ {
    t += $NF; b += $(NF-5) } END { print t+0, b+0 }' "$log")
echo "tests: $((total - bad)) passed, $bad failed"
[ "$failed" -eq 0 ]
