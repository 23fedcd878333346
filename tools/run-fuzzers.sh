#!/usr/bin/env bash
# Builds the fuzz harnesses with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer (in build-fuzz/, harnesses only) and fuzzes each
# for MERIDANE_FUZZ_SECONDS seconds (10 by default) from its seed corpus in
# fuzz/corpus/ (with the dictionary fuzz/<name>.dict where there is one),
# MERIDANE_FUZZ_PARALLEL harnesses at a time (4 by default).
# Names given on the command line pick harnesses; without any, all run.
# --build only builds; --run only fuzzes with a build made before.
#
# A crash, a sanitizer report, a leak, an input that runs longer than 10 s, a
# single allocation of more than 2 GB, a harness process grown beyond 4 GB or
# a harness still running a minute past its time fails the run; the input that
# did it and the harness's log are left in build-fuzz/artifacts/fuzz/<name>/.
# (The process limit is above the fuzzer's default of 2 GB: what the sanitizer
# keeps of freed memory counts towards it, and the image harness once passed
# 2 GB with 24 MB in use.)
# What the fuzzer learned is kept in build-fuzz/corpus/<name>/ and grows with
# every run.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/steps.sh

jobs=${MERIDANE_JOBS:-$(nproc)}
build=${MERIDANE_FUZZ_BUILD_DIR:-build-fuzz}
seconds=${MERIDANE_FUZZ_SECONDS:-10}
parallel=${MERIDANE_FUZZ_PARALLEL:-4}

if [ "$build_step" = 1 ]; then
    bash tools/install-deps.sh
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DMERIDANE_FUZZ=ON -DMERIDANE_TESTS=OFF -DMERIDANE_BENCH=OFF
    cmake --build "$build" --parallel "$jobs" --target meridane_fuzzers
fi
[ "$run_step" = 1 ] || exit 0

if [ $# -gt 0 ]; then
    names=("$@")
else
    mapfile -t names < "$build/fuzz/fuzzers.txt"
fi

export ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:suppressions=$PWD/tools/ubsan-suppressions.txt

# One harness: its exit status lands in its artifacts folder as "status".
fuzz_one() {
    local name=$1
    local artifacts="$build/artifacts/fuzz/$name"
    local corpus="$build/corpus/$name"
    mkdir -p "$artifacts" "$corpus"
    rm -f "$artifacts/status"
    # New inputs go into the build's corpus; the committed seeds stay as they
    # are. The fuzzer stops itself after its time; the outer limit catches a
    # harness that does not.
    local status=0
    local dictionary=()
    [ -f "fuzz/$name.dict" ] && dictionary=(-dict="fuzz/$name.dict")
    timeout --kill-after=10 $((seconds + 60)) \
        "$build/fuzz/${name}_fuzzer" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
            -rss_limit_mb=4096 -malloc_limit_mb=2048 "${dictionary[@]}" \
            -artifact_prefix="$artifacts/" "$corpus" "fuzz/corpus/$name" > "$artifacts/log.txt" 2>&1 || status=$?
    echo "$status" > "$artifacts/status"
}

echo "== fuzzing ${#names[@]} harnesses for $seconds s each, $parallel at a time"
for name in "${names[@]}"; do
    [ -n "$name" ] || continue
    while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do
        wait -n || true
    done
    fuzz_one "$name" &
done
wait

failed=()
for name in "${names[@]}"; do
    [ -n "$name" ] || continue
    artifacts="$build/artifacts/fuzz/$name"
    status=$(cat "$artifacts/status" 2>/dev/null || echo missing)
    if [ "$status" = 0 ]; then
        echo "$name: $(grep -E '^stat::number_of_executed_units' "$artifacts/log.txt" | awk '{ print $2 }') inputs," \
             "$(grep -E '^stat::average_exec_per_sec' "$artifacts/log.txt" | awk '{ print $2 }') a second"
    else
        failed+=("$name")
        tail -n 60 "$artifacts/log.txt"
        if [ "$status" = 124 ] || [ "$status" = 137 ]; then
            echo "== $name did not stop after its time"
        fi
        echo "== $name failed (status $status): its input and log are in $artifacts/"
    fi
done

if [ ${#failed[@]} -gt 0 ]; then
    echo "Fuzzing found faults in: ${failed[*]}" >&2
    exit 1
fi
