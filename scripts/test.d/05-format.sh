# Every C++ source of the tree is formatted as the project's .clang-format
# says; `bash scripts/format.sh` formats them. A cheap check, so it runs
# before the builds.
set -euo pipefail
. "$(dirname "$0")/../lib.sh"
pelbo_ensure_packages "$PELBO_CLANG_FORMAT"

[ -f "$PELBO_ROOT/.clang-format" ] || {
    echo "format: no .clang-format at $PELBO_ROOT" >&2
    exit 1
}
mapfile -t files < <(pelbo_cxx_sources)
[ ${#files[@]} -gt 0 ] || {
    echo "format: no C++ sources found below $PELBO_ROOT" >&2
    exit 1
}
if ! "$PELBO_CLANG_FORMAT" --dry-run --Werror --style=file "${files[@]}"; then
    echo "format: the files above are not formatted; run bash scripts/format.sh" >&2
    exit 1
fi
echo "format: ${#files[@]} files formatted as .clang-format says"
