#!/usr/bin/env bash
# Installs what Zelm needs, builds it and runs every test, in the default build and again under
# AddressSanitizer and UndefinedBehaviorSanitizer. ZELM_TEST_PRESETS=default skips the second.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --tests
jobs=$(nproc)
presets=(default asan)
if [ -n "${ZELM_TEST_PRESETS:-}" ]; then read -r -a presets <<<"$ZELM_TEST_PRESETS"; fi
for preset in "${presets[@]}"; do
  extra=()
  if [ "${CI:-}" = true ] && [ "$preset" = default ]; then
    # Nobody steps through a CI build: line tables keep its backtraces, and a fifth of the
    # compile time goes.
    extra=(-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG")
  fi
  # Forced on, whatever an earlier configure of the folder chose.
  cmake --preset "$preset" -DZELM_WERROR=ON -DZELM_BUILD_TESTS=ON "${extra[@]}"
  cmake --build --preset "$preset" -j "$jobs"
done
status=0
for preset in "${presets[@]}"; do
  echo "== tests: $preset"
  scripts/with-test-services.sh ctest --preset "$preset" || status=1
done
exit $status
