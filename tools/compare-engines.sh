#!/usr/bin/env bash
# Runs two builds of vantel-core on the same batches and compares everything a caller sees: every
# output file byte for byte, the event lines, standard error and the exit status. For changes that
# must leave the output alone (a refactoring, a faster path):
#
#   bash tools/compare-engines.sh OLD_BINARY NEW_BINARY [WORK_DIR]
#
# The batches: the bundled examples with their request, and every image under tests/fixtures to
# each of the three formats, plain, fitted into 64 x 64 and into 300 x 300, and resized to exactly
# 123 x 77 with a watermark and a rename rule. Each batch runs in a folder of its own, which
# shows in the event lines; the two builds get the same folder names. Prints one line per batch
# and exits non-zero on the first difference.
set -euo pipefail
cd "$(dirname "$0")/.."

old=$(realpath "$1")
new=$(realpath "$2")
work=${3:-$(mktemp -d)}
mkdir -p "$work"

fixtures=$(find tests/fixtures -type f ! -name '*.py' ! -name '*.pam' ! -path '*/bombs/*' | sort)
files_json=$(printf '%s\n' $fixtures | python3 -c 'import json,sys; print(json.dumps([l.strip() for l in sys.stdin if l.strip()]))')

# run_both NAME REQUEST: runs both builds on REQUEST with the output folder out/NAME, from the
# repository root, and compares what they left.
run_both() {
  local name=$1 request=$2 side
  for side in old new; do
    rm -rf "$work/$side/out/$name"
    mkdir -p "$work/$side/out"
    local binary=$old
    [[ $side == new ]] && binary=$new
    local status=0
    VANTEL_THREADS=4 "$binary" process --output "$work/$side/out/$name" <<<"$request" \
      >"$work/$side/$name.events" 2>"$work/$side/$name.stderr" || status=$?
    echo "$status" >"$work/$side/$name.status"
    # Lines of progress arrive in the order files finish; compare them as a set.
    sed "s|$work/$side/|WORK/|g" "$work/$side/$name.events" | sort >"$work/$side/$name.events.sorted"
  done
  for part in events.sorted stderr status; do
    if ! cmp -s "$work/old/$name.$part" "$work/new/$name.$part"; then
      echo "$name: $part differs"; diff "$work/old/$name.$part" "$work/new/$name.$part" | head -20; exit 1
    fi
  done
  if ! diff -r "$work/old/out/$name" "$work/new/out/$name" >/dev/null; then
    echo "$name: output files differ"; diff -rq "$work/old/out/$name" "$work/new/out/$name" | head -20; exit 1
  fi
  echo "$name: same ($(find "$work/new/out/$name" -type f | wc -l) files, $(wc -l <"$work/new/$name.events") event lines, exit $(cat "$work/new/$name.status"))"
}

run_both examples "$(cat examples/request.json)"
for format in jpg png webp; do
  run_both "plain-$format" "{\"files\":$files_json,\"options\":{\"quality\":80,\"format\":\"$format\"}}"
  run_both "fit64-$format" "{\"files\":$files_json,\"options\":{\"quality\":80,\"format\":\"$format\",\"resize\":{\"width\":64,\"height\":64,\"keepAspect\":true}}}"
  run_both "fit300-$format" "{\"files\":$files_json,\"options\":{\"quality\":80,\"format\":\"$format\",\"resize\":{\"width\":300,\"height\":300,\"keepAspect\":true}}}"
  run_both "exact-marked-$format" "{\"files\":$files_json,\"options\":{\"quality\":90,\"format\":\"$format\",\"resize\":{\"width\":123,\"height\":77,\"keepAspect\":false},\"watermark\":{\"type\":\"image\",\"value\":\"examples/badge.png\",\"opacity\":0.6,\"position\":\"top-right\"},\"rename\":{\"prefix\":\"n\",\"start\":7}}}"
done
echo "all batches the same"
