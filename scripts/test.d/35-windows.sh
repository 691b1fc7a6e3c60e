# Pelbo for Windows: the Windows build (scripts/windows.sh, with the
# installer and the zip), every test of it that can run there under wine
# on the offscreen platform, then the installer in a fresh wine prefix of
# the build: the installed pelbo.exe on a display of its own (Xvfb), driven
# as a user drives it, with xdotool (clicks and keys) and the clipboard
# (what the window shows, copied out as a user copies it), against a
# scripted gateway of the test's own, with its settings saved to the
# prefix's registry and read back, and against the real server of
# ../shared/pvpgn with a second member in the channel; the uninstaller; at
# last upgrades from an older version (in German: silent and with their
# pages, over a running Pelbo and not), into a folder with blanks and
# umlauts, for the current user only, the uninstaller while Pelbo runs,
# and where the save dialog opens (tests/windows/installer.sh). Skipped
# with one line where ../shared/qt-mingw is missing.
set -euo pipefail
. "$(dirname "$0")/../lib.sh"

archive=qt6.4.2-mingw64-posix.tar.xz
if [ -z "${PELBO_QT_MINGW:-}" ]; then
    if ! PELBO_QT_MINGW=$(pelbo_shared_folder qt-mingw "$archive"); then
        echo "windows: no ../shared/qt-mingw beside the checkout, step skipped"
        exit 0
    fi
fi
export PELBO_QT_MINGW
bash "$PELBO_ROOT/scripts/windows.sh"
pelbo_ensure_packages xvfb xauth xdotool xclip python3 locales binutils

build=$PELBO_WINDOWS_BUILD
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
. "$PELBO_ROOT/tests/windows/drive-program.sh"
. "$PELBO_ROOT/tests/windows/installer.sh"
work=$build/test-35
rm -rf "$work"
mkdir -p "$work"

# A prefix of the build's own, made anew: no test meets what another left,
# and none touches the user's own wine. No Mono or Gecko installers.
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export PELBO_WINE=$wine

trap stop_everything EXIT

fail() {
    echo "windows: $*" >&2
    # What the screen showed, for a look.
    if [ -n "$xvfb" ] && command -v import >/dev/null; then
        import -window root "$work/failure.png" 2>/dev/null || true
    fi
    exit 1
}

# A display of its own from the start: wine's desktop process, which the
# first program of a prefix starts, serves every later program the display
# it found.
start_display

new_prefix
make_german_locale

# --- the tests, under wine, offscreen -------------------------------------
# Not here: the tests of label x11 (they need X11 itself: pointer bursts and
# key focus through xcb); tst_realserver runs below, against the real server.
# Not built for Windows at all (see its CMakeLists.txt): tst_settingsfile
# (the settings file of systems without a registry); tst_chatsave runs its
# rows but those that save as another POSIX user. Fonts: Debian's DejaVu, so that text
# measures the same on every machine.
export WINEQT_QPA_FONTDIR='Z:\usr\share\fonts\truetype\dejavu'
(cd "$build" && ctest --output-on-failure --parallel "$PELBO_JOBS" --timeout 300 -LE 'x11|realserver')

reg_has() {
    "$wine" reg query "$1" >/dev/null 2>&1
}
# The tests kept to keys of their own, and removed them.
for key in 'HKCU\Software\BRIMLOW' 'HKCU\Software\PelboTests' 'HKCU\Software\PelboContractTests'; do
    if reg_has "$key"; then
        fail "a test left $key in the registry"
    fi
done

# --- the installer ----------------------------------------------------------
install_program "$build/pelbo-$version-win64.exe"
installed=$WINEPREFIX/drive_c/Program\ Files/Pelbo
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Pelbo'
for file in pelbo.exe pelbo_network.dll Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll Qt6Network.dll platforms/qwindows.dll \
    styles/qwindowsvistastyle.dll translations/qtbase_de.qm libstdc++-6.dll LICENSE.txt Uninstall.exe; do
    [ -f "$installed/$file" ] || fail "the installer did not install $file"
done
reg_has "$uninstall_key" || fail "the installer wrote no uninstall key"
# The entry among the installed apps, in full.
for value in "DisplayName Pelbo" "DisplayVersion $version" "InstallLocation C:\Program Files\Pelbo" \
    "DisplayIcon C:\Program Files\Pelbo\pelbo.exe,0" "NoModify 0x1" "NoRepair 0x1" \
    "UninstallString \"C:\Program Files\Pelbo\Uninstall.exe\"" \
    "QuietUninstallString \"C:\Program Files\Pelbo\Uninstall.exe\" /S" \
    "Publisher $(version_value "$installed/pelbo.exe" CompanyName)"; do
    [ "$(reg_value "$uninstall_key" "${value%% *}")" = "${value#* }" ] ||
        fail "the entry's ${value%% *} is '$(reg_value "$uninstall_key" "${value%% *}")', not '${value#* }'"
