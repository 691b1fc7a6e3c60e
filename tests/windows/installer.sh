# Drives the installer and the uninstaller under wine as a user does, in
# German: through their pages and message boxes with the keyboard on the
# display in DISPLAY (wine's message boxes copy nothing to the clipboard,
# so a box is told by its window and its buttons by what they do: Return
# the first, "Wiederholen", Escape "Abbrechen"). Sourced after
# drive-program.sh by scripts/test.d/35-windows.sh.

all_users_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Pelbo'
current_user_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Pelbo'
settings_key='HKCU\Software\BRIMLOW\Pelbo'

# A German locale of the test's own (glibc finds it through LOCPATH): wine
# takes the user's language from it, and the installer its texts. The
# system's locales are left alone.
make_german_locale() {
    mkdir -p "$work/locale"
    localedef -i de_DE -f UTF-8 "$work/locale/de_DE.UTF-8" >/dev/null 2>&1 ||
        [ -f "$work/locale/de_DE.UTF-8/LC_CTYPE" ] || fail "no German locale (package locales)"
}
in_german() {
    LOCPATH=$work/locale LC_ALL=de_DE.UTF-8 "$@"
}

# The value of NAME under KEY, as reg prints it (in the console's code
# page of German Windows).
reg_value() {
    in_german "$wine" reg query "$1" /v "$2" 2>/dev/null | iconv -f CP850 -t UTF-8 | tr -d '\r' |
        sed -n "s/^ *$2 *REG_[A-Z_]* *//p"
}

