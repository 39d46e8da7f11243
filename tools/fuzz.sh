#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/) with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer, then fuzzes each target for the given number of seconds, starting
# from its seeds in fuzz/corpus/<target>/ plus what earlier runs found (build/fuzz/work/<target>/).
#
#   tools/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]      default: 60 seconds, every target
#
# Prints one line per target and a closing count; the full output of each run goes to
# build/fuzz/logs/<target>.log, and the input behind a failure to build/fuzz/artifacts/<target>/.
# Exits non-zero when any target crashes, hangs (one input running longer than
# FUZZ_INPUT_TIMEOUT seconds, default 10, three times that for the watermark step), leaks, runs
# out of memory (one allocation over FUZZ_MALLOC_LIMIT_MB, default 1024, or a resident size over
# FUZZ_RSS_LIMIT_MB, default 2560) or draws any sanitizer report. FUZZ_RUNS, when set, ends each
# target's run after that many inputs even before its time is up. FUZZ_SEED fixes libFuzzer's
# random seed, so that a run from the same corpus repeats. FUZZ_PARALLEL targets run at once
# (default: the number of cores); FUZZ_BUILD_JOBS limits the build's parallelism (default:
# ninja's own).
#
# Inputs in fuzz/crashes/<target>/ reproduce open bugs and are not run here; once a bug is fixed,
# its reproducer moves into fuzz/corpus/<target>/ and guards against its return. A run that stops
# on one of the open bugs listed in fuzz/known_failures.tsv is reported as "known", not failed.
set -uo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
if ! [[ $seconds =~ ^[0-9]+$ ]] || ((seconds == 0)); then
  echo "usage: tools/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]" >&2
  exit 2
fi
input_timeout=${FUZZ_INPUT_TIMEOUT:-10}
malloc_limit_mb=${FUZZ_MALLOC_LIMIT_MB:-1024}
rss_limit_mb=${FUZZ_RSS_LIMIT_MB:-2560}
parallel=${FUZZ_PARALLEL:-$(nproc)}
extra_options=()
[[ -n ${FUZZ_RUNS:-} ]] && extra_options=(-runs="$FUZZ_RUNS")
[[ -n ${FUZZ_SEED:-} ]] && extra_options+=(-seed="$FUZZ_SEED")

build_dir=build/fuzz
log_dir=$build_dir/logs
mkdir -p "$log_dir"

bash tools/install-deps.sh || exit 1

build_log=$log_dir/build.log
build_jobs=()
[[ -n ${FUZZ_BUILD_JOBS:-} ]] && build_jobs=(-j "$FUZZ_BUILD_JOBS")
if ! { cmake -S fuzz -B "$build_dir" -G Ninja -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 &&
       cmake --build "$build_dir" "${build_jobs[@]}"; } >"$build_log" 2>&1; then
  tail -n 30 "$build_log" >&2
  echo "fuzz: build failed (full log in $build_log)"
  exit 1
fi

