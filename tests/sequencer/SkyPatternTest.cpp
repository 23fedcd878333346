// The pattern a sky makes: a worked sky checked hit by hit against a
// humanise factor computed by a separate Python reference, the rules for
// retrograde Mercury, the horizon and longitudes off the usual range, skies
// no sky could be (a corrupt restore), and the ORBIT action writing the
// engine's sky into the page that then plays.
#include "sequencer/PatternText.h"
#include "sequencer/SkyPattern.h"
#include "sequencer/StepSequencer.h"
#include "tests/sequencer/SequencerHarness.h"
#include "tests/support/RunPython.h"
#include "world/AstroEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

namespace
{
// Both enums are unscoped so their values work directly as array indices: a Lane picks the row of
// SkyGrid::levels, a Body picks the entry in AstroState's per-body arrays. The order is therefore
// part of the tests' meaning, and moving a name would make them read another row or body.
enum Lane { kick = 0, rim, snare, lowTom, closedHat, highTom, openHat, synth };
enum Body { sun = 0, moon, mercury, venus, mars, jupiter, saturn };

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinite = std::numeric_limits<double>::infinity();

// The Python reference's factors for (seed, step) pairs.
std::map<std::pair<int, int>, double> pythonHumanise (const std::vector<std::pair<int, int>>& pairs)
{
    // The script gets its path first and then one argument per pair, written seed:step, so { 200,
    // 4 } goes over as 200:4. Its answers are matched back by position, so it has to print one
    // line per pair in the order asked.
    juce::StringArray arguments { juce::String (MERIDANE_SOURCE_DIR) + "/tests/sequencer/humanise_reference.py" };
    for (const auto& [seed, step] : pairs)
        arguments.add (juce::String (seed) + ":" + juce::String (step));

    std::map<std::pair<int, int>, double> factors;
    const auto lines = juce::StringArray::fromLines (runPython (arguments));
    // Stops at the shorter of the two lists, so a reference that answered too little leaves a
    // smaller map. Callers assert the map's size before they use it, because h.at would throw on a
    // missing pair.
    for (size_t i = 0; i < pairs.size() && (int) i < lines.size(); ++i)
        factors[pairs[i]] = lines[(int) i].getDoubleValue();
    return factors;
}

// A sky above the horizon, houses 2, nothing full, harmonious or tense.
AstroState plainSky()
{
    AstroState state;
    for (int body = 0; body < AstroState::numBodies; ++body)
    {
        state.eclLongDeg[body] = 0.0;
        state.altitudeDeg[body] = 20.0;
        // House 2 keeps Mars's toms out, since they come in with houses such as 4, 7 and 10. It
        // also sets a loudness of 0.85 that runs through the expected levels below.
        state.house[body] = 2;
        state.retrograde[body] = false;
    }
    state.moonPhase = 0.0f;
    state.harmonyIndex = 0.0f;
    state.tensionIndex = 0.0f;
    return state;
}

// The worked sky: Sun 0, Moon 200, Mercury 10, Jupiter 100, Saturn 45.
AstroState workedSky()
{
    // Sun, Venus and Mars stay at 0 degrees from plainSky. A longitude picks the rhythm and, cut
    // to whole degrees, also seeds the humanise factor, so changing one here moves both the hits
    // and the reference pairs the tests ask for.
    auto state = plainSky();
    state.eclLongDeg[moon] = 200.0;
    state.eclLongDeg[mercury] = 10.0;
    state.eclLongDeg[jupiter] = 100.0;
    state.eclLongDeg[saturn] = 45.0;
    return state;
}

// Counts any level above zero as a hit, so a cell softened by the horizon or ducked by the snare
// is still in the set. Levels need their own checks.
std::set<int> hitsOf (const SkyGrid& grid, int lane)
{
    std::set<int> steps;
    for (int step = 0; step < SkyGrid::numSteps; ++step)
        if (grid.levels[lane][step] > 0.0f)
            steps.insert (step);
    return steps;
}

// Reads a table rhythm the same way: a digit above 0 is a hit whatever its weight, so
// "9000000070090000" gives 0, 8 and 11. The text must hold at least 16 characters.
std::set<int> hitsOf (const char* rhythm)
{
    std::set<int> steps;
    for (int step = 0; step < 16; ++step)
        if (rhythm[step] > '0')
            steps.insert (step);
    return steps;
}

void expectOnlyValidValues (const SkyGrid& grid)
{
    // Semitone offsets a note may have. Steps without a synth hit hold 0, which is in the set too,
    // so the whole row can be checked without asking which steps sound.
    const std::set<float> scale { 0.0f, 3.0f, 5.0f, 7.0f, 10.0f, 12.0f };
    for (int lane = 0; lane < SkyGrid::numRows; ++lane)
        for (int step = 0; step < SkyGrid::numSteps; ++step)
        {
            const float level = grid.levels[lane][step];
            EXPECT_TRUE (std::isfinite (level) && level >= 0.0f && level <= 1.0f) << lane << " " << step << " " << level;
        }
    for (const float note : grid.notes)
        EXPECT_EQ (scale.count (note), 1u) << note;
}

// An engine whose stored sky a test chooses.
struct ChosenSkyEngine : AstroEngine
{
    // Passes the chosen state through the base class's own storing call, so fillPatternFromSky can
    // take this engine like any other AstroEngine.
    void show (const AstroState& state) { storeAndNotify (state, "chosen", 50); }
};
} // namespace

