#!/usr/bin/env bash
# Builds the test suite with ThreadSanitizer (in build-tsan/, benchmarks left
# out) and runs the whole of it: every hand-over of shared state between the
# audio, message, world-data and writer threads that a test exercises is
# checked for races. Any report fails the test that made it, and the run.
#
# The compiler is the one the other builds use (CC and CXX pick another, e.g.
# CC=clang CXX=clang++ with MERIDANE_TSAN_BUILD_DIR=build-tsan-clang). The
# code is compiled at -O1: the checks see every access all the same, and the
# suite runs several times faster than unoptimised.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh

jobs=${MERIDANE_JOBS:-$(nproc)}
build=${MERIDANE_TSAN_BUILD_DIR:-build-tsan}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DCMAKE_C_FLAGS_DEBUG="-g -O1" \
    -DMERIDANE_TSAN=ON -DMERIDANE_BENCH=OFF
cmake --build "$build" --parallel "$jobs"

# A report ends the process at once with a non-zero status; the report and
# both stacks are in the test's output.
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:history_size=4"
# Left to the plain suite: the crash-report tests crash a child on purpose,
# and the sanitizer catches that crash before the instrument's own handler
# can; the tests that drive the editor or the standalone program in a window
# on a virtual display with a script work to a person's pace (a key typed, a
# window resized or closed, the screen captured within seconds), which code
# made several times slower misses. So do the idle editor's frames at twice
# the density (each one must paint within the frame's time before the test's
# quiet stretch can begin) and the preset capture's run, which records what
# the audio thread plays within its time limit.
pace='Views/EditorIdleTest\.TwoIdleSecondsRepaintOnlyTheWheelAndTheMapWhileThePictureStaysWhole/(Plain|Orrery)AtScale2$'
pace+='|AutoCapturePreset\.TheRunRecordsSolarCoronaPlayingAFifth$'
#
# Left to the plain and the address-sanitized suites as well: the long tests
# that run on one thread from start to end, where this sanitizer has no
# hand-over to check and only multiplies the time. Each starts no thread of
# its own and builds nothing that does (no engine or world-data thread, no
# writer, no timer, no processor): the place search's queries against the walk
# over every place (the atlas they search is loaded, with its index built on
# two threads, by the atlas tests that stay), the effect chain's and the
# oscillators' soaks rendered straight from their objects, and the wheel's and
# the controls' paintings into images.
single_threaded='FourPartsOf2000Queries/IndexedSearchOfPlaces\.AnswersAsTheWalkOverEveryPlace/'
single_threaded+='|FxUnit\.(SixtySecondsOfNoiseAtTheExtremesStayBoundedAndFinite|TailsFallSteadilyAndLastLongerWithSize'
single_threaded+='|ShortTailsDieAwayToTrueSilenceNotThroughSubnormals)$'
single_threaded+='|OrbitOscillator\.PhasesStayInTheirRangeWhenTheClockStepsAWholeOrbitPerSample$'
single_threaded+='|ConstellationSynth\.EightVoicesRenderWithoutAllocatingAndStayBounded$'
single_threaded+='|WheelFrames\.PartialPaintsKeepTheWholePictureInEveryLookAtBothDensities$'
single_threaded+='|Themes/WheelArtifacts\.SkiesAtTheSizesOfTheLayouts/'
single_threaded+='|BothThemes/WidgetArtifact\.(ControlGroupsOnRings|ControlGroupsInTheirThreeArrangements)/'
single_threaded+='|BothThemes/ControlPanelArtifact\.EveryControlUnderThePaletteIsSavedForReview/'
ctest --test-dir "$build" --output-on-failure --parallel "$jobs" --timeout 900 \
    -E "^(ProcessLog\\.Crash|EditorOnScreen\\.|EditorWindow\\.|Standalone\\.|$pace|$single_threaded)"
