#!/usr/bin/env bash
# Builds the engine and converts the bundled sample images with the sample request: a resize into
# 200 x 200, a watermark in the bottom-right corner and the rename rule holiday_001, ... The event
# lines appear on standard output; the converted files are left in out/examples.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release --target vantel-core >/dev/null

rm -rf out/examples
build/release/vantel-core process --output out/examples < examples/request.json
echo "converted files: $(pwd)/out/examples" >&2