TEST (SkyPattern, TheWorkedSkyHitByHit)
{
    const auto grid = buildSkyPattern (workedSky());

    // Each seed is the whole degrees of the body behind the lane: Sun 0 for the kick, Moon 200 for
    // the snare, Mercury 10 for the closed hat, Saturn 45 for the synth. Jupiter has no pairs
    // because the open hat is not humanised.
    const auto h = pythonHumanise ({ { 0, 0 }, { 0, 8 }, { 200, 4 }, { 200, 11 },
                                     { 10, 0 }, { 10, 2 }, { 10, 4 }, { 10, 6 }, { 10, 8 }, { 10, 10 }, { 10, 12 },
                                     { 45, 0 }, { 45, 8 }, { 45, 11 } });
    ASSERT_EQ (h.size(), 14u) << "the Python reference did not answer";

    // Lane by lane, every step: what the worked sky must give.
    float expected[8][16] {};
    // A level is the lane's own gain times the house's 0.85, the rhythm digit over 9 and the
    // humanise factor. The kick's gain is 1, the snare's 0.95 (0.95 * 0.85 = 0.8075), the closed
    // hat's 0.62 (0.527) and the synth's 0.9 (0.765).
    expected[kick][0] = (float) (0.85 * h.at ({ 0, 0 }));
    expected[kick][8] = (float) (0.85 * h.at ({ 0, 8 }));
    expected[snare][4] = (float) (0.8075 * h.at ({ 200, 4 }));
    expected[snare][11] = (float) (0.8075 * h.at ({ 200, 11 }));
    for (int step : { 0, 8, 12 })
        expected[closedHat][step] = (float) (0.527 * h.at ({ 10, step }));
    // These steps carry a 6 in Mercury's rhythm where 0, 4, 8 and 12 carry a 9, so they play at
    // two thirds of the strength.
    for (int step : { 2, 6, 10 })
        expected[closedHat][step] = (float) (0.527 * 6.0 / 9.0 * h.at ({ 10, step }));
    expected[closedHat][4] = (float) (0.527 * h.at ({ 10, 4 }) * 0.4);     // under the snare
    expected[openHat][14] = 0.425f;                                        // and no closed hat there
    expected[synth][0] = (float) (0.765 * h.at ({ 45, 0 }));
    expected[synth][8] = (float) (0.765 * 7.0 / 9.0 * h.at ({ 45, 8 }));
    expected[synth][11] = (float) (0.765 * h.at ({ 45, 11 }));

    for (int lane = 0; lane < 8; ++lane)
        for (int step = 0; step < 16; ++step)
            EXPECT_NEAR (grid.levels[lane][step], expected[lane][step], 2.0e-6f) << drumRowName (lane) << " step " << step;

    // Saturn's three hits at 0, 8 and 11 take the notes 3, 7 and 12; the silent steps must hold 0
    // rather than a leftover note.
    const float notes[16] { 3, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 12, 0, 0, 0, 0 };
    for (int step = 0; step < 16; ++step)
        EXPECT_EQ (grid.notes[step], notes[step]) << step;
}

