#!/usr/bin/env bash
# The whole test suite on a fresh Debian machine: installs the dependencies, then builds and runs
# every test twice, once in a release build and once under AddressSanitizer and
# UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh

run_suite() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir"
  ctest --test-dir "$dir" --output-on-failure -j"$(nproc)"
}

run_suite build/release -DCMAKE_BUILD_TYPE=Release
run_suite build/sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTEL_SANITIZE=ON -DVANTEL_BENCHMARKS=OFF

# ---- Fuzzing, briefly ---------------------------------------------------------------------------
# Every fuzz target runs for 10 seconds from its committed seeds under AddressSanitizer and
# UndefinedBehaviorSanitizer, with a fixed random seed, so that an input that once crashed and now
# sits among the seeds fails here. One line per target; the full logs go to build/fuzz/logs/.
FUZZ_SEED=1 bash tools/fuzz.sh 10