targets=("$@")
if ((${#targets[@]} == 0)); then
  for directory in fuzz/corpus/*/; do
    targets+=("$(basename "$directory")")
  done
fi
for target in "${targets[@]}"; do
  if [[ ! -x $build_dir/targets/$target || ! -d fuzz/corpus/$target ]]; then
    echo "fuzz: no target named $target (targets: $(ls "$build_dir/targets" | tr '\n' ' '))" >&2
    exit 2
  fi
done

# LeakSanitizer runs at the end of every input; UBSan findings stop the run (the build does not
# recover from them either) and come with a stack.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# The sanitizers look for the symbolizer by a name that Debian only offers as a link.
if [[ -z ${ASAN_SYMBOLIZER_PATH:-} ]]; then
  symbolizer=$(command -v llvm-symbolizer-16 || command -v llvm-symbolizer || true)
  [[ -n $symbolizer ]] && export ASAN_SYMBOLIZER_PATH=$(readlink -f "$symbolizer")
fi

run_target() {
  local target=$1
  local work=$build_dir/work/$target artifacts=$build_dir/artifacts/$target/
  # The watermark step decodes under the engine's full limit and then resizes, so a tiny file may
  # legitimately cost a 512 MiB picture; under the sanitizers that takes several seconds.
  local timeout=$input_timeout
  [[ $target == watermark ]] && timeout=$((input_timeout * 3))
  mkdir -p "$work" "$artifacts"
  # The first corpus folder receives what the run finds, so the committed seeds stay untouched.
  # The outer limit only catches a fuzzer that stops answering altogether.
  timeout --kill-after=10 $((seconds + timeout + 120)) \
    "$build_dir/targets/$target" "$work" "fuzz/corpus/$target" \
    -max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb="$rss_limit_mb" \
    -malloc_limit_mb="$malloc_limit_mb" -artifact_prefix="$artifacts" -print_final_stats=1 \
    -error_exitcode=77 -timeout_exitcode=78 "${extra_options[@]}" >"$log_dir/$target.log" 2>&1
  echo $? >"$log_dir/$target.status"
}

# What went wrong in one run, read from its log; empty when nothing did.
classify() {
  local log=$1 status=$2
  if grep -q "ERROR: libFuzzer: timeout" "$log"; then echo "timeout (one input ran over its time limit)"
  elif grep -q "ERROR: LeakSanitizer" "$log"; then echo "leak"
  elif grep -q "ERROR: libFuzzer: out-of-memory" "$log"; then echo "out of memory"
  elif grep -q "runtime error:" "$log"; then echo "undefined behaviour: $(grep -m1 -o 'runtime error: .*' "$log" | cut -c16-120)"
  elif grep -q "ERROR: AddressSanitizer" "$log"; then echo "address sanitizer: $(grep -m1 -o 'ERROR: AddressSanitizer: [a-z-]*' "$log" | cut -c26-)"
  elif grep -q "ERROR: libFuzzer: deadly signal" "$log"; then echo "crash (deadly signal)"
  elif grep -q "ERROR: libFuzzer" "$log"; then echo "$(grep -m1 -o 'ERROR: libFuzzer: .*' "$log" | cut -c19-100)"
  elif ((status == 124 || status == 137)); then echo "the fuzzer stopped answering"
  elif ((status != 0)); then echo "exit status $status"
  elif ! grep -q "^Done [0-9]* runs" "$log"; then echo "no closing statistics"
  fi
}

# The seconds a run took, from libFuzzer's last progress line (the closing "Done" line).
elapsed() {
  grep -m1 -o '^Done [0-9]* runs in [0-9]* second' "$1" | grep -o '[0-9]* second' | grep -o '[0-9]*'
}

running=0
for target in "${targets[@]}"; do
  if ((running >= parallel)); then
    wait -n
    running=$((running - 1))
  fi
  run_target "$target" &
  running=$((running + 1))
done
wait

# The description of the listed open bug that a failed run ran into, if any: the kind of failure
# and the report that ended the run (never the progress lines before it) must both match.
known_failure() {
  local target=$1 problem=$2 log=$3 name kind pattern description
  while IFS=$'\t' read -r name kind pattern description; do
    [[ -z $name || $name == \#* || $name != "$target" ]] && continue
    [[ $problem =~ $kind ]] || continue
    if sed -n '/ERROR: /,$p' "$log" | grep -Eq -- "$pattern"; then
      echo "$description"
      return
    fi
  done <fuzz/known_failures.tsv
}

passed=0
failed=0
known=0
for target in "${targets[@]}"; do
  log=$log_dir/$target.log
  status=$(cat "$log_dir/$target.status" 2>/dev/null || echo 1)
  runs=$(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$')
  speed=$(grep -m1 -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | grep -o '[0-9]*$')
  corpus=$(grep -o 'corp: [0-9]*' "$log" | tail -n1 | grep -o '[0-9]*$')
  problem=$(classify "$log" "$status")
  if [[ -z $problem ]]; then
    passed=$((passed + 1))
    printf 'fuzz %-9s ok: %s runs in %s s (%s/s), corpus %s\n' "$target" "${runs:-?}" "$(elapsed "$log")" "${speed:-?}" "${corpus:-?}"
  elif description=$(known_failure "$target" "$problem" "$log") && [[ -n $description ]]; then
    known=$((known + 1))
    printf 'fuzz %-9s known: %s after %s runs (open bug: %s)\n' "$target" "$problem" "${runs:-?}" "$description"
  else
    failed=$((failed + 1))
    artifact=$(grep -m1 -o "Test unit written to .*" "$log" | cut -c22-)
    printf 'fuzz %-9s FAILED: %s; input %s; log %s\n' "$target" "$problem" "${artifact:-none}" "$log"
  fi
done
if ((known > 0)); then
  echo "fuzz: $passed passed, $failed failed, $known stopped on known open bugs"
else
  echo "fuzz: $passed passed, $failed failed"
fi
((failed == 0))