TEST (SkyPattern, RetrogradeMercuryPlaysItsHatsBackwards)
{
    auto state = plainSky();
    state.eclLongDeg[mercury] = 150.0;      // "0060906000609060"
    state.eclLongDeg[moon] = 60.0;          // snare on step 8 only
    state.retrograde[mercury] = true;

    const auto grid = buildSkyPattern (state);
    // Step s plays what stood at 15 - s: the forward hits 2, 4, 6, 10, 12 and 14 become 13, 11, 9,
    // 5, 3 and 1.
    EXPECT_EQ (hitsOf (grid, closedHat), (std::set<int> { 1, 3, 5, 9, 11, 13 }));

    const auto h = pythonHumanise ({ { 150, 1 }, { 150, 3 } });
    ASSERT_EQ (h.size(), 2u);
    // Step 1 takes the 6 from step 14 of the text and step 3 the 9 from step 12, but the humanise
    // factor belongs to the step played, so the pairs ask for 1 and 3.
    EXPECT_NEAR (grid.levels[closedHat][1], 6.0 / 9.0 * 0.527 * h.at ({ 150, 1 }), 2.0e-6);
    EXPECT_NEAR (grid.levels[closedHat][3], 9.0 / 9.0 * 0.527 * h.at ({ 150, 3 }), 2.0e-6);

    // Only Mercury's flag counts.
    state.retrograde[mercury] = false;
    state.retrograde[saturn] = true;
    state.eclLongDeg[jupiter] = 300.0;      // opens step 2
    // The forward rhythm is back, less step 2, where Jupiter's open hat removes the closed one.
    EXPECT_EQ (hitsOf (buildSkyPattern (state), closedHat), (std::set<int> { 4, 6, 10, 12, 14 }));
}

TEST (SkyPattern, EverythingBelowTheHorizonPlaysTheRhythmsSofterButNotTheAccents)
{
    auto above = workedSky();
    above.moonPhase = 0.5f;                 // full: snare accents on 10 (Moon at 201, odd) and 15
    above.eclLongDeg[moon] = 201.0;
    above.harmonyIndex = 0.8f;              // Venus's rim
    above.tensionIndex = 0.8f;              // Mars's toms and the last two hats
    auto below = above;
    // Altitude is the sole difference between the two skies, so any change in level between the
    // grids comes from the horizon.
    for (auto& altitude : below.altitudeDeg)
        altitude = -4.0;

    const auto up = buildSkyPattern (above);
    const auto down = buildSkyPattern (below);

    // These lanes hold rhythm hits and no accents, so whole rows can be compared; silent cells
    // pass as 0 against 0.
    for (int lane : { kick, openHat, synth })
        for (int step = 0; step < 16; ++step)
            EXPECT_NEAR (down.levels[lane][step], 0.55f * up.levels[lane][step], 1.0e-6f) << drumRowName (lane) << " " << step;
    for (int step : { 4, 11 })
        EXPECT_NEAR (down.levels[snare][step], 0.55f * up.levels[snare][step], 1.0e-6f);
    // Step 4 is left out because its hat lies under the snare, and ducking looks at a snare that
    // has itself been softened here. Steps 14 and 15 are accents and are checked below.
    for (int step : { 0, 2, 6, 8, 10, 12 })
        EXPECT_NEAR (down.levels[closedHat][step], 0.55f * up.levels[closedHat][step], 1.0e-6f);

    // The accents stand as they are.
    EXPECT_FLOAT_EQ (down.levels[snare][10], 0.32f);
    EXPECT_FLOAT_EQ (down.levels[snare][15], 0.2f);
    // Venus's level is 0.25 times the harmony plus 0.35, so 0.8 gives 0.55, with no horizon
    // factor.
    EXPECT_FLOAT_EQ (down.levels[rim][3], 0.55f);
    EXPECT_FLOAT_EQ (down.levels[closedHat][15], 0.7f);
    // Jupiter at 100 degrees opens the hat on step 14 and clears the rhythm's closed hat there,
    // yet the tense sky's hat still stands on it.
    EXPECT_FLOAT_EQ (down.levels[closedHat][14], 0.55f);
    for (int lane : { snare, rim, lowTom, highTom })
        for (int step = 12; step < 16; ++step)
            EXPECT_EQ (down.levels[lane][step], up.levels[lane][step]) << drumRowName (lane) << " " << step;
}

