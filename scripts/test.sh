#!/usr/bin/env bash
# Installs what Zelm needs, builds it and runs every test, in the default build and again under
# AddressSanitizer and UndefinedBehaviorSanitizer. ZELM_TEST_PRESETS=default skips the second.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --tests
jobs=$(nproc)
presets=(default asan)
if [ -n "${ZELM_TEST_PRESETS:-}" ]; then read -r -a presets <<<"$ZELM_TEST_PRESETS"; fi
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
status=0
tests_pid=""
# A suite spends most of its time waiting on timers, processes and the X server: each one runs while
# the next preset compiles, its output shown once it is done.
finish_tests() {
  if [ -n "$tests_pid" ]; then
    wait "$tests_pid" || status=1
    cat "$logs/tests.txt"
    tests_pid=""
  fi
}
for preset in "${presets[@]}"; do
  extra=()
  if [ "${CI:-}" = true ] && [ "$preset" = default ]; then
    # Nobody steps through a CI build: line tables keep its backtraces, and a fifth of the
    # compile time goes.
    extra=(-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG")
  fi
  # Forced on, whatever an earlier configure of the folder chose.
  if ! cmake --preset "$preset" -DZELM_WERROR=ON -DZELM_BUILD_TESTS=ON "${extra[@]}" ||
     ! cmake --build --preset "$preset" -j "$jobs"; then
    finish_tests
    exit 1
  fi
  finish_tests
  (echo "== tests: $preset" && scripts/with-test-services.sh ctest --preset "$preset") > "$logs/tests.txt" 2>&1 &
  tests_pid=$!
done
finish_tests
exit $status
