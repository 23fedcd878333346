// Earthquake thumps through the real processor: the pitch that glides down
// and the decay a quake's magnitude gives, the world-event countdown and the
// quake level.
#include "tests/worldlayers/WorldLayersTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace WorldLayersTest;

namespace
{
// Upward zero crossings, interpolated, in seconds.
std::vector<double> upwardCrossings (const std::vector<float>& x, double rate)
{
    std::vector<double> times;
    for (size_t i = 1; i < x.size(); ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
            times.push_back (((double) (i - 1) + x[i - 1] / (x[i - 1] - x[i])) / rate);
    return times;
}

bool silent (const Rendered& r)
{
    return r.peak == 0.0f;
}
} // namespace

TEST (QuakeThump, PitchGlidesDownAndDecaysAsTheMagnitudeGives)
{
    struct Case
    {
        float magnitude;
        double startHz, glideSeconds, amplitude, decaySeconds;
    };
    // Magnitude 2 and below: 105 Hz, 0.22, 0.6 s; 8 and above: 50 Hz, 0.77, 5.1 s.
    const Case cases[] = {
        { 2.0f, 105.0, 0.12, 0.22, 0.6 }, { 1.0f, 105.0, 0.12, 0.22, 0.6 },
        { 8.0f, 50.0, 0.37, 0.77, 5.1 }, { 9.5f, 50.0, 0.37, 0.77, 5.1 },
        { 5.0f, 77.5, 0.245, 0.495, 2.85 },
    };
    for (double rate : { 44100.0, 96000.0 })
        for (const auto& c : cases)
        {
            const auto where = "magnitude " + juce::String (c.magnitude) + " at " + juce::String (rate) + " Hz";
            auto p = worldProcessor (rate, 512);
            p->postWorldEvent (c.magnitude, 0.0f);
            const auto out = renderSeconds (*p, 3.0);
            ASSERT_TRUE (out.allFinite) << where;

            // Pitch: every cycle between two upward crossings holds one
            // cycle of 26 Hz + (start - 26) e^(-t / glide).
            const auto crossings = upwardCrossings (out.left, rate);
            ASSERT_GT (crossings.size(), 60u) << where;
            for (size_t i = 1; i < crossings.size(); ++i)
            {
                const double t1 = crossings[i - 1], t2 = crossings[i];
                const double cycles = 26.0 * (t2 - t1)
                                    + (c.startHz - 26.0) * c.glideSeconds * (std::exp (-t1 / c.glideSeconds) - std::exp (-t2 / c.glideSeconds));
                EXPECT_NEAR (cycles, 1.0, 0.01) << where << ", cycle from " << t1 << " s";
            }

            // Level: once the 8 ms attack is over, every crest of the sine
            // lies on start level x e^(-t / decay).
            for (double t : { 0.1, 0.5, 1.0, 2.0 })
            {
                size_t crest = (size_t) (t * rate);
                for (size_t i = crest; i < (size_t) ((t + 0.05) * rate); ++i)
                    if (std::abs (out.left[i]) > std::abs (out.left[crest]))
                        crest = i;
                const double expected = c.amplitude * std::exp (-((double) crest + 1.0) / rate / c.decaySeconds);
                EXPECT_NEAR (std::abs (out.left[crest]), expected, 0.01 * expected) << where << ", crest near " << t << " s";
            }

            // Both sides hear it alike.
            EXPECT_EQ (out.left, out.right) << where;
        }
}

TEST (QuakeThump, QuakeLevelScalesTheThumpAndTheRumbleBoost)
{
    auto p = worldProcessor();
    setRaw (*p, Slot::quakeLevel, 0.0f);
    p->postWorldEvent (6.0f, 0.0f);
    const auto block = renderSamples (*p, 512);

    // A silent thump, freed at the end of its block, and no boost.
    EXPECT_TRUE (silent (block));
    EXPECT_FALSE (p->thumps[0].active);
    EXPECT_EQ (p->rumbleBoost, 0.0f);
    EXPECT_LT (p->worldEvents.slots[0].countdown.load(), 0) << "the slot is free again";

    // At level 2 the thump is twice as loud as at 1; the boost rises by
    // q x 0.7 x min(level, 1).
    float peaks[2] {};
    for (int i = 0; i < 2; ++i)
    {
        auto q = worldProcessor();
        setRaw (*q, Slot::quakeLevel, i == 0 ? 1.0f : 2.0f);
        q->postWorldEvent (6.0f, 0.0f);
        peaks[i] = renderSeconds (*q, 0.2).peak;
        EXPECT_NEAR (q->rumbleBoost, (4.0f / 6.0f) * 0.7f * (float) std::exp (-0.2 / 1.2), 0.01f);
    }
    EXPECT_NEAR (peaks[1] / peaks[0], 2.0f, 0.01f);
}

TEST (QuakeThump, AnEventDueWithinTheBlockSoundsInItAndOneSampleLaterInTheNext)
{
    for (int blockSize : { 1, 64, 512 })
    {
        auto p = worldProcessor (48000.0, blockSize);
        auto& slot = p->worldEvents.slots[3];
        slot.magnitude.store (5.0f);
        slot.countdown.store (blockSize);
        EXPECT_FALSE (silent (renderSamples (*p, blockSize, blockSize))) << blockSize;
        EXPECT_LT (slot.countdown.load(), 0) << blockSize;

        auto q = worldProcessor (48000.0, blockSize);
        auto& late = q->worldEvents.slots[0];
        late.magnitude.store (5.0f);
        late.countdown.store (blockSize + 1);
        EXPECT_TRUE (silent (renderSamples (*q, blockSize, blockSize))) << blockSize;
        EXPECT_EQ (late.countdown.load(), 1) << blockSize;
        EXPECT_FALSE (silent (renderSamples (*q, blockSize, blockSize))) << blockSize;
        EXPECT_LT (late.countdown.load(), 0) << blockSize;
    }
}

TEST (QuakeThump, TheCountdownRunsWhileTheWorldIsFrozenAndTheThumpWaits)
{
    auto p = worldProcessor();
    p->recorder.freezeWorld.store (true);
    p->postWorldEvent (8.0f, 0.02f);

    EXPECT_TRUE (silent (renderSeconds (*p, 0.1)));
    EXPECT_LT (p->worldEvents.slots[0].countdown.load(), 0) << "counted down and taken";
    EXPECT_TRUE (p->thumps[0].active);
    EXPECT_GT (p->rumbleBoost, 0.0f);

    // Unfrozen, the thump plays from its start.
    p->recorder.freezeWorld.store (false);
    const auto out = renderSeconds (*p, 0.1);
    EXPECT_NEAR (out.peak, 0.77f * std::exp (-0.1f / 5.1f), 0.03f);
}

TEST (QuakeThump, FourThumpsAtOnceAndAFifthOnlySwellsTheRumble)
{
    auto p = worldProcessor();
    setRaw (*p, Slot::quakeLevel, 0.5f);
    for (int i = 0; i < 5; ++i)
        p->postWorldEvent (8.0f, 0.0f);
    renderSamples (*p, 512);

    for (const auto& thump : p->thumps)
        EXPECT_TRUE (thump.active);
    for (const auto& slot : p->worldEvents.slots)
        EXPECT_LT (slot.countdown.load(), 0);
    // Five raises of 0.35 each, limited to 1, then one block's decay.
    EXPECT_NEAR (p->rumbleBoost, 1.0f, 1.0e-6f);
}
