# The whole project and its tests again, built with AddressSanitizer and
# UndefinedBehaviorSanitizer, leak detection on. Any report fails the step:
# a use after free, an overflow, undefined behaviour, or a line's TData that
# is never freed (a leak) or freed twice.
set -euo pipefail
. "$(dirname "$0")/../lib.sh"
PELBO_BUILD=$PELBO_ROOT/build-asan

# -O1 with line tables keeps the build quick on two cores and the stack
# traces readable; the benchmarks are not run here, so they are not built.
pelbo_build -DPELBO_SANITIZE=ON -DPELBO_BENCH=OFF -DPELBO_FATAL_WARNINGS=ON \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG"

# Leaks that are not ours, each in a library we link but do not build.
supp=$PELBO_BUILD/lsan.supp
cat >"$supp" <<'EOF'
# glibc's resolver keeps a name server address (28 bytes) in each thread's
# resolver state and frees it only when that thread exits. Qt looks host
# names up on pooled threads that stay parked for 30 s, so one that queried
# DNS (the hostile case of a name that does not resolve) may still be alive
# when the leak check runs at exit.
leak:__res_context_send
EOF

cd "$PELBO_BUILD"
# halt_on_error with exitcode makes the first report end the test program
# with a failure that ctest sees; detect_leaks runs LeakSanitizer at exit.
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=0:exitcode=23:detect_leaks=1:detect_stack_use_after_return=1:strict_init_order=1:check_initialization_order=1:print_summary=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:exitcode=24"
export LSAN_OPTIONS="suppressions=$supp:print_suppressions=0"
ctest --output-on-failure --parallel "$PELBO_JOBS" --timeout 600