# The Unix path of a path on the prefix's drive C.
unix_path() {
    local path=${1#C:\\}
    echo "$WINEPREFIX/drive_c/${path//\\//}"
}

# A fingerprint of every file in FOLDER: what an installer that must change
# nothing may not change.
fingerprint() {
    (cd "$1" && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum)
}

# Runs an installer silently (in German) and prints its exit code. (An
# uninstaller started so runs on as a copy of itself, and ends at once:
# run_batch runs it in place.)
run_silently() { # program [arguments...]
    local status=0
    in_german "$wine" "$@" /S || status=$?
    echo "$status"
}

# The visible windows named NAME (an anchored pattern), newest last; and
# the tests that wait_for repeats (its arguments are expanded once).
windows_named() {
    xdotool search --onlyvisible --name "$1" 2>/dev/null || true
}
window_count_at_least() { # name count
    [ "$(windows_named "$1" | wc -l)" -ge "$2" ]
}
no_window() { # name
    [ -z "$(windows_named "$1")" ]
}
listed_version_is() { # key version
    [ "$(reg_value "$1" DisplayVersion)" = "$2" ]
}

# Starts an installer or an uninstaller with its pages (in German), from
# COMMAND LINE as run_batch runs it; sets wizard (its window) and
# wizard_pid.
start_wizard() { # command-line title
    write_batch "$1"
    in_german "$wine" cmd /c 'C:\run-test.bat' >"$work/wizard.txt" 2>&1 &
    found_wizard "$2"
}
# The same for a program started as it is (without arguments): what it
# starts itself then does not hold up its end, as it does the console's.
start_wizard_program() { # program title
    in_german "$wine" "$1" >"$work/wizard.txt" 2>&1 &
    found_wizard "$2"
}
found_wizard() { # title
    wizard_pid=$!
    pids+=($wizard_pid)
    # Some pages end the title with a blank.
    wait_for window_count_at_least "^$1 *\$" 1 || fail "the window '$1' did not map"
    wizard=$(windows_named "^$1 *\$" | sed -n 1p)
    sleep 1
}
# Presses KEY in the wizard, and waits for the page to change.
wizard_key() {
    xdotool key --window "$wizard" "$1"
    sleep 1.2
}
# Waits for a message box of the wizard (a second window of its title);
# sets box.
wait_for_box() { # title
    wait_for window_count_at_least "^$1 *\$" 2 || fail "no message box '$1' came"
    box=$(windows_named "^$1 *\$" | grep -vx "$wizard" | tail -n 1)
    sleep 0.5
}
# Waits for the wizard to end; its exit code in wizard_status.
wait_for_wizard_end() {
    wizard_status=0
    wait "$wizard_pid" || wizard_status=$?
}

# Runs COMMAND LINE through a batch file, as written: wine quotes an
# argument with a blank, which /D= and _?= must not be; and an uninstaller
# that runs in place (_?=) ends when it is done, with its own exit code.
# The batch file is in the console's code page, in which German Windows
# reads it.
write_batch() { # command line
    printf '@%s\r\n@exit /b %%ERRORLEVEL%%\r\n' "$1" | iconv -f UTF-8 -t CP850 \
        >"$WINEPREFIX/drive_c/run-test.bat"
}
run_batch() { # command line
    local status=0
    write_batch "$1"
    in_german "$wine" cmd /c 'C:\run-test.bat' >/dev/null 2>&1 || status=$?
    echo "$status"
}

# The value of NAME in the version resource of a program (as strings lists
# it: the name, then its text).
version_value() { # program name
    strings -el "$1" | grep -A1 -x "$2" | sed -n 2p
}

# Upgrades, the modes and the uninstaller, from a prefix without Pelbo:
# NEW is the installer of this build, OLDER the same files as an older
# version (both under C:\, where the prefix reaches them).
test_installers() { # new older
    local new=$1 older=$2 folder dir status before settings documents

    echo "windows: the installer's resources"
    local publisher
    publisher=$(version_value "$build/bin/pelbo.exe" CompanyName)
    [ -n "$publisher" ] || fail "pelbo.exe names no publisher"
    [ "$(version_value "$(unix_path "$new")" CompanyName)" = "$publisher" ] ||
        fail "the installer's publisher is not the program's ($publisher)"
    [ "$(version_value "$(unix_path "$new")" ProductVersion)" = "$version" ] ||
        fail "the installer's version resource does not say $version"
    # Sharp at any scaling; no elevation for a user who is no administrator.
    local manifest
    manifest=$(strings "$(unix_path "$new")" | grep -F '<assembly' || true)
    grep -qF 'PerMonitorV2' <<<"$manifest" || fail "the installer's manifest is not DPI aware"
    grep -qF 'level="highestAvailable"' <<<"$manifest" ||
        fail "the installer does not run as the user who starts it"

    "$wine" reg query "$settings_key" | tr -d '\r' >"$work/settings-before.txt" ||
        fail "no settings saved before the upgrades"

    echo "windows: an older version into a folder with blanks and umlauts"
    folder='C:\Programme für Tests\Pelbo Ä'
    dir=$(unix_path "$folder")
    status=$(run_batch "$older /S /D=$folder")
    [ "$status" = 0 ] || fail "the older installer failed ($status)"
    [ -f "$dir/pelbo.exe" ] || fail "nothing installed in $folder"
    [ "$(reg_value "$all_users_key" InstallLocation)" = "$folder" ] ||
        fail "InstallLocation is $(reg_value "$all_users_key" InstallLocation)"
    [ "$(reg_value "$all_users_key" DisplayVersion)" = 0.29 ] || fail "the older version is not listed"
    # What the upgrade must replace.
    echo "an older licence" >>"$dir/LICENSE.txt"
    before=$(fingerprint "$dir")
    program_exe="$folder\\pelbo.exe"

    echo "windows: a silent upgrade while Pelbo runs"
    start_program running-silent
    status=$(run_silently "$new")
    [ "$status" != 0 ] || fail "the silent upgrade over a running Pelbo reported success"
    [ "$(fingerprint "$dir")" = "$before" ] || fail "the failed silent upgrade changed files"
    [ "$(reg_value "$all_users_key" DisplayVersion)" = 0.29 ] || fail "the failed upgrade changed the entry"

    echo "windows: an upgrade with its pages while Pelbo runs: Abbrechen"
    start_wizard_program "$new" 'Installation von Pelbo'
    wizard_key Return # welcome
    wizard_key Return # licence
    wizard_key Return # for whom
    xdotool key --window "$wizard" ctrl+c
    sleep 0.3
    [ "$(timeout 5 xclip -o -selection clipboard | tr -d '\r')" = "$folder" ] ||
        fail "the upgrade does not offer the installed version's folder"
    wizard_key Return # install
    wait_for_box 'Installation von Pelbo'
    xdotool key --window "$box" Escape
    wait_for_wizard_end
    [ "$wizard_status" != 0 ] || fail "the cancelled upgrade reported success"
    [ "$(fingerprint "$dir")" = "$before" ] || fail "the cancelled upgrade changed files"

    echo "windows: an upgrade with its pages while Pelbo runs: closed, Wiederholen"
    start_wizard_program "$new" 'Installation von Pelbo'
    wizard_key Return
    wizard_key Return
    wizard_key Return
    wizard_key Return
    wait_for_box 'Installation von Pelbo'
    # Not stop_program: it waits for every program of the prefix.
    kill "$program"
    wait "$program" 2>/dev/null || true
    wait_for no_window '^= Pelbo =$' || fail "Pelbo did not end"
    xdotool key --window "$box" Return
    wait_for listed_version_is "$all_users_key" "$version" ||
        fail "the upgrade did not finish after Wiederholen"
    sleep 1
    # The last page, its box "Pelbo starten" ticked: Pelbo starts.
    wizard_key Return
    wait_for_wizard_end
    [ "$wizard_status" = 0 ] || fail "the upgrade reported $wizard_status"
    wait_for xdotool search --name '^= Pelbo =$' || fail "\"Pelbo starten\" did not start Pelbo"
    "$wineserver" -k
    cmp -s "$dir/LICENSE.txt" "$PELBO_ROOT/LICENSE" || fail "the upgrade did not replace the files"
    [ "$(reg_value "$all_users_key" InstallLocation)" = "$folder" ] || fail "the upgrade moved the folder"
    [ -z "$(reg_value "$current_user_key" DisplayVersion)" ] || fail "the upgrade changed the mode"
    "$wine" reg query "$settings_key" | tr -d '\r' | diff "$work/settings-before.txt" - >&2 ||
        fail "the upgrade changed the user's settings"

    echo "windows: the uninstaller while Pelbo runs"
    before=$(fingerprint "$dir")
    start_program running-uninstall
    status=$(run_batch "\"$folder\\Uninstall.exe\" /S _?=$folder")
    [ "$status" != 0 ] || fail "the silent uninstaller reported success while Pelbo runs"
    [ "$(fingerprint "$dir")" = "$before" ] || fail "the failed uninstaller changed files"
    start_wizard "\"$folder\\Uninstall.exe\" _?=$folder" 'Deinstallation von Pelbo'
    wizard_key Return # uninstall
    wait_for_box 'Deinstallation von Pelbo'
    xdotool key --window "$box" Escape
    wait_for_wizard_end
    [ "$wizard_status" != 0 ] || fail "the cancelled uninstaller reported success"
    [ "$(fingerprint "$dir")" = "$before" ] || fail "the cancelled uninstaller changed files"
    [ -n "$(reg_value "$all_users_key" DisplayVersion)" ] || fail "the cancelled uninstaller removed the entry"
    stop_program
    "$wine" "$folder\\Uninstall.exe" /S
    wait_for test ! -e "$dir" || fail "the uninstaller left $(ls "$dir" | tr '\n' ' ')"
    [ -z "$(reg_value "$all_users_key" DisplayVersion)" ] || fail "the uninstaller left its entry"
    "$wine" reg query "$settings_key" | tr -d '\r' | diff "$work/settings-before.txt" - >&2 ||
        fail "the uninstaller changed the user's settings"

    echo "windows: for the current user only, an upgrade, the uninstaller"
    status=$(run_silently "$older" /CurrentUser)
    [ "$status" = 0 ] || fail "the installer for the current user failed ($status)"
    folder=$(reg_value "$current_user_key" InstallLocation)
    case "$folder" in
        'C:\users\'*'\AppData\Local\Programs\Pelbo') ;;
        *) fail "installed for the current user in '$folder'" ;;
    esac
    dir=$(unix_path "$folder")
    [ -f "$dir/pelbo.exe" ] || fail "nothing in $folder"
    [ -z "$(reg_value "$all_users_key" DisplayVersion)" ] || fail "an entry for all users"
    [ -n "$(find "$WINEPREFIX/drive_c/users" -path '*/AppData/Roaming/*Start Menu/Programs/Pelbo.lnk')" ] ||
        fail "no Start menu entry of the user's own"
    status=$(run_silently "$new")
    [ "$status" = 0 ] || fail "the upgrade for the current user failed ($status)"
    [ "$(reg_value "$current_user_key" DisplayVersion)" = "$version" ] || fail "the user's upgrade is not listed"
    [ -z "$(reg_value "$all_users_key" DisplayVersion)" ] || fail "the user's upgrade installed for all users"
    "$wine" "$folder\\Uninstall.exe" /S
    wait_for test ! -e "$dir" || fail "the user's uninstaller left $(ls "$dir" | tr '\n' ' ')"
    [ -z "$(reg_value "$current_user_key" DisplayVersion)" ] || fail "the user's uninstaller left its entry"
    [ -z "$(find "$WINEPREFIX/drive_c" -iname 'pelbo*.lnk')" ] || fail "a Start menu entry is left"

    echo "windows: the save dialog's folder"
    status=$(run_silently "$new")
    program_exe='C:\Program Files\Pelbo\pelbo.exe'
    documents=$(find "$WINEPREFIX/drive_c/users" -mindepth 2 -maxdepth 2 -name Documents -type d | grep -v /Public/ | sed -n 1p)
    [ -n "$documents" ] || fail "the prefix has no documents folder"
    mkdir -p "$(unix_path 'C:\Protokolle')"
    start_program save-dialog
    save_as() { # what to type
        click 490 466 # Speichern
        wait_for window_count_at_least '^Speichern unter$' 1 || fail "no save dialog"
        sleep 0.5
        # The name field offers the last name chosen.
        xdotool key ctrl+a
        xdotool type --delay 15 "$1"
        xdotool key Return
        wait_for no_window '^Speichern unter$' || fail "the save dialog stayed"
    }
    save_as erste
    wait_for test -f "$documents/erste.txt" || fail "the first save did not go to the documents folder"
    save_as 'C:\Protokolle\zweite'
    wait_for test -f "$(unix_path 'C:\Protokolle\zweite.txt')" || fail "the save by a full name failed"
    save_as dritte
    wait_for test -f "$(unix_path 'C:\Protokolle\dritte.txt')" || fail "the third save did not go where the second went"
    stop_program
    [ -z "$(find "$WINEPREFIX/drive_c/Program Files/Pelbo" -name '*.txt' ! -name LICENSE.txt)" ] ||
        fail "a save went to the program's folder"
    "$wine" 'C:\Program Files\Pelbo\Uninstall.exe' /S
    "$wineserver" -w
}
