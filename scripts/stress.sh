#!/usr/bin/env bash
# Runs test cases again and again in fresh processes beside a full CPU load on the same cores, under
# the test services: what a test that holds on a quiet machine but races on a busy one needs.
#   scripts/stress.sh [-n runs] [-c cores] build/asan/tests/platform/zelm_platform_tests --gtest_filter='Foo.*'
# Keeps each failing run's output, prints where, and ends with the count; the exit code is 1 when any
# run failed.
set -euo pipefail
runs=50
cores=2,3
while getopts n:c: opt; do
  case $opt in
    n) runs=$OPTARG ;;
    c) cores=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -ge 1 ] || { echo "usage: $0 [-n runs] [-c cores] test-executable [arguments]" >&2; exit 2; }
root=$(cd "$(dirname "$0")/.." && pwd)
executable=$(realpath "$1")
shift
# The build folder is the nearest one above the executable that holds a CMake cache.
build=$(dirname "$executable")
while [ "$build" != / ] && [ ! -f "$build/CMakeCache.txt" ]; do build=$(dirname "$build"); done
[ -f "$build/CMakeCache.txt" ] || { echo "error: $executable is not in a build folder" >&2; exit 2; }

export QT_QPA_PLATFORM=offscreen ZELM_TEST_SOURCE_DIR="$root/tests" ZELM_BINARY_DIR="$build"
export STRESS_RUNS=$runs STRESS_CORES=$cores
stress-ng --cpu "$(taskset -c "$cores" nproc)" --taskset "$cores" --quiet &
load=$!
trap 'kill "$load" 2>/dev/null; wait "$load" 2>/dev/null || true' EXIT

# One set of services for every run, so a run's time is the test's own.
exec_status=0
taskset -c "$cores" "$root/scripts/with-test-services.sh" bash -c '
  failed=0
  logs=$(mktemp -d /tmp/zelm-stress-XXXXXX)
  for run in $(seq "$STRESS_RUNS"); do
    if ! "$@" >"$logs/run-$run.log" 2>&1; then
      failed=$((failed + 1))
      echo "== run $run failed: $logs/run-$run.log"
      grep -E -A6 "Failure$|ERROR: |runtime error:" "$logs/run-$run.log" | head -40
    else
      rm "$logs/run-$run.log"
    fi
  done
  echo "$failed of $STRESS_RUNS runs failed"
  [ "$failed" -eq 0 ] && rmdir "$logs"
  [ "$failed" -eq 0 ]
' stress "$executable" "$@" || exec_status=$?
exit "$exec_status"