TEST (SkyPattern, TheAccentsOfTheMoonVenusMarsAndATenseSky)
{
    struct Case
    {
        const char* what;
        // Edits a fresh plainSky in place, so a case states just what differs from it.
        std::function<void (AstroState&)> sky;
        std::vector<std::tuple<int, int, float>> cells;     // lane, step, level
    };
    // The Moon's accent is 0.22 plus 0.1 times its fullness, 0.6 at phase 0.3 and 0.9 at 0.55.
    // Even whole degrees put it on step 7 and odd ones on 10, with 201.7 counting as 201. Several
    // cases sit on the quiet side of a limit and expect 0. Mars at 725 must not wrap to 5 degrees,
    // which would put it in the first third.
    const Case cases[] {
        { "a Moon past half full, even longitude", [] (auto& s) { s.moonPhase = 0.3f; s.eclLongDeg[moon] = 200.0; },
          { { snare, 7, 0.22f + 0.1f * 0.6f }, { snare, 15, 0.0f } } },
        { "a full Moon, odd longitude", [] (auto& s) { s.moonPhase = 0.55f; s.eclLongDeg[moon] = 201.7; },
          { { snare, 10, 0.22f + 0.1f * 0.9f }, { snare, 7, 0.0f }, { snare, 15, 0.2f } } },
        { "a thin Moon", [] (auto& s) { s.moonPhase = 0.2f; }, { { snare, 7, 0.0f }, { snare, 10, 0.0f } } },
        { "Venus in a harmonious sky", [] (auto& s) { s.harmonyIndex = 0.6f; s.eclLongDeg[venus] = 200.0; },
          { { rim, 11, 0.6f * 0.25f + 0.35f } } },
        { "Venus in a plain sky", [] (auto& s) { s.harmonyIndex = 0.35f; s.eclLongDeg[venus] = 200.0; }, { { rim, 11, 0.0f } } },
        { "Mars angular in its first third", [] (auto& s) { s.house[mars] = 10; s.eclLongDeg[mars] = 20.0; },
          { { highTom, 13, 0.55f }, { lowTom, 14, 0.65f }, { lowTom, 15, 0.5f } } },
        { "Mars in its second third, a tense sky", [] (auto& s) { s.tensionIndex = 0.6f; s.eclLongDeg[mars] = 150.0; },
          { { highTom, 14, 0.6f }, { lowTom, 15, 0.7f }, { closedHat, 15, 0.7f }, { closedHat, 14, 0.55f } } },
        { "Mars beyond 360 is in its last third", [] (auto& s) { s.house[mars] = 4; s.eclLongDeg[mars] = 725.0; },
          { { lowTom, 12, 0.5f }, { highTom, 13, 0.5f }, { lowTom, 15, 0.6f } } },
        { "Mars below 0 is in its first", [] (auto& s) { s.house[mars] = 7; s.eclLongDeg[mars] = -100.0; },
          { { highTom, 13, 0.55f }, { lowTom, 14, 0.65f } } },
        { "Mars in a plain house of a calm sky", [] (auto& s) { s.house[mars] = 3; s.tensionIndex = 0.5f; s.eclLongDeg[mars] = 20.0; },
          { { highTom, 13, 0.0f }, { lowTom, 15, 0.0f } } },
    };

    for (const auto& c : cases)
    {
        auto state = plainSky();
        c.sky (state);
        const auto grid = buildSkyPattern (state);
        for (const auto& [lane, step, level] : c.cells)
            EXPECT_NEAR (grid.levels[lane][step], level, 1.0e-6f) << c.what << ": " << drumRowName (lane) << " " << step;
    }
}

