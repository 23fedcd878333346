#include "engine/OrbitBody.h"
#include "engine/OrbitGeometry.h"
#include "engine/OrbitOscillator.h"

#include "tests/support/AllocationCounter.h"
#include "tests/support/SignalProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <memory>
#include <vector>

namespace
{
    struct Take
    {
        std::vector<float> left, right;
    };

    OrbitSettings only (std::initializer_list<int> bodies, OrbitSettings s = {})
    {
        for (auto& level : s.levels)
            level = 0.0f;
        for (int b : bodies)
            s.levels[b] = 1.0f;
        return s;
    }

    // A prepared oscillator and the partial table for its settings.
    struct Orbit
    {
        Orbit (double rate, const OrbitSettings& settings) : s (settings)
        {
            osc = std::make_unique<OrbitOscillator>();
            osc->prepare (rate);
            setupOrbitPartials (partials, s.law, s.soften, s.frame);
        }

        // Renders as a voice does: a control update every 32 samples.
        Take render (float noteHz, int numSamples, const SkyModRecord& sky = {})
        {
            Take take;
            take.left.resize ((size_t) numSamples);
            take.right.resize ((size_t) numSamples);
            for (int i = 0; i < numSamples; ++i)
            {
                if (countdown-- <= 0)
                {
                    osc->controlUpdate (noteHz, s, sky, partials);
                    countdown = 31;
                }
                osc->render (take.left[(size_t) i], take.right[(size_t) i]);
            }
            return take;
        }

        OrbitSettings s;
        OrbitPartialTable partials;
        std::unique_ptr<OrbitOscillator> osc;
        int countdown = 0;
    };

    std::vector<float> from (const std::vector<float>& x, double seconds, double rate)
    {
        return std::vector<float> (x.begin() + (std::ptrdiff_t) (seconds * rate), x.end());
    }

    float peakOf (const Take& t)
    {
        float peak = 0.0f;
        for (size_t i = 0; i < t.left.size(); ++i)
            peak = std::max ({ peak, std::abs (t.left[i]), std::abs (t.right[i]) });
        return peak;
    }

    bool allFinite (const Take& t)
    {
        for (size_t i = 0; i < t.left.size(); ++i)
            if (! std::isfinite (t.left[i]) || ! std::isfinite (t.right[i]))
                return false;
        return true;
    }

    double decibels (double x) { return 20.0 * std::log10 (std::max (x, 1.0e-15)); }
}

TEST (OrbitOscillator, TheYearAndTheMoonSoundAtTheNoteWhenTheyAreTheTonic)
{
    struct Case { double rate; float hz; int body; float frame; };
    const Case cases[] {
        { 44100.0, 220.0f, 0, 0.0f }, { 48000.0, 55.0f, 0, 0.0f }, { 96000.0, 1760.0f, 0, 0.25f },
        { 48000.0, 440.0f, 1, 0.0f }, { 96000.0, 110.0f, 1, 1.0f }, { 44100.0, 3000.0f, 1, 0.6f },
    };
    for (const auto& c : cases)
    {
        auto s = only ({ c.body });
        s.tonic = c.body;
        s.frame = c.frame;
        Orbit orbit (c.rate, s);
        const auto take = orbit.render (c.hz, (int) c.rate);
        const auto held = from (take.left, 0.2, c.rate);
        const double expected = c.body == 0 ? c.hz * (1.0 - c.frame) : c.hz;
        EXPECT_NEAR (12.0 * std::log2 (SignalProbe::crossingFrequency (held, c.rate) / expected), 0.0, 0.01)
            << c.rate << " Hz, body " << c.body << ", frame " << c.frame;
        EXPECT_NEAR (SignalProbe::rms (held), 0.62, 0.1) << "one body alone comes out at the mix level";
    }
}