done
[[ $("$wine" reg query "$uninstall_key" /v NoModify) == *REG_DWORD* ]] || fail "NoModify is no DWORD"
size=$(reg_value "$uninstall_key" EstimatedSize)
[ $((size)) -ge $(($(du -sk "$installed" | cut -f1) * 9 / 10)) ] || fail "EstimatedSize is $size"
# One entry in the Start menu's own list, no folder, no uninstall shortcut.
shortcuts=$(find "$WINEPREFIX/drive_c" -path '*Start Menu*' -name '*.lnk' | grep -i pelbo || true)
[ "$shortcuts" = "$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Pelbo.lnk" ] ||
    fail "the Start menu holds: $shortcuts"

# --- the installed program ------------------------------------------------------
# The loopback gateway of the test's own: login, join, a line each way.
start_peer gateway "$work/gateway.log"
gateway=$peer_pid
start_session gateway
wait_for grep -qx '/join Pelbo Test' "$work/gateway.log" || fail "the program did not log in at the gateway"
wait_for log_shows '*** Eingeloggt als alice' || fail "the log does not show the login"
wait_for log_shows '<bob> hallo alice' || fail "the log does not show the gateway's line"
say "hallo bob"
wait_for grep -qx 'hallo bob' "$work/gateway.log" || fail "the gateway did not get the typed line"

# The settings: "speichern" writes the registry of the prefix; "laden" reads
# what is there.
at_save
key='HKCU\Software\BRIMLOW\Pelbo'
wait_for reg_has "$key" || fail "speichern wrote no registry key"
"$wine" reg query "$key" | tr -d '\r' >"$work/saved.txt"
grep -q 'options.bnet.account *REG_SZ *alice$' "$work/saved.txt" || fail "the account was not saved"
grep -q "options.bnet.server *REG_SZ *$address\$" "$work/saved.txt" || fail "the server was not saved"
grep -q 'options.chat.timestamp *REG_DWORD *0x1$' "$work/saved.txt" || fail "the time stamp option was not saved"
"$wine" reg add "$key" /v options.bnet.channel /t REG_SZ /d "Clan Test" /f >/dev/null 2>&1
at_load
at_channel
[ "$(copied)" = "Clan Test" ] || fail "laden did not read the channel back"
at_account
[ "$(copied)" = "alice" ] || fail "laden did not read the account back"
stop_program
stop_peer "$gateway"

# --- the installed program against the real server --------------------------
status=0
pelbo_start_real_server "$address" || status=$?
if [ "$status" -eq 2 ]; then
    echo "windows: no ../shared/pvpgn beside the checkout, the real-server part skipped"
elif [ "$status" -ne 0 ]; then
    fail "the real server did not start"
else
    start_peer member "$work/member.log"
    member=$peer_pid
    start_session realserver
    wait_for grep -q '^1002 JOIN alice ' "$work/member.log" || fail "bob did not see alice join"
    wait_for log_shows '<bob> hallo alice' || fail "alice's log does not show bob's line"
    say "hallo bob"
    wait_for grep -q '^1005 TALK alice .*hallo bob' "$work/member.log" || fail "bob did not get alice's line"
    stop_program
    stop_peer "$member"

    # The real window's own test against the real server, under wine (bob,
    # whom it brings along, is logged in once only); its rows side by side,
    # and a failed one once more, as in step 20.
    (cd "$build" && PELBO_REAL_SERVER=$address ctest --output-on-failure --label-regex realserver --timeout 300 --parallel 5 \
        --repeat until-pass:2)
    pelbo_stop_real_server
fi

# --- the uninstaller ----------------------------------------------------------
"$wine" 'C:\Program Files\Pelbo\Uninstall.exe' /S
"$wineserver" -w
[ ! -e "$installed" ] || fail "the uninstaller left $(ls "$installed" | tr '\n' ' ')"
! reg_has "$uninstall_key" || fail "the uninstaller left the uninstall key"
[ -z "$(find "$WINEPREFIX/drive_c" -iname '*pelbo*')" ] || fail "the uninstaller left files"

# --- upgrades, the modes, the uninstaller, the save dialog --------------------
# An older version: the same files under an older version number, in an
# installer that packs faster.
(cd "$build" && cpack -G NSIS -D CPACK_PACKAGE_VERSION=0.29 -D CPACK_PACKAGE_FILE_NAME=pelbo-0.29-win64 \
    -D CPACK_NSIS_COMPRESSOR=zlib -B "$work/older") >"$work/older.log" 2>&1 ||
    fail "the older installer was not made: $(cat "$work/older.log")"
mkdir -p "$WINEPREFIX/drive_c/installers"
cp "$build/pelbo-$version-win64.exe" "$work/older/pelbo-0.29-win64.exe" "$WINEPREFIX/drive_c/installers/"
test_installers "C:\installers\pelbo-$version-win64.exe" 'C:\installers\pelbo-0.29-win64.exe'
[ -z "$(find "$WINEPREFIX/drive_c" -iname '*pelbo*' ! -path '*/installers/*')" ] || fail "the uninstallers left files"
echo "windows: build, $(ls "$build/pelbo-$version-win64".{exe,zip} | wc -l) packages, tests, installed program, installers: ok"