TEST (SkyPattern, LongitudesAtOrBeyond360UseTheLastEntryAndNegativeOnesTheFirst)
{
    // The first and last kick entries differ in step 12 and the synth ones in step 11, so
    // comparing hits without their digits is enough to tell which entry was picked.
    const char* firstKick = "9000000090000000";
    const char* lastKick = "9000000090001000";
    const char* firstLine = "9000000070090000";
    const char* lastLine = "9000000090000000";
    struct Case
    {
        double longitude;
        const char* kickRhythm;
        const char* synthRhythm;
    };
    // The huge and infinite values do not fit an int, and converting such a double is undefined in
    // C++, so the index has to be bounded before the conversion. NaN fails ordinary comparisons
    // and is expected to land on the first entry.
    const Case cases[] {
        { 359.9, lastKick, lastLine }, { 360.0, lastKick, lastLine }, { 400.0, lastKick, lastLine }, { 1.0e9, lastKick, lastLine },
        { 1.0e300, lastKick, lastLine }, { infinite, lastKick, lastLine },
        { 0.0, firstKick, firstLine }, { -0.5, firstKick, firstLine }, { -400.0, firstKick, firstLine }, { -1.0e300, firstKick, firstLine },
        { -infinite, firstKick, firstLine }, { notANumber, firstKick, firstLine },
    };

    for (const auto& c : cases)
    {
        auto state = plainSky();
        state.eclLongDeg[sun] = c.longitude;
        state.eclLongDeg[saturn] = c.longitude;
        const auto grid = buildSkyPattern (state);
        EXPECT_EQ (hitsOf (grid, kick), hitsOf (c.kickRhythm)) << c.longitude;
        EXPECT_EQ (hitsOf (grid, synth), hitsOf (c.synthRhythm)) << c.longitude;
        expectOnlyValidValues (grid);
    }

    // A negative longitude's seed is its whole degrees below 0.
    auto state = plainSky();
    // The seed is cut towards zero, giving -10; rounding down would give -11 and another factor.
    state.eclLongDeg[sun] = -10.7;
    const auto h = pythonHumanise ({ { -10, 0 } });
    ASSERT_EQ (h.size(), 1u);
    EXPECT_NEAR (buildSkyPattern (state).levels[kick][0], 0.85 * h.at ({ -10, 0 }), 2.0e-6);
}

TEST (SkyPattern, ASkyNoSkyCouldBeStillPicksFromTheTables)
{
    // Every value a damaged snapshot might hold, for every body at once.
    const double longitudes[] { notANumber, infinite, -infinite, 1.0e300, -1.0e300, 4.0e9, -4.0e9 };
    const float indices[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -1.0e30f, 1.0e30f };
    const int houses[] { 0, -7, 13, std::numeric_limits<int>::min() };

    // Runs 7 * 4 * 4 = 112 skies. They are checked for finite levels from 0 to 1 and notes on the
    // scale, not for a particular pattern.
    for (const double longitude : longitudes)
        for (const float index : indices)
            for (const int house : houses)
            {
                AstroState state;
                for (int body = 0; body < AstroState::numBodies; ++body)
                {
                    state.eclLongDeg[body] = longitude;
                    state.altitudeDeg[body] = longitude;
                    state.house[body] = house;
                    state.retrograde[body] = true;
                }
                state.moonPhase = index;
                state.harmonyIndex = index;
                state.tensionIndex = index;
                SCOPED_TRACE (juce::String (longitude) + " " + juce::String (index) + " " + juce::String (house));
                expectOnlyValidValues (buildSkyPattern (state));
            }

    // A longitude that is no number reads as 0 degrees.
    auto broken = workedSky();
    auto zero = workedSky();
    for (int body = 0; body < AstroState::numBodies; ++body)
    {
        broken.eclLongDeg[body] = notANumber;
        zero.eclLongDeg[body] = 0.0;
    }
    const auto a = buildSkyPattern (broken);
    const auto b = buildSkyPattern (zero);
    // Exact equality also covers the humanise seed: a NaN that picked the first rhythm but seeded
    // differently would show up in the levels.
    for (int lane = 0; lane < 8; ++lane)
        for (int step = 0; step < 16; ++step)
            EXPECT_EQ (a.levels[lane][step], b.levels[lane][step]);
}

