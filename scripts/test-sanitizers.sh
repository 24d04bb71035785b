#!/usr/bin/env bash
# Builds the debug preset (AddressSanitizer and UndefinedBehaviorSanitizer) and runs the whole
# test suite under it, the PostgreSQL tests against ORV_TEST_PG_URI when it is set (test.sh
# and .ci/run set it). Any sanitizer report fails the test that made it: UBSan stops at the
# first finding, ASan aborts.
#
#   bash scripts/test-sanitizers.sh [CTEST_ARGS...]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

jobs="$(nproc)"
cmake --preset debug >/dev/null
cmake --build --preset debug -j "$jobs"

# Leak checking stays off: Qt, gRPC and libpq keep process-lifetime allocations that LSan
# counts as leaks at exit; every other ASan check is on.
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
ctest --preset debug -j "$jobs" --timeout 900 "$@"
