#!/usr/bin/env bash
# Builds the fuzz harnesses with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer (in build-fuzz/, harnesses only) and fuzzes each
# for MERIDANE_FUZZ_SECONDS seconds (20 by default) from its seed corpus in
# fuzz/corpus/. Names given on the command line pick harnesses; without any,
# all run. A crash, a sanitizer report, a leak or an input that runs longer
# than 10 s fails the run; the input that did it and the harness's log are
# left in build-fuzz/artifacts/fuzz/<name>/. What the fuzzer learned is kept
# in build-fuzz/corpus/<name>/ and grows with every run.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh

jobs=${MERIDANE_JOBS:-$(nproc)}
build=${MERIDANE_FUZZ_BUILD_DIR:-build-fuzz}
seconds=${MERIDANE_FUZZ_SECONDS:-20}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DMERIDANE_FUZZ=ON -DMERIDANE_TESTS=OFF -DMERIDANE_BENCH=OFF
cmake --build "$build" --parallel "$jobs" --target meridane_fuzzers

if [ $# -gt 0 ]; then
    names=("$@")
else
    mapfile -t names < "$build/fuzz/fuzzers.txt"
fi

export ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:suppressions=$PWD/tools/ubsan-suppressions.txt

failed=()
for name in "${names[@]}"; do
    [ -n "$name" ] || continue
    artifacts="$build/artifacts/fuzz/$name"
    corpus="$build/corpus/$name"
    mkdir -p "$artifacts" "$corpus"
    echo "== fuzzing $name for $seconds s"
    # New inputs go into the build's corpus; the committed seeds stay as they are.
    if "$build/fuzz/${name}_fuzzer" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
            -artifact_prefix="$artifacts/" "$corpus" "fuzz/corpus/$name" > "$artifacts/log.txt" 2>&1; then
        grep -E '^stat::number_of_executed_units' "$artifacts/log.txt" || true
    else
        failed+=("$name")
        tail -n 60 "$artifacts/log.txt"
        echo "== $name failed: its input and log are in $artifacts/"
    fi
done

if [ ${#failed[@]} -gt 0 ]; then
    echo "Fuzzing found faults in: ${failed[*]}" >&2
    exit 1
fi
