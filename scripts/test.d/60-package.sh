# The desktop installation and the Debian package: the desktop entry and the
# AppStream metainfo validate, the copyright file carries the licence of
# LICENSE, the changelog names the project version, an install into a
# temporary prefix holds exactly the program's files (with its manual pages
# in English and German and its icons, the scalable one among them), and
# the .deb built by CPack holds the same files under /usr, depends on the
# Qt 6 run-time libraries, carries Debian's hardening in its program, and
# passes lintian without an error or a warning.
set -euo pipefail
. "$(dirname "$0")/../lib.sh"
pelbo_ensure_packages desktop-file-utils appstream dpkg-dev file lintian man-db binutils python3

fail() {
    echo "60-package: $*" >&2
    exit 1
}

# The normal build of the earlier step is reused; building it again is a
# no-op then, and makes this step work on its own too. (CPack would build all
# targets anyway before it installs.)
if [ ! -f "$PELBO_BUILD/CMakeCache.txt" ]; then
    cmake -S "$PELBO_ROOT" -B "$PELBO_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DPELBO_FATAL_WARNINGS=ON >/dev/null
fi
cmake --build "$PELBO_BUILD" --parallel "$PELBO_JOBS" >/dev/null
# The version and the id as the top-level CMakeLists.txt sets them.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$PELBO_BUILD/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $PELBO_BUILD/CMakeCache.txt"
app_id=$(sed -n 's/^PELBO_APP_ID:[A-Z]*=//p' "$PELBO_BUILD/CMakeCache.txt")
[ -n "$app_id" ] || fail "no application id in $PELBO_BUILD/CMakeCache.txt"
# The program's own folder of libraries (the architecture's, on Debian).
module_dir=$(sed -n 's/^PELBO_MODULE_INSTALL_DIR:[A-Z]*=//p' "$PELBO_BUILD/CMakeCache.txt")
[ -n "$module_dir" ] || fail "no module folder in $PELBO_BUILD/CMakeCache.txt"
# The desktop entry and the metainfo as CMake filled them in.
packaging=$PELBO_BUILD/packaging

# Every file the install may put under its prefix, and nothing else.
expected_files="bin/pelbo
$module_dir/pelbo_network.so
share/applications/$app_id.desktop
share/doc/pelbo/changelog.gz
share/doc/pelbo/copyright
share/icons/hicolor/16x16/apps/$app_id.png
share/icons/hicolor/256x256/apps/$app_id.png
share/icons/hicolor/32x32/apps/$app_id.png
share/icons/hicolor/48x48/apps/$app_id.png
share/icons/hicolor/scalable/apps/$app_id.svg
share/man/de/man1/pelbo.1.gz
share/man/man1/pelbo.1.gz
share/metainfo/$app_id.metainfo.xml"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "--- desktop entry and metainfo"
# The validator exits 0 on hints; any message at all counts as a failure here.
report=$(desktop-file-validate "$packaging/$app_id.desktop" 2>&1) || fail "desktop entry: $report"
[ -z "$report" ] || fail "desktop entry: $report"
appstreamcli validate --no-net --strict "$packaging/$app_id.metainfo.xml" ||
    fail "metainfo does not validate"
newest_release=$(grep -o '<release version="[^"]*"' "$packaging/$app_id.metainfo.xml" | head -n 1)
[ "$newest_release" = "<release version=\"$version\"" ] ||
    fail "the metainfo's newest release ($newest_release) is not the project version $version"
grep -qx '  <project_license>MIT</project_license>' "$packaging/$app_id.metainfo.xml" ||
    fail "the metainfo does not name the MIT licence"

# What the desktop reads is for the desktop: no comments of the build.
if grep -n '^#' "$packaging/$app_id.desktop"; then
    fail "the desktop entry carries comments"
fi

echo "--- changelog"
changelog_version=$(head -n 1 "$PELBO_ROOT/packaging/changelog" | sed -n 's/^pelbo (\([^)]*\)) .*/\1/p')
[ "$changelog_version" = "$version" ] ||
    fail "the changelog's newest entry ($changelog_version) is not the project version $version"

