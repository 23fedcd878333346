#!/usr/bin/env bash
# After a ctest run that failed: why each failed test failed, once more at the
# end of the output (the failure messages, a sanitizer's report and the last
# lines the test printed), so that the tail of a long log tells it.
# Usage: show-failed-tests.sh <build folder>
set -uo pipefail
build=$1
log=$build/Testing/Temporary/LastTest.log
failed=$build/Testing/Temporary/LastTestsFailed.log
if [ ! -f "$log" ] || [ ! -f "$failed" ]; then
    exit 0
fi

echo
echo "== why the failed tests failed"
while IFS= read -r line; do
    name=${line#*:}
    echo "-- $name"
    # The test's output: after the rule under "Output:" that follows its
    # "Testing:" line, to the end of its output.
    awk -v name="$name" '
        $2 == "Testing:" && substr ($0, index ($0, "Testing: ") + 9) == name { found = 1; next }
        found && ! inside && /^Output:$/ { getline; inside = 1; next }
        inside && /^<end of output>/ { exit }
        inside { print }' "$log" > "$build/Testing/Temporary/failed-output.txt"
    # Each failure message with what follows it, and each sanitizer report.
    awk '
        /: Failure$/ { left = 8 }
        /WARNING: ThreadSanitizer|ERROR: AddressSanitizer|ERROR: LeakSanitizer|runtime error:/ { left = 30 }
        left > 0 && shown < 120 { print; left--; shown++ }' "$build/Testing/Temporary/failed-output.txt"
    echo "   (its last lines:)"
    tail -n 15 "$build/Testing/Temporary/failed-output.txt"
    echo
done < "$failed"
