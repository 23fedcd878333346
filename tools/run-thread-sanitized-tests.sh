#!/usr/bin/env bash
# Builds the test suite with ThreadSanitizer (in build-tsan/, benchmarks left
# out) and runs its thread tests: every test that has more than one thread at
# work (the audio, message, world-data, writer and worker threads, a test's
# own) and every hand-over of shared state between them is checked for races.
# Any report fails the test that made it, and the run. What is left out, and
# why, is listed below.
#
# The compiler is the one the other builds use (CC and CXX pick another, e.g.
# CC=clang CXX=clang++ with MERIDANE_TSAN_BUILD_DIR=build-tsan-clang). The
# code is compiled at -O1: the checks see every access all the same, and the
# suite runs several times faster than unoptimised.
# --build only builds; --run only runs the tests of a build made before.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/steps.sh

jobs=${MERIDANE_JOBS:-$(nproc)}
build=${MERIDANE_TSAN_BUILD_DIR:-build-tsan}
if [ "$build_step" = 1 ]; then
    bash tools/install-deps.sh
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMERIDANE_DEBUG_OPTIMISATION=-O1 \
        -DMERIDANE_TSAN=ON -DMERIDANE_BENCH=OFF
    cmake --build "$build" --parallel "$jobs"
fi
[ "$run_step" = 1 ] || exit 0
bash tools/seed-test-costs.sh "$build"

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
# two threads, by the atlas tests that stay), the effect chain's, the
# oscillators' and the voice bank's soaks and comparisons rendered straight
# from their objects, and the wheel's and the controls' paintings into images.
#
# And the sound tests that play the whole processor offline from the test's
# own thread with its world-data thread stopped before the first block (the
# synth's renders, every parameter at the values from outside, every factory
# preset's sound, its first note and its tail, and the tails of the effects'
# settings): the test publishes the sky, sets the parameters, restores
# the state and plays every block on that one thread, and the processor's
# other threads (the recorder's writer, the strike worker) are given nothing
# to do. The hand-overs those threads make with the audio thread are tested
# here by the tests written for them (the processor's and the recorder's
# thread tests, the strikes handed over while another thread asks, the world
# thread's).
single_threaded='FourPartsOf2000Queries/IndexedSearchOfPlaces\.AnswersAsTheWalkOverEveryPlace/'
single_threaded+='|FxUnit\.(SixtySecondsOfNoiseAtTheExtremesStayBoundedAndFinite|TailsFallSteadilyAndLastLongerWithSize'
single_threaded+='|ShortTailsDieAwayToTrueSilenceNotThroughSubnormals)$'
single_threaded+='|OrbitOscillator\.PhasesStayInTheirRangeWhenTheClockStepsAWholeOrbitPerSample$'
single_threaded+='|ConstellationSynth\.EightVoicesRenderWithoutAllocatingAndStayBounded$'
single_threaded+='|WheelFrames\.PartialPaintsKeepTheWholePictureInEveryLookAtBothDensities$'
single_threaded+='|Themes/WheelArtifacts\.SkiesAtTheSizesOfTheLayouts/'
single_threaded+='|BothThemes/WidgetArtifact\.(ControlGroupsOnRings|ControlGroupsInTheirThreeArrangements)/'
single_threaded+='|BothThemes/ControlPanelArtifact\.EveryControlUnderThePaletteIsSavedForReview/'
single_threaded+='|FloatLanesSound\.|NotesTonicsFrames/OrbitGrid\.'
offline='SynthRender\.|EveryPathAndMode/OutsideValues\.EveryParameterPlaysFiniteBoundedSound/'
offline+='|EveryPreset/FactoryPresetSound\.|PublishedSounds/PublishedPresetSound\.'
offline+='|EveryPreset/FactoryPresetAsHostsMeetIt\.|Grid/TailEstimateRing\.'
status=0
ctest --test-dir "$build" --output-on-failure --parallel "$jobs" --timeout 900 \
    -E "^(ProcessLog\\.Crash|EditorOnScreen\\.|EditorWindow\\.|Standalone\\.|$pace|$single_threaded|$offline)" || status=$?
if [ "$status" != 0 ]; then
    bash tools/show-failed-tests.sh "$build"
    exit "$status"
fi
