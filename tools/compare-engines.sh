#!/usr/bin/env bash
# Runs two builds of vantel-core on the same batches and compares everything a caller sees: every
# output file byte for byte, the event lines, standard error and the exit status. For changes that
# must leave the output alone (a refactoring, a faster path):
#
#   bash tools/compare-engines.sh OLD_BINARY NEW_BINARY [WORK_DIR]
#
# The batches: the bundled examples with their request, and every image under tests/fixtures to
# each of the three formats, plain, fitted into 64 x 64 and into 300 x 300, and resized to exactly
# 123 x 77 with a watermark and a rename rule; and a panorama and a photo, fitted and resized with
# a watermark (see below). Each batch runs in a folder of its own, which
# shows in the event lines; the two builds get the same folder names. One worker thread, so that
# inputs that share a stem leave the same output file (the last one). Prints one line per batch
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
    VANTEL_THREADS=1 "$binary" process --output "$work/$side/out/$name" <<<"$request" \
      >"$work/$side/$name.events" 2>"$work/$side/$name.stderr" || status=$?
    echo "$status" >"$work/$side/$name.status"
    # Lines of progress arrive in the order files finish, and their count follows that order:
    # compare them as a set, without the count.
    sed -e "s|$work/$side/|WORK/|g" -e '/"type":"progress"/s/"current":[0-9]*/"current":N/' \
      "$work/$side/$name.events" | sort >"$work/$side/$name.events.sorted"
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

# Two large pictures, made once per work folder: a 100000 x 1000 panorama (wider than the
# resampler's bands) and a 4000 x 3000 photo, noise over gradients so that every sample counts.
big="$work/big"
if [[ ! -f $big/panorama.png ]]; then
  mkdir -p "$big"
  /usr/bin/python3 - "$big" <<'PY'
import sys
from PIL import Image
out = sys.argv[1]
for name, size in (("panorama.png", (100000, 1000)), ("photo.jpg", (4000, 3000))):
    ramp = Image.linear_gradient("L").resize(size)
    bands = (Image.effect_noise(size, 40), ramp, ramp.transpose(Image.Transpose.ROTATE_180))
    picture = Image.merge("RGB", bands)
    if name.endswith(".png"):
        picture.save(f"{out}/{name}", compress_level=1)
    else:
        picture.save(f"{out}/{name}", quality=92)
PY
fi
large_json="[\"$big/panorama.png\",\"$big/photo.jpg\"]"

run_both examples "$(cat examples/request.json)"
for format in jpg webp; do
  run_both "large-fit1920-$format" "{\"files\":$large_json,\"options\":{\"quality\":85,\"format\":\"$format\",\"resize\":{\"width\":1920,\"height\":1920,\"keepAspect\":true}}}"
  run_both "large-exact-marked-$format" "{\"files\":$large_json,\"options\":{\"quality\":85,\"format\":\"$format\",\"resize\":{\"width\":16000,\"height\":700,\"keepAspect\":false},\"watermark\":{\"type\":\"image\",\"value\":\"$big/photo.jpg\",\"opacity\":0.5,\"position\":\"bottom-left\"}}}"
done
for format in jpg png webp; do
  run_both "plain-$format" "{\"files\":$files_json,\"options\":{\"quality\":80,\"format\":\"$format\"}}"
  run_both "fit64-$format" "{\"files\":$files_json,\"options\":{\"quality\":80,\"format\":\"$format\",\"resize\":{\"width\":64,\"height\":64,\"keepAspect\":true}}}"
  run_both "fit300-$format" "{\"files\":$files_json,\"options\":{\"quality\":80,\"format\":\"$format\",\"resize\":{\"width\":300,\"height\":300,\"keepAspect\":true}}}"
  run_both "exact-marked-$format" "{\"files\":$files_json,\"options\":{\"quality\":90,\"format\":\"$format\",\"resize\":{\"width\":123,\"height\":77,\"keepAspect\":false},\"watermark\":{\"type\":\"image\",\"value\":\"examples/badge.png\",\"opacity\":0.6,\"position\":\"top-right\"},\"rename\":{\"prefix\":\"n\",\"start\":7}}}"
done
echo "all batches the same"