TEST (OrbitOscillator, APlanetSoundsAtItsTrueRatiosToTheTonic)
{
    // Law 0, circles: Mars seen from the Earth is its own orbit (harmonic +1,
    // at 0.531677 of the year in a fixed frame) plus the Earth's (harmonic 0,
    // at the year), 1 : 0.656 in size. Tonic "Year" puts the year on the note.
    auto s = only ({ 4 });
    s.tonic = 0;
    s.frame = 0.0f;
    s.law = 0.0f;
    s.eccentricity = 0.0f;
    const double rate = 48000.0, note = 330.0;
    Orbit orbit (rate, s);
    const auto held = from (orbit.render ((float) note, 2 * (int) rate).left, 0.5, rate);

    const double own = SignalProbe::amplitudeAt (held, 0.531677 * note, rate);
    const double year = SignalProbe::amplitudeAt (held, note, rate);
    EXPECT_NEAR (year / own, 1.0 / orbitBodies[4].semiMajorAxis, 0.01);
    for (double elsewhere : { 0.4, 0.75, 1.5, 2.0 })
        EXPECT_LT (decibels (SignalProbe::amplitudeAt (held, elsewhere * note, rate) / own), -60.0) << elsewhere;

    // With Mars as the tonic its own orbit is the note.
    s.tonic = 4;
    Orbit tonic (rate, s);
    const auto tonicHeld = from (tonic.render ((float) note, 2 * (int) rate).left, 0.5, rate);
    EXPECT_GT (decibels (SignalProbe::amplitudeAt (tonicHeld, note, rate) / SignalProbe::rms (tonicHeld)), -6.0);
    EXPECT_NEAR (SignalProbe::amplitudeAt (tonicHeld, note / 0.531677, rate) / SignalProbe::amplitudeAt (tonicHeld, note, rate),
                 1.0 / orbitBodies[4].semiMajorAxis, 0.01);
}

TEST (OrbitOscillator, SilentLevelsAndAStillSunGiveSilence)
{
    // All levels 0.
    Orbit none (48000.0, only ({}));
    EXPECT_EQ (peakOf (none.render (220.0f, 48000)), 0.0f);

    // The Sun in a frame turning with the year stands still: its one partial
    // sits at 0 Hz, below the high-pass, and the body is silent.
    auto s = only ({ 0 });
    s.frame = 1.0f;
    Orbit still (48000.0, s);
    EXPECT_EQ (peakOf (still.render (220.0f, 48000)), 0.0f);
    EXPECT_EQ (still.osc->outputGain[0], 0.0f);
}

TEST (OrbitOscillator, ABodyWhoseClockStepsHalfAnOrbitPerSampleIsSilent)
{
    // Tonic Mars at frame 0.53 runs the clock at 20 times the note; the Sun
    // then moves at 0.47 of the clock. At 1150 Hz (a clock of 23 kHz) the
    // Sun sings at 10.8 kHz; at 1250 Hz the clock steps more than half an
    // orbit per sample, and the Sun falls silent though its 11.75 kHz would
    // fit.
    auto s = only ({ 0 });
    s.frame = 0.53f;
    s.tonic = 4;
    Orbit below (48000.0, s), above (48000.0, s);
    const auto heard = from (below.render (1150.0f, 24000).left, 0.1, 48000.0);
    EXPECT_GT (SignalProbe::rms (heard), 0.3);
    EXPECT_GT (SignalProbe::amplitudeAt (heard, 0.47 * 1150.0 / 0.05, 48000.0), 0.5);
    const auto gone = above.render (1250.0f, 24000);
    EXPECT_EQ (peakOf (gone), 0.0f);
    EXPECT_GT (above.osc->earthStep[0], 0.5);
}

TEST (OrbitOscillator, PhasesStayInTheirRangeWhenTheClockStepsAWholeOrbitPerSample)
{
    // Tonic Neptune at frame 0 runs the clock at 20 times the note: near
    // D#7 at 48 kHz the Earth steps more than a whole orbit per sample. A
    // minute of it, without and with fold, at D#7 and higher.
    const double rate = 48000.0;
    for (bool fold : { false, true })
    {
        for (float hz : { 2489.0f, 6000.0f })
        {
            OrbitSettings s;
            s.tonic = 8;
            s.frame = 0.0f;
            s.fold = fold;
            Orbit orbit (rate, s);
            ASSERT_GT (hz / 0.05 / rate, 1.0);

            float peak = 0.0f;
            for (int second = 0; second < 60; ++second)
            {
                const auto take = orbit.render (hz, (int) rate);
                ASSERT_TRUE (allFinite (take)) << second;
                peak = std::max (peak, peakOf (take));
                for (int b = 0; b < 9; ++b)
                {
                    ASSERT_TRUE (orbit.osc->bodyPhase[b] >= 0.0 && orbit.osc->bodyPhase[b] < 1.0) << b;
                    ASSERT_TRUE (orbit.osc->earthPhase[b] >= 0.0 && orbit.osc->earthPhase[b] < 1.0) << b;
                }
            }
            // Neptune itself (and without fold everything) lies past the band.
            EXPECT_EQ (orbit.osc->outputGain[8], 0.0f);
            if (! fold)
            {
                EXPECT_EQ (peak, 0.0f);
            }
            else
            {
                EXPECT_LT (peak, 8.0f);
            }
        }
    }
}

