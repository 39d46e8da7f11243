#!/usr/bin/env bash
# Builds the engine and converts the bundled sample images with the sample request: a resize into
# 200 x 200, a watermark in the bottom-right corner and the rename rule holiday_001, ... It prints
# one line per stage, then the engine's event lines, then where the converted files and the
# program are. Only the event lines go to standard output; everything else goes to standard error.
# The output of apt-get and CMake goes to log files under build/ and is shown only when its stage
# fails.
set -euo pipefail
cd "$(dirname "$0")/.."

# run_stage NAME LOG COMMAND...: runs COMMAND with all its output in LOG and prints one line for
# it; when COMMAND fails, prints the log and its path and exits with COMMAND's status.
run_stage() {
  local name=$1 log=$2
  shift 2
  mkdir -p "$(dirname "$log")"
  printf '%-10s ' "$name" >&2
  local started=$SECONDS status=0
  "$@" >"$log" 2>&1 </dev/null || status=$?
  if ((status == 0)); then
    echo "ok ($((SECONDS - started)) s)" >&2
    return 0
  fi
  {
    echo "FAILED (exit status $status after $((SECONDS - started)) s)"
    cat "$log"
    echo "full log: $log"
  } >&2
  exit "$status"
}

run_stage packages build/logs/packages.log bash tools/install-deps.sh
# The same settings as the test command's release build, so that the two share build/release.
run_stage configure build/release/logs/configure.log \
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
run_stage build build/release/logs/build-examples.log cmake --build build/release --target vantel-core

printf '%-10s %s\n' convert "build/release/vantel-core process --output out/examples < examples/request.json" >&2
rm -rf out/examples
status=0
build/release/vantel-core process --output out/examples <examples/request.json || status=$?
{
  echo "converted files: $(pwd)/out/examples"
  echo "program: $(pwd)/build/release/vantel-core (to install it: cmake --install build/release --prefix PREFIX)"
} >&2
exit "$status"
