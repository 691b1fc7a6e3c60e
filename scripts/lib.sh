# Shared by the set-up scripts: package installation and the build folder.
# Sourced, not run.

PELBO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
PELBO_BUILD=${PELBO_BUILD:-$PELBO_ROOT/build}
# The Windows cross build (scripts/windows.sh).
PELBO_WINDOWS_BUILD=${PELBO_WINDOWS_BUILD:-$PELBO_ROOT/build-windows}
PELBO_JOBS=${PELBO_JOBS:-$(nproc 2>/dev/null || echo 2)}

# What every build needs (and Qt's German texts, which the program loads
# and its tests check, and Liberation Sans, the layout's face as an OpenType
# font, which the start reads faster than the Type 1 fallback); the test
# steps add their own.
PELBO_BASE_PACKAGES="cmake g++ make pkgconf qt6-base-dev qt6-base-dev-tools qt6-base-private-dev libgl-dev libbenchmark-dev fonts-dejavu-core fonts-liberation2 fontconfig qt6-translations-l10n"

pelbo_as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    elif command -v sudo >/dev/null 2>&1; then
        sudo "$@"
    else
        echo "pelbo: '$*' needs root, and sudo is not installed" >&2
        return 1
    fi
}

_pelbo_apt_updated=""

# Installs the named Debian packages that are not installed yet.
pelbo_ensure_packages() {
    local missing=() pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "pelbo: installing ${missing[*]}"
    if [ -z "$_pelbo_apt_updated" ]; then
        pelbo_as_root apt-get update -qq || return 1
        _pelbo_apt_updated=1
    fi
    pelbo_as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Configures the project in $PELBO_BUILD (extra cmake arguments may follow).
pelbo_configure() {
    cmake -S "$PELBO_ROOT" -B "$PELBO_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
}

# Configures and builds the whole project in $PELBO_BUILD (extra cmake
# arguments may follow).
pelbo_build() {
    pelbo_configure "$@" && cmake --build "$PELBO_BUILD" --parallel "$PELBO_JOBS"
}

# The C++ sources of the tree, one path a line: in a git checkout the .cpp
# and .h files git tracks or would track (so no build folder), elsewhere
# every .cpp and .h below the root outside the build folders.
pelbo_cxx_sources() {
    if git -C "$PELBO_ROOT" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        # sort -u: a file with a merge conflict is listed once per side.
        git -C "$PELBO_ROOT" ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' |
            LC_ALL=C sort -u | while read -r file; do
                # A file deleted but not yet committed is still in the index.
                [ -f "$PELBO_ROOT/$file" ] && echo "$PELBO_ROOT/$file"
            done
    else
        find "$PELBO_ROOT" \( -path "$PELBO_ROOT/build*" -o -path "$PELBO_ROOT/.*" \) -prune -o \
            -type f \( -name '*.cpp' -o -name '*.h' \) -print | LC_ALL=C sort
    fi
}

# clang-format of Debian 12; other versions format some constructs otherwise.
PELBO_CLANG_FORMAT=clang-format-14

# The folder NAME of the shared test material beside the checkout
# (../shared/NAME) that holds FILE; a clone of a local checkout finds it
# beside the one it was cloned from. Prints the folder, or fails.
pelbo_shared_folder() {
    local name=$1 file=$2 origin candidate
    local candidates=("$PELBO_ROOT/../shared/$name")
    origin=$(git -C "$PELBO_ROOT" remote get-url origin 2>/dev/null || true)
    if [ -n "$origin" ] && [ -d "$origin" ]; then
        candidates+=("$origin/../shared/$name")
    fi
    for candidate in "${candidates[@]}"; do
        if [ -f "$candidate/$file" ]; then
            (cd "$candidate" && pwd)
            return 0
        fi
    done
    return 1
}

# The real chat server of ../shared/pvpgn (PELBO_PVPGN=<folder> elsewhere),
# built into $PELBO_BUILD/pvpgn once and kept there, its state made anew,
# started on ADDRESS:6112; pelbo_stop_real_server stops it by its pid. Fails
# where it cannot start; prints nothing and fails with 2 where the server's
# source is missing.
PELBO_SERVER_PID=""
PELBO_PVPGN_SOURCE=""
pelbo_start_real_server() {
    local address=$1 dir=$PELBO_BUILD/pvpgn start
    PELBO_PVPGN_SOURCE=${PELBO_PVPGN:-}
    if [ -z "$PELBO_PVPGN_SOURCE" ]; then
        PELBO_PVPGN_SOURCE=$(pelbo_shared_folder pvpgn server.sh) || return 2
    fi
    [ -f "$PELBO_PVPGN_SOURCE/server.sh" ] || return 2
    rm -rf "$dir/inst/var/pvpgn/users" "$dir/inst/var/pvpgn/bnetd.log"
    # Another server on that address would answer in place of ours.
    if (exec 3<>"/dev/tcp/$address/6112") 2>/dev/null; then
        echo "real server: $address:6112 is already in use" >&2
        return 1
    fi
    start=$(date +%s)
    _pelbo_run_real_server "$dir" "$address" || return 1
    # One more account, named like a message code ("2010"), with the others'
    # password, made as the server's script makes theirs. The server reads
    # its accounts at its start: a first run, which builds the tool that
    # makes the password's hash, starts it once more.
    if ! [ -f "$dir/inst/var/pvpgn/users/2010" ]; then
        pelbo_stop_real_server
        _pelbo_add_real_server_accounts "$dir" || return 1
        _pelbo_run_real_server "$dir" "$address" || return 1
    fi
    echo "real server: pid $PELBO_SERVER_PID on $address:6112, ready after $(($(date +%s) - start)) s"
}

_pelbo_run_real_server() {
    local dir=$1 address=$2
    # Made before the start where the hash tool is built already.
    if [ -x "$dir/inst/bin/bnpass" ]; then
        _pelbo_add_real_server_accounts "$dir" || return 1
    fi
    PELBO_SERVER_PID=$(bash "$PELBO_PVPGN_SOURCE/server.sh" start "$dir" "$address" | tail -n 1)
    case "$PELBO_SERVER_PID" in
        '' | *[!0-9]*)
            echo "real server: did not start (pid '$PELBO_SERVER_PID')" >&2
            PELBO_SERVER_PID=""
            return 1
            ;;
    esac
}