TEST (SkyPattern, RhythmHitsKeepAFloorAndNeverSoftenACell)
{
    SkyGrid grid;
    grid.levels[kick][1] = 0.6f;
    // The gain of 0.01 puts a 1 at about 0.001 and a 9 at about 0.01, both under the floor, so
    // each is raised to 0.05. A 0 in the text is no hit and gets no floor. Step 1 already holds
    // 0.6, and the louder value wins.
    applyPatternString (grid, kick, "1100000000000009", 0.01f, 7);
    EXPECT_FLOAT_EQ (grid.levels[kick][0], 0.05f) << "the floor";
    EXPECT_FLOAT_EQ (grid.levels[kick][1], 0.6f) << "a louder cell stays";
    EXPECT_EQ (grid.levels[kick][2], 0.0f);
    EXPECT_FLOAT_EQ (grid.levels[kick][15], 0.05f);

    applyPatternString (grid, rim, "9000000000000000", 3.0f, 7);
    EXPECT_FLOAT_EQ (grid.levels[rim][0], 1.0f) << "the ceiling";

    // Only the snare's ducking takes a hat under the floor: a weak hat of a
    // Mercury below the horizon under a loud snare. It stays a hit.
    auto state = plainSky();
    state.eclLongDeg[mercury] = 80.0;       // "9363936393639363"
    state.altitudeDeg[mercury] = -1.0;
    state.house[mercury] = 3;
    state.eclLongDeg[moon] = 330.0;         // snare on 5 and 12
    // House 1 and an altitude above the horizon keep the snare loud enough to duck the hat on step
    // 5.
    state.house[moon] = 1;
    const auto ducked = buildSkyPattern (state);
    const auto h = pythonHumanise ({ { 80, 5 } });
    ASSERT_EQ (h.size(), 1u);
    EXPECT_GT (ducked.levels[snare][5], 0.5f);
    // Step 5 carries a 3. Before ducking the hat is 3/9 * 0.72 (house 3) * 0.55 (below the
    // horizon) * 0.62, about 0.082 and above the floor; the 0.4 then takes it to about 0.033, both
    // before the humanise factor.
    EXPECT_NEAR (ducked.levels[closedHat][5], 0.4 * 3.0 / 9.0 * 0.72 * 0.55 * 0.62 * h.at ({ 80, 5 }), 2.0e-6);
    EXPECT_LT (ducked.levels[closedHat][5], 0.05f);
}