TEST (OrbitOscillator, ANoteStartsWithoutAThumpFromTheSlowMotion)
{
    // At frame 0.53 Mars barely moves: its large, slow part lies far below
    // the high-pass, which must not let the note's first sample through as
    // a step.
    auto s = only ({ 1, 2, 3, 4 });
    s.tonic = 1;
    s.frame = 0.53f;
    for (float hz : { 55.0f, 220.0f })
    {
        Orbit orbit (48000.0, s);
        const auto take = orbit.render (hz, 48000);
        float onset = 0.0f, held = 0.0f;
        for (size_t i = 0; i < take.left.size(); ++i)
            (i < 4800 ? onset : held) = std::max (i < 4800 ? onset : held, std::abs (take.left[i]));
        EXPECT_LT (onset, 1.5f * held) << hz;
        EXPECT_EQ (take.left[0], 0.0f) << "the first sample is where the high-pass settles";
    }
}

TEST (OrbitOscillator, TheHighPassCornerFollowsTheNote)
{
    struct Case { float hz, corner; };
    const Case cases[] { { 20.0f, 12.0f }, { 34.2857f, 12.0f }, { 60.0f, 21.0f }, { 100.0f, 35.0f }, { 200.0f, 40.0f }, { 5000.0f, 40.0f } };
    for (const auto& c : cases)
    {
        Orbit orbit (48000.0, {});
        orbit.render (c.hz, 1);
        EXPECT_NEAR (orbit.osc->cornerHz, c.corner, 1.0e-3) << c.hz;
    }
}

TEST (OrbitOscillator, BodiesFadeOutAtTheTopOfTheBandAndGainsEase)
{
    // The Sun alone, the tonic, in a fixed frame: its one partial is the note.
    // Over the top 15 % of the band (0.45 of the rate) it fades to nothing.
    auto s = only ({ 0 });
    s.frame = 0.0f;
    struct Case { float hz, fade; };
    const Case cases[] { { 15000.0f, 1.0f }, { 19000.0f, 2600.0f / 3240.0f }, { 21000.0f, 600.0f / 3240.0f }, { 21700.0f, 0.0f } };
    for (const auto& c : cases)
    {
        Orbit orbit (48000.0, s);
        orbit.render (c.hz, 1);
        EXPECT_NEAR (orbit.osc->outputGain[0], 0.62f * c.fade, 1.0e-3f) << c.hz;
    }

    // A new level is approached by a quarter of the way per control period,
    // never in one step.
    Orbit orbit (48000.0, s);
    orbit.render (440.0f, 32);
    EXPECT_NEAR (orbit.osc->outputGain[0], 0.62f, 1.0e-4f);
    orbit.s.levels[0] = 0.5f;
    orbit.render (440.0f, 32);
    EXPECT_NEAR (orbit.osc->outputGain[0], 0.62f - 0.25f * 0.31f, 1.0e-4f);
    orbit.render (440.0f, 32 * 40);
    EXPECT_NEAR (orbit.osc->outputGain[0], 0.31f, 1.0e-4f);
}

TEST (OrbitOscillator, WidthSpreadsTheTwoAxesAcrossTheStereoPair)
{
    // The Sun alone traces a circle: x and y are a cosine and a sine.
    auto s = only ({ 0 });
    s.frame = 0.0f;
    s.width = 0.0f;
    Orbit narrow (48000.0, s);
    const auto mono = narrow.render (440.0f, 24000);
    for (size_t i = 0; i < mono.left.size(); ++i)
        ASSERT_EQ (mono.left[i], mono.right[i]) << i;

    s.width = 1.0f;
    Orbit wide (48000.0, s);
    const auto stereo = wide.render (440.0f, 48000);
    const auto l = from (stereo.left, 0.2, 48000.0), r = from (stereo.right, 0.2, 48000.0);
    double lr = 0.0, ll = 0.0, rr = 0.0;
    for (size_t i = 0; i < l.size(); ++i)
    {
        lr += (double) l[i] * r[i];
        ll += (double) l[i] * l[i];
        rr += (double) r[i] * r[i];
    }
    EXPECT_NEAR (lr / std::sqrt (ll * rr), 0.0, 0.05) << "x + y against x - y";
    EXPECT_NEAR (ll / rr, 1.0, 0.05);
    EXPECT_NEAR (SignalProbe::rms (l) / SignalProbe::rms (from (mono.left, 0.2, 48000.0)), std::sqrt (2.0), 0.05);
}