# The accounts that the tests add to the server's own: "2010", and a pair
# aliceN and bobN for each row of the real-server test that runs in a
# process of its own (N = 1 to 4).
_pelbo_add_real_server_accounts() {
    local dir=$1 n
    _pelbo_add_real_server_account "$dir" 2010 10 || return 1
    for n in 1 2 3 4; do
        _pelbo_add_real_server_account "$dir" "alice$n" $((10 + 2 * n - 1)) || return 1
        _pelbo_add_real_server_account "$dir" "bob$n" $((10 + 2 * n)) || return 1
    done
}

# The account NAME with the user id UID and the password "secret".
_pelbo_add_real_server_account() {
    local dir=$1 name=$2 uid=$3 users=$1/inst/var/pvpgn/users hash
    mkdir -p "$users"
    [ -f "$users/$name" ] && return 0
    hash=$(echo secret | "$dir/inst/bin/bnpass" | sed -n 's/.*"BNET\\\\acct\\\\passhash1"="\([0-9a-f]*\)".*/\1/p')
    [ -n "$hash" ] || { echo "real server: no password hash for $name" >&2; return 1; }
    printf '"BNET\\\\acct\\\\username"="%s"\n"BNET\\\\acct\\\\userid"="%s"\n"BNET\\\\acct\\\\passhash1"="%s"\n"BNET\\\\auth\\\\botlogin"="true"\n' \
        "$name" "$uid" "$hash" >"$users/$name"
}

pelbo_stop_real_server() {
    local pid=$PELBO_SERVER_PID
    if [ -n "$pid" ]; then
        kill "$pid" 2>/dev/null || true
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$pid" 2>/dev/null || true
    fi
    PELBO_SERVER_PID=""
    if [ -n "$PELBO_PVPGN_SOURCE" ]; then
        bash "$PELBO_PVPGN_SOURCE/server.sh" stop "$PELBO_BUILD/pvpgn" >/dev/null 2>&1 || true
    fi
}

# The wine launcher for 64-bit programs; Debian keeps it outside PATH.
pelbo_wine() {
    local candidate
    for candidate in "$(command -v wine64 || true)" /usr/lib/wine/wine64 \
        "$(dpkg -L wine64 2>/dev/null | grep -m1 '/wine64$' || true)"; do
        if [ -n "$candidate" ] && [ -x "$candidate" ]; then
            echo "$candidate"
            return 0
        fi
    done
    echo "pelbo: no wine64 launcher found" >&2
    return 1
}
