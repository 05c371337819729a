#!/usr/bin/env bash
# Installs what Zelm needs, builds it and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --tests
cmake --preset default -DZELM_BUILD_TESTS=OFF -DZELM_BUILD_BENCHMARKS=OFF
cmake --build --preset default --target zelm zelm-defaults
exec build/default/src/app/zelm "$@"
