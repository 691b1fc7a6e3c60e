#!/usr/bin/env bash
# Runs a program of the Windows cross build under wine: CTest's emulator
# for that build (CMAKE_CROSSCOMPILING_EMULATOR), so that ctest runs the
# Windows tests as it runs the native ones.
#
#   wine-run.sh PROGRAM.exe [ARGUMENTS...]
#
# Wine hands a program none of the Unix variables that start with QT_; it
# passes WINEQT_* on as QT_*, so those are renamed. A Qt Test program's
# output is lost when its standard output is no console: it writes into a
# file of its own, which is printed afterwards. The exit code is the
# program's. WINEPREFIX and the wine launcher (PELBO_WINE) come from the
# caller (scripts/test.d/35-windows.sh).
set -uo pipefail
program=$1
shift
wine=${PELBO_WINE:-wine64}

while IFS='=' read -r name value; do
    case "$name" in
        QT_*) export "WINE$name=$value" ;;
    esac
done < <(env)
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

imports=$(x86_64-w64-mingw32-objdump -p "$program" 2>/dev/null)
if [[ $imports == *"DLL Name: Qt6Test.dll"* ]]; then
    output=$(mktemp "${TMPDIR:-/tmp}/pelbo-wine-XXXXXX.txt")
    trap 'rm -f "$output"' EXIT
    "$wine" "$program" -o "Z:${output//\//\\},txt" "$@"
    status=$?
    cat "$output"
    exit $status
fi
exec "$wine" "$program" "$@"
