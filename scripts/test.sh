#!/usr/bin/env bash
# Installs what Zelm needs, builds it and runs every test: all of them in the default build, and
# the dictation road (engine, push-to-talk, panel) again under AddressSanitizer.
#   ZELM_TEST_PRESETS="default"   skips the sanitizer build
#   ZELM_ASAN_TESTS=all           runs every test executable under the sanitizers too
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --tests
jobs=$(nproc)
presets=(default asan)
if [ -n "${ZELM_TEST_PRESETS:-}" ]; then read -r -a presets <<<"$ZELM_TEST_PRESETS"; fi
asan_tests=${ZELM_ASAN_TESTS:-zelm_dictation_tests zelm_desktop_tests}
for preset in "${presets[@]}"; do
  cmake --preset "$preset" -DZELM_WERROR=ON
  if [ "$preset" = asan ] && [ "$asan_tests" != all ]; then
    # shellcheck disable=SC2086 # a list of targets
    cmake --build --preset "$preset" -j "$jobs" --target $asan_tests
  else
    cmake --build --preset "$preset" -j "$jobs"
  fi
done
status=0
for preset in "${presets[@]}"; do
  echo "== tests: $preset"
  filter=()
  if [ "$preset" = asan ] && [ "$asan_tests" != all ]; then
    filter=(-R "^(${asan_tests// /|})\$")
  fi
  scripts/with-test-services.sh ctest --preset "$preset" "${filter[@]}" || status=1
done
exit $status