TEST (OrbitOscillator, TheSkySetsTheStartingPositionsBrightnessAndDetail)
{
    const double rate = 48000.0;

    // A quarter orbit further on in the sky is a quarter cycle later in the
    // sound (375 Hz: 128 samples a cycle).
    auto sun = only ({ 0 });
    sun.frame = 0.0f;
    SkyModRecord sky;
    Orbit early (rate, sun), late (rate, sun);
    const auto a = early.render (375.0f, 24000, sky);
    sky.orbitPhase[0] = 0.25f;
    const auto b = late.render (375.0f, 24000, sky);
    for (size_t i = 9600; i < 9700; ++i)
        ASSERT_NEAR (b.left[i], a.left[i + 32], 2.0e-3) << i;

    // A note takes its positions again at every start.
    late.osc->initialised = false;
    sky.orbitPhase[0] = 0.0f;
    late.render (375.0f, 1, sky);
    EXPECT_NEAR (late.osc->earthPhase[0], 375.0 / rate, 1.0e-9);

    // Brightness: the brighter of two bodies is the louder, the mix stays at
    // its level.
    auto pair = only ({ 0, 1 });
    pair.frame = 0.0f;
    SkyModRecord bright;
    bright.brightnessGain[1] = 4.0f;
    Orbit even (rate, pair), moonlit (rate, pair);
    const auto plain = from (even.render (100.0f, 48000).left, 0.5, rate);
    const auto lit = from (moonlit.render (100.0f, 48000, bright).left, 0.5, rate);
    const double moonHz = 100.0 * 13.36875;
    EXPECT_NEAR (SignalProbe::amplitudeAt (plain, moonHz, rate) / SignalProbe::amplitudeAt (plain, 100.0, rate), 1.0, 0.05);
    EXPECT_NEAR (SignalProbe::amplitudeAt (lit, moonHz, rate) / SignalProbe::amplitudeAt (lit, 100.0, rate), 4.0, 0.2);
    EXPECT_NEAR (SignalProbe::rms (lit) / SignalProbe::rms (plain), 1.0, 0.1);

    // Below the horizon a body loses its sharp detail (and only while the sky
    // acts on the orbit).
    auto venus = only ({ 3 });
    venus.frame = 1.0f;
    venus.law = 3.0f;
    SkyModRecord set;
    set.elevation[3] = 0.0f;
    const auto centroid = [&] (const OrbitSettings& settings, const SkyModRecord& record)
    {
        Orbit orbit (rate, settings);
        return SignalProbe::spectralCentroid (from (orbit.render (110.0f, 36000, record).left, 0.5, rate), rate);
    };
    const double risen = centroid (venus, {});
    EXPECT_LT (centroid (venus, set), 0.7 * risen);
    venus.sky = 0.0f;
    EXPECT_NEAR (centroid (venus, set), risen, 1.0);
}

TEST (OrbitOscillator, PlayingAllocatesNothing)
{
    Orbit orbit (48000.0, {});
    orbit.render (220.0f, 512);
    const SkyModRecord sky;
    float left = 0.0f, right = 0.0f;

    ScopedAllocationCount heap;
    for (int round = 0; round < 40; ++round)
    {
        auto& s = orbit.s;
        s.fold = round % 3 == 0;
        s.law = (float) (round % 5);
        s.soften = (float) (round % 4) * 0.3f;
        s.frame = round % 2 == 0 ? 0.53f : 0.0f;
        setupOrbitPartials (orbit.partials, s.law, s.soften, s.frame);
        if (round % 7 == 0)
            orbit.osc->initialised = false;
        for (int i = 0; i < 512; ++i)
        {
            if (i % 32 == 0)
                orbit.osc->controlUpdate (55.0f * (float) (1 + round % 9), s, sky, orbit.partials);
            orbit.osc->render (left, right);
        }
    }
    EXPECT_EQ (heap.allocations(), 0);
    EXPECT_EQ (heap.releases(), 0);
    EXPECT_TRUE (std::isfinite (left) && std::isfinite (right));
}

