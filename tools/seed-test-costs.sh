#!/usr/bin/env bash
# Gives a build folder that has no test timings of its own yet the suite's
# timings from tests/ctest-costs.txt (the tests that take a second or more in
# the plain Debug suite), so that CTest starts the longest tests first instead
# of in the order the programs list them: on a fresh checkout a long test
# that starts last would run on alone while the other cores idle. CTest keeps
# the folder's timings up to date after every run; a folder that has them
# keeps its own. The table has CTest's own format (name, runs, seconds; a
# line "---" ends it), which takes no comments.
#   bash tools/seed-test-costs.sh build-asan
set -euo pipefail
build=$1
costs="$build/Testing/Temporary/CTestCostData.txt"
if [ ! -s "$costs" ]; then
    mkdir -p "$(dirname "$costs")"
    cp "$(dirname "$0")/../tests/ctest-costs.txt" "$costs"
fi
