#!/usr/bin/env bash
# Formats the C++ sources: the rows of the Qt Test data tables one per line,
# then clang-format with the project's .clang-format. The test step
# scripts/test.d/05-format.sh checks the result.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
pelbo_ensure_packages "$PELBO_CLANG_FORMAT" python3
mapfile -t files < <(pelbo_cxx_sources)
python3 "$PELBO_ROOT/scripts/join-test-rows.py" "${files[@]}"
"$PELBO_CLANG_FORMAT" -i --style=file "${files[@]}"
echo "format: ${#files[@]} files formatted"