TEST (SkyPattern, OrbitWritesTheEngineSkyIntoThePageBeingEdited)
{
    CorvaneProcessor p;
    // The processor's own engine is stopped, and the sky comes from the separate engine handed to
    // fillPatternFromSky.
    p.astro.shutdown();
    ChosenSkyEngine engine;
    engine.show (workedSky());
    const auto grid = buildSkyPattern (workedSky());

    auto& seq = p.sequencer;
    seq.selectPage (2);
    // Shorter than the 16 steps a sky fills: the fill must still write all 16 and leave the length
    // at 12.
    seq.setPageLength (12);
    // Leaves old content that the fill has to clear: a hit on a lane this sky keeps silent, a hit
    // and a note on step 20 beyond the sky's 16 steps, and a ratchet, a probability and a tie.
    seq.setStepLevel (3, 5, 1.0f);
    seq.setStepLevel (0, 20, 1.0f);
    seq.setStepRatchet (0, 0, 3);
    seq.setStepProbability (0, 0, 40);
    seq.setStepTie (4, true);
    seq.setStepNote (20, 9.0f);
    seq.selectPage (0);
    seq.setStepLevel (1, 1, 0.7f);
    // The setters act on the selected page, and so does the fill, so page 2 is chosen again after
    // the mark is left on page 0.
    seq.selectPage (2);
    p.recorder.freezeDrums = true;
    p.recorder.freezeSynth = true;

    fillPatternFromSky (seq, p.recorder, engine);

    EXPECT_FALSE (p.recorder.freezeDrums.load());
    EXPECT_FALSE (p.recorder.freezeSynth.load());
    const auto& pattern = seq.pattern;
    for (int lane = 0; lane < 8; ++lane)
        for (int step = 0; step < 32; ++step)
        {
            // Levels are stored to two decimals, so 0.4567 becomes 0.46, and steps 16 to 31 must
            // be silent. Notes are compared unrounded further down.
            const float level = step < 16 ? std::round (grid.levels[lane][step] * 100.0f) / 100.0f : 0.0f;
            EXPECT_NEAR (cellOf (pattern.levels[2][lane][step]), level, 1.0e-6f) << drumRowName (lane) << " " << step;
            EXPECT_EQ (cellOf (pattern.ratchets[2][lane][step]), 0);
            EXPECT_EQ (cellOf (pattern.probabilities[2][lane][step]), 100);
        }
    for (int step = 0; step < 32; ++step)
    {
        EXPECT_EQ (cellOf (pattern.notes[2][step]), step < 16 ? grid.notes[step] : 0.0f) << step;
        EXPECT_EQ (cellOf (pattern.ties[2][step]), 0);
    }
    EXPECT_EQ (cellOf (pattern.notes[2][11]), 12.0f);
    EXPECT_EQ (cellOf (pattern.pageLengths[2]), 12);
    EXPECT_EQ (cellOf (pattern.levels[0][1][1]), 0.7f) << "other pages stay";
    // The fill must also bring the saved state up to date, so that the stored text matches the
    // live pattern.
    EXPECT_EQ (p.parameters.state.getProperty ("seqPattern").toString(), serializePattern (pattern));
}

TEST (SkyPattern, ANewSkyMakesANewPatternThatPlays)
{
    // 120 bpm at 48 kHz: 6000 samples a step. Blocks of 500 end exactly
    // before step 15, where the second sky comes in.
    SequencerRun run (500);
    auto& p = run.p();
    // Turns kick times from one stretch into steps counted from its start, so from has to lie
    // where a pass of the page begins. With from at 96000, a hit at 132000 is 36000 samples in,
    // which is step 6.
    const auto kickSteps = [&run] (int64_t from, int64_t to)
    {
        std::set<int> steps;
        for (const auto at : run.timesOf (Played::hit, 36, to))
            if (at >= from)
                steps.insert ((int) ((at - from) / 6000));
        return steps;
    };

    // Late March: the Sun near 5 degrees, the first kick rhythm.
    p.astro.setSkyTime (juce::Time (2024, 2, 25, 12, 0, 0, 0, false).toMilliseconds());
    // Juce counts months from 0, so 2 is March, and the final false makes the time UTC, which
    // keeps the sky the same in every time zone. The pattern is asserted before playback so that
    // an unexpected sky is not mistaken for a playing error.
    const auto first = buildSkyPattern (p.astro.getState());
    ASSERT_EQ (hitsOf (first, kick), (std::set<int> { 0, 8 }));
    p.recorder.freezeDrums = true;
    fillPatternFromSky (run.seq(), p.recorder, p.astro);
    run.seq().playing = true;
    // 90000 samples are 15 steps, or 180 blocks, so playback halts with step 15 of the first pass
    // still to come.
    run.play (90000);
    EXPECT_EQ (kickSteps (0, 90000), (std::set<int> { 0, 8 }));

    // Late June: near 94 degrees, the third.
    p.astro.setSkyTime (juce::Time (2024, 5, 25, 12, 0, 0, 0, false).toMilliseconds());
    const auto second = buildSkyPattern (p.astro.getState());
    ASSERT_EQ (hitsOf (second, kick), (std::set<int> { 0, 6, 10 }));
    fillPatternFromSky (run.seq(), p.recorder, p.astro);
    // The remaining step 15 takes 6000 samples and a full pass 96000, which brings the run to
    // 192000. Counting from 96000 leaves out the pass that began under the first sky.
    run.play (96000 + 6000);
    EXPECT_EQ (kickSteps (96000, 192000), (std::set<int> { 0, 6, 10 }));
}
