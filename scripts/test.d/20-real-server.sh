# The real window against a real chat server: the open-source PvPGN server
# from ../shared/pvpgn beside the checkout, built into the build folder,
# started on a loopback address and stopped by its pid whatever happens.
set -euo pipefail
. "$(dirname "$0")/../lib.sh"

# The server's source lies beside the checkout; a clone of a local checkout
# finds it beside the one it was cloned from.
pvpgn=${PELBO_PVPGN:-}
if [ -z "$pvpgn" ]; then
    candidates=("$PELBO_ROOT/../shared/pvpgn")
    origin=$(git -C "$PELBO_ROOT" remote get-url origin 2>/dev/null || true)
    if [ -n "$origin" ] && [ -d "$origin" ]; then
        candidates+=("$origin/../shared/pvpgn")
    fi
    for candidate in "${candidates[@]}"; do
        if [ -f "$candidate/server.sh" ]; then
            pvpgn=$(cd "$candidate" && pwd)
            break
        fi
    done
fi
if [ -z "$pvpgn" ] || [ ! -f "$pvpgn/server.sh" ]; then
    echo "real server: no ../shared/pvpgn beside the checkout, step skipped"
    exit 0
fi

address=${PELBO_REAL_SERVER_ADDRESS:-127.0.61.12}
# The build of the server is kept between runs; its state is made anew.
dir=$PELBO_BUILD/pvpgn
rm -rf "$dir/inst/var/pvpgn/users" "$dir/inst/var/pvpgn/bnetd.log"

pid=""
stop_server() {
    if [ -n "$pid" ]; then
        kill "$pid" 2>/dev/null || true
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$pid" 2>/dev/null || true
    fi
    bash "$pvpgn/server.sh" stop "$dir" >/dev/null 2>&1 || true
}
trap stop_server EXIT

# Another server on that address would answer in place of ours.
if (exec 3<>"/dev/tcp/$address/6112") 2>/dev/null; then
    echo "real server: $address:6112 is already in use" >&2
    exit 1
fi
start=$(date +%s)
pid=$(bash "$pvpgn/server.sh" start "$dir" "$address" | tail -n 1)
case "$pid" in
    '' | *[!0-9]*) echo "real server: did not start (pid '$pid')" >&2; exit 1 ;;
esac
echo "real server: pid $pid on $address:6112, ready after $(($(date +%s) - start)) s"

cmake --build "$PELBO_BUILD" --parallel "$PELBO_JOBS" --target tst_realserver
cd "$PELBO_BUILD"
PELBO_REAL_SERVER=$address \
    ctest --output-on-failure --label-regex realserver --timeout 300