echo "--- copyright file"
copyright=$PELBO_ROOT/packaging/copyright
head -n 1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "the copyright file is not in the machine-readable format"
grep -qx 'Copyright: 2026 The Pelbo developers' "$copyright" || fail "the copyright file names other holders"
# The licence text of the copyright file's stand-alone paragraph, unfolded,
# is the text of LICENSE from its permission notice on.
licence_text=$(awk 'prev == "" && /^License: Expat$/ { on = 1; next }
    on && /^ / { print } on && !/^ / { exit } { prev = $0 }' "$copyright" | sed 's/^ //; s/^\.$//')
[ -n "$licence_text" ] || fail "the copyright file has no Expat licence paragraph"
[ "$licence_text" = "$(sed -n '/^Permission is hereby granted/,$p' "$PELBO_ROOT/LICENSE")" ] ||
    fail "the licence text of the copyright file differs from LICENSE"

echo "--- install into a temporary prefix"
root=$work/root
prefix=$root/usr
cmake --install "$PELBO_BUILD" --prefix "$prefix" >/dev/null
actual_files=$(cd "$prefix" && find . -not -type d | sed 's|^\./||' | LC_ALL=C sort)
if [ "$actual_files" != "$(echo "$expected_files" | LC_ALL=C sort)" ]; then
    diff <(echo "$expected_files" | LC_ALL=C sort) <(echo "$actual_files") >&2 || true
    fail "the install holds other files than expected (- expected, + installed)"
fi
empty_dirs=$(cd "$prefix" && find . -type d -empty)
[ -z "$empty_dirs" ] || fail "the install leaves empty folders: $empty_dirs"

[ -x "$prefix/bin/pelbo" ] || fail "bin/pelbo is not executable"
file -b "$prefix/bin/pelbo" | grep -q '^ELF .*executable' || fail "bin/pelbo is not an ELF program"
# Qt Network comes from the program's module at the first connection, not
# with the start.
program_libraries=$(ldd "$prefix/bin/pelbo")
module_libraries=$(ldd "$prefix/$module_dir/pelbo_network.so")
if grep -q 'libQt6Network' <<<"$program_libraries"; then
    fail "bin/pelbo maps Qt Network at its start"
fi
grep -q 'libQt6Network' <<<"$module_libraries" ||
    fail "$module_dir/pelbo_network.so does not link Qt Network"
for size in 16 32 48 256; do
    icon=$prefix/share/icons/hicolor/${size}x${size}/apps/$app_id.png
    file -b "$icon" | grep -q "^PNG image data, $size x $size," ||
        fail "icon ${size}x${size} is $(file -b "$icon")"
done
file -b "$prefix/share/icons/hicolor/scalable/apps/$app_id.svg" | grep -q '^SVG Scalable Vector Graphics image' ||
    fail "the scalable icon is $(file -b "$prefix/share/icons/hicolor/scalable/apps/$app_id.svg")"
# The manual pages, compressed as Debian keeps them, in both languages,
# naming the settings file; man reads them without a warning.
for page in man/man1/pelbo.1.gz man/de/man1/pelbo.1.gz; do
    gzip -t "$prefix/share/$page" || fail "$page is no gzip file"
    # Bytes 4 to 7 of a gzip header: the time stamp.
    [ "$(od -An -tx1 -j4 -N4 "$prefix/share/$page" | tr -d ' \n')" = 00000000 ] ||
        fail "$page carries a time stamp"
    zcat "$prefix/share/$page" | grep -q 'settings\.reg' || fail "$page does not name the settings file"
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$prefix/share/$page" 2>&1 >/dev/null) ||
        fail "man cannot show $page: $warnings"
    [ -z "$warnings" ] || fail "man warns about $page: $warnings"
done
zcat "$prefix/share/man/man1/pelbo.1.gz" | grep -qx '\.SH OPTIONS' || fail "the English manual page has no OPTIONS"
zcat "$prefix/share/man/de/man1/pelbo.1.gz" | grep -qx '\.SH OPTIONEN' || fail "the German manual page is not German"
# The entry must start the installed program and name the installed icon.
desktop=$prefix/share/applications/$app_id.desktop
grep -qx 'Exec=pelbo' "$desktop" || fail "the desktop entry does not start pelbo"
grep -qx "Icon=$app_id" "$desktop" || fail "the desktop entry does not name the icon $app_id"
# The metainfo as installed, with its desktop entry and icon found beside it.
appstreamcli validate-tree --no-net "$root" >/dev/null ||
    fail "the installed tree does not validate: $(appstreamcli validate-tree --no-net "$root" 2>&1)"

echo "--- Debian package"
(cd "$work" && cpack -G DEB --config "$PELBO_BUILD/CPackConfig.cmake" -B "$work/deb") >"$work/cpack.log" 2>&1 ||
    fail "cpack failed: $(cat "$work/cpack.log")"
debs=("$work"/deb/pelbo_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single pelbo_*.deb"
deb=${debs[0]}
arch=$(dpkg --print-architecture)
[ "$(basename "$deb")" = "pelbo_${version}_${arch}.deb" ] || fail "unexpected package name $(basename "$deb")"

listing=$(dpkg-deb -c "$deb")
echo "$listing"
deb_files=$(echo "$listing" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./usr/||' | LC_ALL=C sort)
if [ "$deb_files" != "$(echo "$expected_files" | LC_ALL=C sort)" ]; then
    diff <(echo "$expected_files" | LC_ALL=C sort) <(echo "$deb_files") >&2 || true
    fail "the package holds other files than expected under /usr (- expected, + packaged)"
fi
# Owned by root, the program executable by all, everything else read-only.
while read -r mode owner _ _ _ path _; do
    want=-rw-r--r--
    [ "$path" = ./usr/bin/pelbo ] && want=-rwxr-xr-x
    [ "$mode $owner" = "$want root/root" ] || fail "$path is $mode $owner, not $want root/root"
done < <(echo "$listing" | awk '$1 !~ /^d/')
dpkg-deb -x "$deb" "$work/unpacked"
file -b "$work/unpacked/usr/bin/pelbo" | grep -q ', stripped' || fail "the packaged program is not stripped"
file -b "$work/unpacked/usr/$module_dir/pelbo_network.so" | grep -q ', stripped' ||
    fail "the packaged network module is not stripped"

# Debian's hardening, as dpkg-buildflags gives it for "hardening=+all":
# full RELRO with immediate binding, the stack protector and the fortified
# calls of the C library; and none of the sections that dh_strip removes.
program=$work/unpacked/usr/bin/pelbo
readelf -W -l "$program" | grep -q 'GNU_RELRO' || fail "the packaged program has no RELRO"
readelf -W -d "$program" | grep -Eq '\((FLAGS|FLAGS_1)\).*\bNOW\b' || fail "the packaged program binds lazily"
symbols=$(readelf -W --dyn-syms "$program")
grep -q '__stack_chk_fail' <<<"$symbols" || fail "the packaged program has no stack protector"
# The fortified calls show in a program only where the compiler could not
# prove a call safe and knows the buffer's size (this one reads only into
# buffers sized at run time): that every source was compiled with them.
commands=$PELBO_BUILD/compile_commands.json
[ -f "$commands" ] || fail "no $commands"
unfortified=$(python3 - "$commands" <<'PY'
import json, sys
for entry in json.load(open(sys.argv[1])):
    command = entry.get("command", " ".join(entry.get("arguments", [])))
    if "-D_FORTIFY_SOURCE=2" not in command.split() or "-fstack-protector-strong" not in command.split():
        print(entry["file"])
PY
)
[ -z "$unfortified" ] || fail "compiled without Debian's hardening: $unfortified"
if readelf -W -S "$program" | grep -Eq '\] \.(comment|note) '; then
    fail "the packaged program keeps sections that Debian strips: $(readelf -W -S "$program" | grep -E '\] \.(comment|note) ')"
fi

field() { dpkg-deb -f "$deb" "$1"; }
depends=$(field Depends)
echo "Depends: $depends"
[ "$(field Package)" = pelbo ] || fail "Package is $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version is $(field Version), not $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is $(field Architecture)"
[ "$(field Section)" = net ] || fail "Section is $(field Section)"
[ "$(field Maintainer)" = "Pelbo <pelbo@example.org>" ] || fail "Maintainer is $(field Maintainer)"
# The package names alone, one a line, alternatives included.
depends_names=$(echo "$depends" | tr ',|' '\n\n' | sed 's/^ *//; s/[ (].*//')
for lib in libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 libstdc++6 libc6 qt6-translations-l10n fonts-liberation2; do
    grep -qxF "$lib" <<<"$depends_names" || fail "Depends does not name $lib"
done
if grep -q -- '-dev$' <<<"$depends_names"; then
    fail "Depends names a development package"
fi
[ "$(field Recommends)" = qt6-wayland ] || fail "Recommends is '$(field Recommends)', not qt6-wayland"

echo "--- lintian"
# No error and no warning; of the remarks, none about hardening or stripping.
status=0
lintian --info --display-info --fail-on error,warning "$deb" >"$work/lintian.txt" 2>&1 || status=$?
cat "$work/lintian.txt"
[ "$status" -eq 0 ] || fail "lintian finds errors or warnings"
# (hardening-no-fortify-functions is lintian's guess from the calls it sees,
# which the compile commands above answer.)
if grep -E '^I: .*(hardening-no-(relro|bindnow|pie)|binary-has-unneeded-section)' "$work/lintian.txt"; then
    fail "lintian finds the packaged program unhardened or badly stripped"
fi
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"
