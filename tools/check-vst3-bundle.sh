#!/usr/bin/env bash
# Loads the VST3 bundle the test suite built into the two outside checkers,
# Steinberg's validator and pluginval (strictness 10, GUI tests skipped, under
# a virtual display; once plainly, then three times over in a random order
# with random values for each seed of MERIDANE_PLUGINVAL_SEEDS, "1 2 3" by
# default). They are not part of the project: they are taken from
# ../shared/tools beside the repository (or MERIDANE_CHECK_TOOLS), and each
# one that is not there is skipped with a message. A failure of either fails
# the run.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${MERIDANE_BUILD_DIR:-build}
bundle="$build/targets/Meridane_artefacts/Debug/VST3/Meridane.vst3"
logs="$build/artifacts"

# Beside the repository; for a git worktree, beside its main checkout too.
candidates=()
if [ -n "${MERIDANE_CHECK_TOOLS:-}" ]; then
    candidates+=("$MERIDANE_CHECK_TOOLS")
else
    candidates+=("$PWD/../shared/tools")
    if common=$(git rev-parse --path-format=absolute --git-common-dir 2>/dev/null) \
       && [ "$(dirname "$common")" != "$PWD" ]; then
        candidates+=("$(dirname "$common")/../shared/tools")
    fi
fi

tools=""
for dir in "${candidates[@]}"; do
    if [ -x "$dir/validator" ] || [ -x "$dir/pluginval" ]; then tools=$(cd "$dir" && pwd); break; fi
done

if [ -z "$tools" ]; then
    echo "VST3 checks skipped: no validator or pluginval in ${candidates[*]}"
    exit 0
fi

[ -d "$bundle" ] || { echo "no VST3 bundle at $bundle: run tools/run-tests.sh first"; exit 1; }
mkdir -p "$logs"
# The plug-in asks the public services for the present sky: under the checkers
# its requests go through a proxy on a loopback port held bound and never
# listened on, where every connection is refused at once, until this ends.
held=$(mktemp)
python3 tests/support/closed_loopback_port.py >"$held" 2>&1 &
holder=$!
trap 'kill "$holder" 2>/dev/null || true; rm -f "$held"' EXIT
deadline=$((SECONDS + 60))
until grep -q '^[0-9][0-9]*$' "$held"; do
    if ! kill -0 "$holder" 2>/dev/null || [ "$SECONDS" -ge "$deadline" ]; then
        echo "no loopback port was held for the proxy: $(cat "$held")"
        exit 1
    fi
    sleep 0.1
done
proxy=http://127.0.0.1:$(head -1 "$held")
export http_proxy=$proxy https_proxy=$proxy all_proxy=$proxy
export no_proxy=127.0.0.1,localhost
status=0

if [ -x "$tools/validator" ]; then
    log="$logs/validator.log"
    # The validator shows no window. Without a display named, the framework
    # in the plug-in opens display :0, whatever runs there: the virtual
    # display of a window test, which takes the first free number and whose
    # end then ends the validator with it. A name no server answers keeps it
    # off any display.
    if DISPLAY=${DISPLAY:-:none} "$tools/validator" -e "$bundle" > "$log" 2>&1; then rc=0; else rc=$?; fi
    result=$(grep -E "^Result: [0-9]+ tests passed, [0-9]+ tests failed" "$log" | tail -1 || true)
    echo "validator: ${result:-no result line} (exit $rc, log $log)"
    if [ "$rc" -ne 0 ] || ! echo "$result" | grep -q " 0 tests failed"; then
        grep -E "\[(Failed|Error)\]|ERROR" "$log" | head -20 || true
        status=1
    fi
else
    echo "validator skipped: not in $tools"
fi

if [ -x "$tools/pluginval" ]; then
    if ! command -v xvfb-run >/dev/null 2>&1; then
        echo "pluginval needs xvfb-run (tools/install-deps.sh installs it)"
        exit 1
    fi
    # One plain run, then the tests three times over in a random order with
    # random values, for each seed (a host sets parameters at random and
    # restores state in any order).
    runs=("plain")
    for seed in ${MERIDANE_PLUGINVAL_SEEDS:-1 2 3}; do runs+=("$seed"); done
    for run in "${runs[@]}"; do
        if [ "$run" = plain ]; then
            log="$logs/pluginval.log"; extra=(); what="pluginval"
        else
            log="$logs/pluginval-random-$run.log"
            extra=(--repeat 3 --randomise --random-seed "$run"); what="pluginval --repeat 3 --randomise, seed $run"
        fi
        if xvfb-run -a "$tools/pluginval" --strictness-level 10 --skip-gui-tests --validate-in-process \
               "${extra[@]}" --validate "$bundle" > "$log" 2>&1; then rc=0; else rc=$?; fi
        failures=$(grep -cE '!!!|FAILED' "$log" || true)
        echo "$what: exit $rc, $failures failure lines (log $log)"
        if [ "$rc" -ne 0 ] || [ "$failures" -ne 0 ]; then
            grep -E '!!!|FAILED' "$log" | head -20 || true
            status=1
        fi
    done
else
    echo "pluginval skipped: not in $tools"
fi

exit $status
