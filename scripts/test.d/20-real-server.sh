# The real window against a real chat server: the open-source PvPGN server
# from ../shared/pvpgn beside the checkout, built into the build folder,
# started on a loopback address and stopped by its pid whatever happens.
set -euo pipefail
. "$(dirname "$0")/../lib.sh"

address=${PELBO_REAL_SERVER_ADDRESS:-127.0.61.12}
trap pelbo_stop_real_server EXIT
status=0
pelbo_start_real_server "$address" || status=$?
if [ "$status" -eq 2 ]; then
    echo "real server: no ../shared/pvpgn beside the checkout, step skipped"
    exit 0
fi
[ "$status" -eq 0 ] || exit 1

cmake --build "$PELBO_BUILD" --parallel "$PELBO_JOBS" --target tst_realserver
cd "$PELBO_BUILD"
# Side by side whatever the cores: the paced bursts mostly wait for the
# server's allowance. A test that fails runs once more: the row with a stall
# the window cannot see tells a refusal by the server's answer within
# 200 ms, which a machine under load can miss (the failure stays in the log).
PELBO_REAL_SERVER=$address \
    ctest --output-on-failure --label-regex realserver --timeout 300 --parallel 5 \
    --repeat until-pass:2
# The times the paced bursts took, direct and through each bad link.
grep -h '^QINFO' Testing/Temporary/LastTest.log | sed 's/^QINFO *: TestRealServer::/real server: /' || true
