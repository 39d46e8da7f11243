#!/usr/bin/env bash
# The whole test suite on a fresh Debian machine: installs the dependencies, then builds and runs
# every test twice, once in a release build and once under AddressSanitizer and
# UndefinedBehaviorSanitizer. Both builds treat compiler warnings as errors, here and in CI alike,
# so that a warning fails the run where it is made.
#
# It prints one line per stage and, for each build, the test runner's closing summary line (CI
# reads it). The full output of every stage goes to a log file under build/; a stage that fails
# shows its log (without the lines of passing tests) and stops the run. The last lines name the logs.
# CMAKE_BUILD_PARALLEL_LEVEL and CTEST_PARALLEL_LEVEL limit the parallel jobs on a shared machine.
set -euo pipefail
cd "$(dirname "$0")/.."

STAGE_LOGS=()

# run_stage NAME LOG COMMAND...: runs COMMAND with all its output in LOG and prints one line for
# it. When COMMAND fails, prints the log, leaving out ctest's start lines and lines of passing
# tests so that the failures and their output stand out, then the log's path, and exits with
# COMMAND's status.
run_stage() {
  local name=$1 log=$2
  shift 2
  mkdir -p "$(dirname "$log")"
  STAGE_LOGS+=("$log")
  printf '%-20s ' "$name"
  local started=$SECONDS status=0
  "$@" >"$log" 2>&1 </dev/null || status=$?
  if ((status == 0)); then
    echo "ok ($((SECONDS - started)) s)"
    return 0
  fi
  echo "FAILED (exit status $status after $((SECONDS - started)) s)"
  grep -Ev '^ +Start +[0-9]+: |^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* +Passed +[0-9.]+ sec$' "$log" || true
  echo "full log: $log"
  exit "$status"
}

# run_suite NAME DIR CMAKE_ARGS...: configures, builds and tests one build in DIR, then prints
# ctest's summary line ("100% tests passed, 0 tests failed out of N").
run_suite() {
  local name=$1 dir=$2
  shift 2
  run_stage "$name: configure" "$dir/logs/configure.log" \
    cmake -S . -B "$dir" -G Ninja -DCMAKE_COMPILE_WARNING_AS_ERROR=ON "$@"
  run_stage "$name: build" "$dir/logs/build.log" cmake --build "$dir"
  run_stage "$name: test" "$dir/logs/test.log" ctest --test-dir "$dir" --output-on-failure -j"${CTEST_PARALLEL_LEVEL:-$(nproc)}"
  grep -E '^[0-9]+% tests passed' "$dir/logs/test.log"
}

# Each stage is one run_stage or run_suite line; the listing of the logs comes last.
run_stage packages build/logs/packages.log bash tools/install-deps.sh
run_suite release build/release -DCMAKE_BUILD_TYPE=Release
run_suite sanitize build/sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTEL_SANITIZE=ON -DVANTEL_BENCHMARKS=OFF
# Every fuzz target runs for 10 seconds from its committed seeds under AddressSanitizer and
# UndefinedBehaviorSanitizer, with a fixed random seed, so that an input that once crashed and now
# sits among the seeds fails here. The per-target logs go to build/fuzz/logs/.
run_stage fuzz build/fuzz/logs/fuzz.log env FUZZ_SEED=1 bash tools/fuzz.sh 10

echo "full logs:"
printf '  %s\n' "${STAGE_LOGS[@]}"
