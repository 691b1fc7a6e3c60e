#!/usr/bin/env bash
# Builds Pelbo for 64-bit Windows on Debian: installs what is missing
# (mingw-w64 with posix threads, wine, NSIS), unpacks the Qt for Windows of
# ../shared/qt-mingw (or PELBO_QT_MINGW=<folder>) into build-windows/qt
# once, cross-builds everything into build-windows/ with warnings as
# errors, and makes the installer and the zip:
#
#   build-windows/pelbo-<version>-win64.exe   (the installer)
#   build-windows/pelbo-<version>-win64.zip
#
# The programs and the tests of the build lie in build-windows/bin with
# their run-time; CTest runs the tests under wine (scripts/wine-run.sh).
set -euo pipefail
. "$(dirname "$0")/lib.sh"
pelbo_ensure_packages $PELBO_BASE_PACKAGES g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix \
    binutils-mingw-w64-x86-64 wine64 nsis

archive=qt6.4.2-mingw64-posix.tar.xz
qt_source=${PELBO_QT_MINGW:-}
if [ -z "$qt_source" ]; then
    qt_source=$(pelbo_shared_folder qt-mingw "$archive") || {
        echo "windows: no Qt for Windows: ../shared/qt-mingw is missing; name its folder in PELBO_QT_MINGW" >&2
        exit 1
    }
fi
if [ ! -f "$qt_source/$archive" ]; then
    echo "windows: $qt_source holds no $archive" >&2
    exit 1
fi

build=$PELBO_WINDOWS_BUILD
qt=$build/qt/qt6.4.2-mingw64
# Unpacked once; a new archive is unpacked anew.
stamp="$(stat -c '%s %Y' "$qt_source/$archive")"
if [ ! -f "$build/qt/unpacked" ] || [ "$(cat "$build/qt/unpacked")" != "$stamp" ]; then
    rm -rf "$build/qt"
    mkdir -p "$build/qt"
    tar -xJf "$qt_source/$archive" -C "$build/qt"
    echo "$stamp" >"$build/qt/unpacked"
fi

# A build folder configured with other compilers (the win32 thread model,
# say) keeps them in its cache, and its programs would meet the wrong C++
# run-time: it is configured anew.
compiler_file=$(ls "$build"/CMakeFiles/*/CMakeCXXCompiler.cmake 2>/dev/null | head -n 1 || true)
if [ -n "$compiler_file" ] && ! grep -q 'set(CMAKE_CXX_COMPILER ".*-posix")' "$compiler_file"; then
    echo "windows: $build was configured with other compilers; configuring anew"
    rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
fi

# Qt's tools (moc, rcc) are the build machine's own, of the same version.
cmake -S "$PELBO_ROOT" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$PELBO_ROOT/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_PREFIX_PATH="$qt" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$PELBO_ROOT/scripts/wine-run.sh" \
    -DPELBO_BENCH=OFF -DPELBO_FATAL_WARNINGS=ON >/dev/null
cmake --build "$build" --parallel "$PELBO_JOBS"
(cd "$build" && cpack -G "NSIS;ZIP" >/dev/null)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
echo "windows: installer $build/pelbo-$version-win64.exe"
echo "windows: zip $build/pelbo-$version-win64.zip"