TEST (OrbitOscillator, SettingsBeyondTheirRangesStayFiniteAndBounded)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float values[] { -1.0e6f, -1.0f, 0.0f, 0.5f, 1.0f, 3.0f, 1.0e6f, nan, inf, -inf };
    const float notes[] { 0.0f, 1.0e-3f, 20.0f, 5000.0f, 1.0e6f, nan, inf };

    for (int round = 0; round < 120; ++round)
    {
        OrbitSettings s;
        s.tonic = round % 13 - 2;
        s.frame = values[round % 10];
        s.law = values[(round / 2) % 10];
        s.soften = values[(round / 3) % 10];
        s.eccentricity = values[(round / 5) % 10];
        s.fold = round % 2 == 1;
        s.sky = values[(round / 7) % 10];
        s.width = values[(round / 11) % 10];
        for (int b = 0; b < 9; ++b)
            s.levels[b] = values[(round + b) % 10];
        SkyModRecord sky;
        for (int b = 0; b < 9; ++b)
        {
            sky.orbitPhase[b] = values[(round + 3 * b) % 10];
            sky.brightnessGain[b] = values[(round + 5 * b) % 10];
            sky.elevation[b] = values[(round + 7 * b) % 10];
        }
        sky.frameRotation = values[round % 7];

        Orbit orbit (round % 2 == 0 ? 44100.0 : 96000.0, s);
        const auto take = orbit.render (notes[round % 7], 4800, sky);
        ASSERT_TRUE (allFinite (take)) << "round " << round;
        EXPECT_LT (peakOf (take), 100.0f) << "round " << round;
    }
}

namespace
{
    struct GridCase
    {
        float hz;
        int tonic;
        float frame;
        bool fold;
        float law, eccentricity;
    };

    void PrintTo (const GridCase& c, std::ostream* os)
    {
        *os << c.hz << " Hz, tonic " << c.tonic << ", frame " << c.frame << (c.fold ? ", fold" : "") << ", law " << c.law
            << ", eccentricity " << c.eccentricity;
    }

    // Every note, tonic and frame, with fold, law and eccentricity spread
    // across them so that every pair of values meets.
    std::vector<GridCase> grid()
    {
        const float notes[] { 20.0f, 110.0f, 440.0f, 2489.0f, 5000.0f };
        const float frames[] { 0.0f, 0.53f, 1.0f };
        const float laws[] { 0.0f, 2.0f, 4.0f };
        const float eccentricities[] { 0.0f, 1.0f, 3.0f };
        std::vector<GridCase> cases;
        for (int i = 0; i < 30; ++i)
            cases.push_back ({ notes[i % 5], i % 10, frames[i % 3], (i / 3) % 2 == 1, laws[(i / 2) % 3], eccentricities[(i / 6) % 3] });
        return cases;
    }
}

class OrbitGrid : public ::testing::TestWithParam<GridCase> {};

TEST_P (OrbitGrid, TenSecondsAreFiniteBoundedAndCentred)
{
    const auto& c = GetParam();
    OrbitSettings s;
    s.tonic = c.tonic;
    s.frame = c.frame;
    s.fold = c.fold;
    s.law = c.law;
    s.eccentricity = c.eccentricity;
    SkyModRecord sky;
    for (int b = 0; b < 9; ++b)
    {
        sky.orbitPhase[b] = 0.11f * (float) b;
        sky.elevation[b] = b % 3 == 0 ? 0.2f : 1.0f;
    }

    const double rate = 48000.0;
    Orbit orbit (rate, s);
    const auto take = orbit.render (c.hz, 10 * (int) rate, sky);
    ASSERT_TRUE (allFinite (take));
    // The normalising gain is taken on circular orbits: eccentric orbits at
    // the steepest law pass closer and peak higher (up to about 50), but
    // nothing runs away.
    EXPECT_LT (peakOf (take), 64.0f);
    EXPECT_LT (SignalProbe::rms (take.left), 6.0);
    const double rms = SignalProbe::rms (take.left);
    EXPECT_LT (std::abs (SignalProbe::mean (take.left)), 0.001 + 0.02 * rms) << "rms " << rms;
    EXPECT_LT (std::abs (SignalProbe::mean (take.right)), 0.001 + 0.02 * rms);

    // Silent only where the clock itself runs past half the sample rate.
    if (! c.fold && orbit.osc->clockRate[0] >= 0.5 * rate)
    {
        EXPECT_EQ (rms, 0.0);
    }
    else
    {
        EXPECT_GT (rms, 0.3);
    }
}

INSTANTIATE_TEST_SUITE_P (NotesTonicsFrames, OrbitGrid, ::testing::ValuesIn (grid()),
                          [] (const ::testing::TestParamInfo<GridCase>& param)
                          {
                              const auto& c = param.param;
                              return "Hz" + std::to_string ((int) c.hz) + "Tonic" + std::to_string (c.tonic) + "Frame"
                                     + std::to_string ((int) (c.frame * 100)) + (c.fold ? "Fold" : "") + "Law"
                                     + std::to_string ((int) c.law) + "Ecc" + std::to_string ((int) c.eccentricity);
                          });
