// Rain and the rumble bed through the real processor: they follow the sky,
// the world-boost gestures and their parameters.
#include "tests/support/SignalProbe.h"
#include "tests/worldlayers/WorldLayersTestSupport.h"

#include <gtest/gtest.h>

using namespace WorldLayersTest;

namespace
{
// Energy above a one-pole split at splitHz over the energy below it.
double tilt (const std::vector<float>& x, double splitHz, double rate, size_t from = 0)
{
    const double k = 1.0 - std::exp (-juce::MathConstants<double>::twoPi * splitHz / rate);
    double state = 0.0, low = 0.0, high = 0.0;
    for (size_t i = from; i < x.size(); ++i)
    {
        state += (x[i] - state) * k;
        low += state * state;
        high += (x[i] - state) * (x[i] - state);
    }
    return high / low;
}

// The steady rain of a sky after its 8 s rise: the RMS of two seconds.
double steadyRain (const NeutralSky& sky, float influence = 1.0f, float rainBoost = 0.0f)
{
    auto p = worldProcessor();
    setRaw (*p, Slot::astroInfluence, influence);
    holdSky (*p, sky);
    p->worldBoostLevels[0].store (rainBoost);
    renderSeconds (*p, 8.5, 512, false);
    return rmsOf (renderSeconds (*p, 2.0).left);
}
} // namespace

TEST (Rain, FollowsTheRainAndCloudOfTheSkyAndTheRainGesture)
{
    const double none = steadyRain (silentSky());
    const double cloudOnly = steadyRain (silentSky().with (skyCloud, 1.0f));
    const double light = steadyRain (silentSky().with (skyRain, 0.4f));
    const double heavy = steadyRain (silentSky().with (skyRain, 1.0f));
    const double noSkyAmount = steadyRain (silentSky().with (skyRain, 1.0f), 0.0f);
    const double gesture = steadyRain (silentSky(), 0.0f, 1.0f);

    EXPECT_EQ (none, 0.0);
    EXPECT_EQ (noSkyAmount, 0.0);
    EXPECT_GT (cloudOnly, 0.0);
    EXPECT_GT (light, cloudOnly * 2.0);
    EXPECT_GT (heavy, light * 1.5);
    // The gesture's rain counts without the sky amount; it decays over 5 s,
    // so it is lighter than a held sky of rain 1 but still rain.
    EXPECT_GT (gesture, cloudOnly);
}

TEST (Rain, ResonantRainRingsAtItsFourTunedFrequencies)
{
    const double rate = 48000.0;
    auto p = worldProcessor (rate);
    setRaw (*p, Slot::astroInfluence, 1.0f);
    setRaw (*p, Slot::rainMode, 0.0f);
    setRaw (*p, Slot::rainColor, 0.5f);
    holdSky (*p, silentSky().with (skyRain, 1.0f));
    renderSeconds (*p, 8.5, 512, false);
    const auto out = renderSeconds (*p, 4.0);

    // Two octaves either side of 110 Hz with the colour: 111 Hz here, and
    // its multiples 4, 6, 11 and 16 slightly detuned.
    const double base = 300.0 * std::exp2 (0.5 * 4.7);
    const double f0 = 110.0 * std::exp2 (0.5 * std::log2 (base / 1500.0));
    const auto strongestNear = [&] (double hz)
    {
        double best = 0.0;
        for (double f = hz - 2.0; f <= hz + 2.0; f += 0.25)
            best = std::max (best, SignalProbe::amplitudeAt (out.left, f, rate));
        return best;
    };
    // Each ringing far above the sound a sixth of its frequency either side.
    for (double multiplier : { 4.0 * 0.997, 6.0 * 1.003, 11.0 * 0.997, 16.0 * 1.003 })
    {
        const double hz = f0 * multiplier;
        const double around = std::max (strongestNear (hz * 5.0 / 6.0), strongestNear (hz * 7.0 / 6.0));
        EXPECT_GT (strongestNear (hz), 10.0 * around) << hz << " Hz";
    }
}

TEST (Rain, OffLetsTheTailDieAwayAndThenAddsNothing)
{
    for (int mode : { 0, 1, 2 })
    {
        auto p = worldProcessor();
        setRaw (*p, Slot::astroInfluence, 1.0f);
        setRaw (*p, Slot::rainMode, (float) mode);
        holdSky (*p, silentSky().with (skyRain, 1.0f));
        renderSeconds (*p, 9.0, 512, false);

        setRaw (*p, Slot::rainMode, 3.0f);
        const auto out = renderSeconds (*p, 1.0);
        EXPECT_GT (peakOf (out.left, 0, 32), 0.0f) << mode << ": the tail";
        EXPECT_EQ (peakOf (out.left, 24000), 0.0f) << mode << ": silence after half a second";
        EXPECT_EQ (p->rain.outL, 0.0f);
    }
}

TEST (Rumble, FollowsTheQuakeSignalsAndTheQuakeLevelAndStaysLow)
{
    const double rate = 48000.0;
    struct Result
    {
        double rms, tilt;
    };
    const auto steadyRumble = [&] (float rumble, float rumbleHi, float quakeLevel, float quakeBoost)
    {
        auto p = worldProcessor (rate);
        // The same noise and gusts for every case, so levels compare exactly.
        p->rumble.random.setSeed (17);
        setRaw (*p, Slot::quakeLevel, quakeLevel);
        holdSky (*p, silentSky().with (skyRumble, rumble).with (skyRumbleHi, rumbleHi));
        p->worldBoostLevels[1].store (quakeBoost);
        renderSeconds (*p, 3.0, 512, false);
        const auto out = renderSeconds (*p, 2.0);
        EXPECT_TRUE (out.allFinite);
        EXPECT_LE (out.peak, 0.3f) << "at most 0.3 with a full gust";
        return Result { rmsOf (out.left), rmsOf (out.left) > 0.0 ? tilt (out.left, 300.0, rate) : 0.0 };
    };

    EXPECT_EQ (steadyRumble (0.0f, 0.0f, 1.0f, 0.0f).rms, 0.0);
    EXPECT_EQ (steadyRumble (1.0f, 1.0f, 0.0f, 0.0f).rms, 0.0) << "quake level 0 silences the bed";

    const auto dark = steadyRumble (1.0f, 0.0f, 1.0f, 0.0f);
    const auto bright = steadyRumble (1.0f, 1.0f, 1.0f, 0.0f);
    const auto half = steadyRumble (0.5f, 0.0f, 1.0f, 0.0f);
    EXPECT_GT (dark.rms, 0.03);
    EXPECT_NEAR (half.rms / dark.rms, 0.5, 0.01);
    EXPECT_LT (dark.tilt, 0.1) << "a bed below 300 Hz";
    EXPECT_GT (bright.tilt, 3.0 * dark.tilt) << "brighter with Rumble Hi";

    // The quake gesture alone brings a bright bed at half its level.
    const auto gesture = steadyRumble (0.0f, 0.0f, 1.0f, 1.0f);
    EXPECT_GT (gesture.rms, 0.01);
    EXPECT_GT (gesture.tilt, dark.tilt);
}
