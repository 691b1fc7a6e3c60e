# Fuzzes the decoders of server and settings input for a bounded time each:
# libFuzzer with AddressSanitizer and UBSan, built by clang from
# tests/fuzz/ on its own, starting from the corpus kept there. A crash, a
# sanitizer report, a failed check or a hang fails the step; the input that
# caused it is left in build-fuzz/artifacts/.
set -euo pipefail
. "$(dirname "$0")/../lib.sh"
pelbo_ensure_packages clang-14 libclang-rt-14-dev llvm-14

fuzz_src=$PELBO_ROOT/tests/fuzz
fuzz_build=$PELBO_ROOT/build-fuzz
# Seconds per target; the sum over all targets stays within a few minutes.
seconds=${PELBO_FUZZ_SECONDS:-40}

cmake -S "$fuzz_src" -B "$fuzz_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++-14 -DPELBO_FATAL_WARNINGS=ON >/dev/null
cmake --build "$fuzz_build" --parallel "$PELBO_JOBS"

export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:symbolize=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export ASAN_SYMBOLIZER_PATH=${ASAN_SYMBOLIZER_PATH:-$(command -v llvm-symbolizer-14 || command -v llvm-symbolizer || true)}
mkdir -p "$fuzz_build/artifacts"

status=0
for corpus in "$fuzz_src"/corpus/*/; do
    target=$(basename "$corpus")
    program=$fuzz_build/$target
    if [ ! -x "$program" ]; then
        echo "fuzz: no program for corpus $target" >&2
        status=1
        continue
    fi
    # New inputs go to a scratch folder first, so the kept corpus changes
    # only by hand.
    scratch=$fuzz_build/work/$target
    rm -rf "$scratch"
    mkdir -p "$scratch"
    # The framer's inputs are cut into many reads each; shorter
    # inputs keep it fast enough to try many of them.
    case $target in
    fuzz_line_framer) max_len=8192 ;;
    *) max_len=65536 ;;
    esac
    echo "fuzz: $target for $seconds s"
    if ! "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -max_len="$max_len" -print_final_stats=1 \
        -artifact_prefix="$fuzz_build/artifacts/$target-" \
        "$scratch" "$corpus" >"$fuzz_build/$target.log" 2>&1; then
        tail -n 60 "$fuzz_build/$target.log"
        echo "fuzz: $target FAILED (log: $fuzz_build/$target.log)" >&2
        status=1
    else
        grep -E '^stat::(number_of_executed_units|new_units_added)' "$fuzz_build/$target.log" || true
    fi
done
exit $status
