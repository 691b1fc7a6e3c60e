# The settings' Windows registry store, cross-built with mingw-w64 (only the
# parts without Qt) and its contract tests run under wine against the real
# registry of a fresh, throw-away wine prefix. No display is needed.
set -euo pipefail
. "$(dirname "$0")/../lib.sh"
pelbo_ensure_packages g++-mingw-w64-x86-64 wine64

build=$PELBO_ROOT/build-windows
cmake -S "$PELBO_ROOT" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$PELBO_ROOT/cmake/mingw-w64-x86_64.cmake" \
    -DPELBO_QT_FREE_ONLY=ON -DPELBO_BENCH=OFF -DPELBO_FATAL_WARNINGS=ON >/dev/null
cmake --build "$build" --parallel "$PELBO_JOBS" --target tst_settings_contract

# Debian keeps the launcher outside PATH.
wine=""
for candidate in "$(command -v wine64 || true)" /usr/lib/wine/wine64 \
    "$(dpkg -L wine64 2>/dev/null | grep -m1 '/wine64$' || true)"; do
    if [ -n "$candidate" ] && [ -x "$candidate" ]; then
        wine=$candidate
        break
    fi
done
if [ -z "$wine" ]; then
    echo "windows-registry: no wine64 launcher found" >&2
    exit 1
fi
wineserver=$(dirname "$wine")/wineserver
[ -x "$wineserver" ] || wineserver=$(command -v wineserver || true)

prefix=$(mktemp -d "${TMPDIR:-/tmp}/pelbo-wine-XXXXXX")
cleanup() {
    if [ -n "$wineserver" ]; then
        WINEPREFIX=$prefix "$wineserver" -k 2>/dev/null || true
    fi
    rm -rf "$prefix"
}
trap cleanup EXIT

# No Mono or Gecko installers for a console program; LANG=C gives the
# prefix the Windows-1252 ANSI code page that the settings are written in.
WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LANG=C LC_ALL=C \
    "$wine" "$build/tests/settings/tst_settings_contract.exe"
