# Shared by the set-up scripts: package installation and the build folder.
# Sourced, not run.

PELBO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
PELBO_BUILD=${PELBO_BUILD:-$PELBO_ROOT/build}
PELBO_JOBS=${PELBO_JOBS:-$(nproc 2>/dev/null || echo 2)}

# What every build needs (and Qt's German texts, which the program loads
# and its tests check); the test steps add their own.
PELBO_BASE_PACKAGES="cmake g++ make pkgconf qt6-base-dev qt6-base-dev-tools qt6-base-private-dev libgl-dev libbenchmark-dev fonts-dejavu-core fontconfig qt6-translations-l10n"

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
