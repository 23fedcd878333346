// The delay section on its own: where the repeats land, how they fall, the
// mix law, ping-pong, the wow's swing and the limits of every setting.
#include "tests/effects/EffectsTestSupport.h"
#include "tests/support/PageFaultCounter.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace EffectsTest;

namespace
{
// A delay prepared at the rate with the settings' targets reached.
void settleDelay (StereoDelay& delay, double rate, const FxSettings& s)
{
    delay.setParameters (s);
    delay.prepare (specOf (rate));
}
} // namespace

TEST (StereoDelay, AnImpulseReturnsAfterTheTapThenEveryTapScaledByTheFeedback)
{
    StereoDelay delay;
    settleDelay (delay, 48000.0, delayOnly (0.35f, 0.5f, 0.5f, 1.0f));

    auto b = impulse (2, 60000);
    delay.process (b);

    EXPECT_LT (b.getMagnitude (0, 0, 16800), 1.0e-6f) << "mix 1: nothing before the first repeat";
    EXPECT_EQ (peakIndex (b, 0, 0, 20000), 16800) << "0.35 s at 48 kHz";
    EXPECT_NEAR (b.getSample (0, 16800), 1.0f, 1.0e-6f) << "the first repeat is the impulse itself";
    EXPECT_EQ (peakIndex (b, 1, 0, 30000), 24000) << "the right tap, 0.5 s";

    const int second = peakIndex (b, 0, 30000, 40000);
    const int third = peakIndex (b, 0, 45000, 55000);
    EXPECT_NEAR (second, 33600, 2);
    EXPECT_NEAR (third, 50400, 2);

    // Each repeat is the last one times the feedback, through the tone
    // low-pass and the low cut, which only take away.
    const float r1 = b.getSample (0, second) / b.getSample (0, 16800);
    const float r2 = b.getSample (0, third) / b.getSample (0, second);
    for (float r : { r1, r2 })
    {
        EXPECT_LE (r, 0.5f + 1.0e-4f);
        EXPECT_GT (r, 0.35f);
    }
}

TEST (StereoDelay, MixZeroIsTheInputWhileTheLineFillsAndMixOneIsOnlyTheRepeats)
{
    StereoDelay delay;
    auto s = delayOnly (0.35f, 0.35f, 0.0f, 0.0f);
    settleDelay (delay, 48000.0, s);

    const auto input = noise (2, 96000, 0.5f, 7);
    auto b = input;
    inBlocks (b, 512, [&] (auto& view) { delay.process (view); });
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            ASSERT_EQ (b.getSample (c, i), input.getSample (c, i)) << "channel " << c << " sample " << i;

    // Mix 1 (after its 50 ms glide): the noise heard 16800 samples late.
    s.delayMix = 1.0f;
    delay.setParameters (s);
    auto later = noise (2, 48000, 0.5f, 8);
    const auto laterInput = later;
    inBlocks (later, 512, [&] (auto& view) { delay.process (view); });
    for (int c = 0; c < 2; ++c)
    {
        for (int i = 2400; i < 16800; ++i)
            ASSERT_NEAR (later.getSample (c, i), input.getSample (c, 96000 - 16800 + i), 1.0e-5f) << "sample " << i;
        for (int i = 16800; i < 48000; ++i)
            ASSERT_NEAR (later.getSample (c, i), laterInput.getSample (c, i - 16800), 1.0e-5f) << "sample " << i;
    }
}

TEST (StereoDelay, AtCrossOneEveryRepeatChangesSides)
{
    StereoDelay delay;
    settleDelay (delay, 48000.0, delayOnly (0.1f, 0.1f, 0.8f, 1.0f, 1.0f));

    auto b = impulse (2, 5 * 4800 + 2400, 0);
    delay.process (b);

    for (int k = 1; k <= 5; ++k)
    {
        const int from = k * 4800 - 100, to = k * 4800 + 100;
        const int heard = (k % 2 == 1) ? 0 : 1;
        const double here = energy (b, heard, from, to);
        const double there = energy (b, 1 - heard, from, to);
        EXPECT_GT (here, 0.01) << "repeat " << k;
        EXPECT_LT (there, here * 1.0e-6) << "repeat " << k << " leaks to the other side";
    }
}

TEST (StereoDelay, WowOneSwingsTheTapsBy6MillisecondsAQuarterPeriodApart)
{
    StereoDelay delay;
    auto s = delayOnly (0.35f, 0.35f, 0.0f, 1.0f);
    s.delayWow = 1.0f;
    settleDelay (delay, 48000.0, s);

    // A click every 1000 samples; each repeat shows the tap's length at the
    // moment it is read.
    const int spacing = 1000, length = 16800 + 2 * 48000;
    juce::AudioBuffer<float> b (2, length);
    b.clear();
    for (int i = 0; i < length; i += spacing)
        for (int c = 0; c < 2; ++c)
            b.setSample (c, i, 1.0f);
    delay.process (b);

    int shortest[2] = { 1 << 30, 1 << 30 }, longest[2] = { 0, 0 }, longestAt[2] = { 0, 0 };
    for (int emitted = 0; emitted + 16800 + 400 < length; emitted += spacing)
        for (int c = 0; c < 2; ++c)
        {
            const int heard = peakIndex (b, c, emitted + 16800 - 400, emitted + 16800 + 400);
            const int lag = heard - emitted;
            shortest[c] = std::min (shortest[c], lag);
            if (lag > longest[c])
            {
                longest[c] = lag;
                longestAt[c] = heard;
            }
        }

    for (int c = 0; c < 2; ++c)
    {
        EXPECT_NEAR (longest[c], 16800 + 288, 6) << "channel " << c;
        EXPECT_NEAR (shortest[c], 16800 - 288, 6) << "channel " << c;
    }

    // The right tap (cosine) is longest a quarter of the 0.57 Hz period
    // before the left one (sine).
    const double quarter = 48000.0 / 0.57 / 4.0;
    const double apart = std::fmod (longestAt[0] - longestAt[1] + 4.0 * quarter, 4.0 * quarter);
    EXPECT_NEAR (apart, quarter, 0.05 * quarter);
}

TEST (StereoDelay, SettingsAreHeldInsideTheirLimits)
{
    struct Case
    {
        const char* what;
        void (*set) (FxSettings&);
        float (*read) (const StereoDelay&);
        float expected;
    };
    const Case cases[] = {
        { "time 3 s is 2 s", [] (FxSettings& s) { s.delayTimeL = 3.0f; }, [] (const StereoDelay& d) { return d.timeLeft.getTargetValue(); }, 96000.0f },
        { "time 0 is 1 ms", [] (FxSettings& s) { s.delayTimeR = 0.0f; }, [] (const StereoDelay& d) { return d.timeRight.getTargetValue(); }, 48.0f },
        { "feedback 1.2 is 0.97", [] (FxSettings& s) { s.delayFeedback = 1.2f; }, [] (const StereoDelay& d) { return d.feedback.getTargetValue(); }, 0.97f },
        { "feedback -1 is 0", [] (FxSettings& s) { s.delayFeedback = -1.0f; }, [] (const StereoDelay& d) { return d.feedback.getTargetValue(); }, 0.0f },
        { "tone 50 Hz is 100 Hz", [] (FxSettings& s) { s.delayTone = 50.0f; }, [] (const StereoDelay& d) { return d.toneFilter.getCutoffFrequency(); }, 100.0f },
        { "tone 30 kHz is 0.45 x rate", [] (FxSettings& s) { s.delayTone = 30000.0f; }, [] (const StereoDelay& d) { return d.toneFilter.getCutoffFrequency(); }, 21600.0f },
        { "tone 4 kHz stays", [] (FxSettings& s) { s.delayTone = 4000.0f; }, [] (const StereoDelay& d) { return d.toneFilter.getCutoffFrequency(); }, 4000.0f },
        { "mix 2 is 1", [] (FxSettings& s) { s.delayMix = 2.0f; }, [] (const StereoDelay& d) { return d.mix.getTargetValue(); }, 1.0f },
        { "cross -1 is 0", [] (FxSettings& s) { s.delayCross = -1.0f; }, [] (const StereoDelay& d) { return d.cross.getTargetValue(); }, 0.0f },
        { "wow 3 is 1", [] (FxSettings& s) { s.delayWow = 3.0f; }, [] (const StereoDelay& d) { return d.wow.getTargetValue(); }, 1.0f },
    };

    for (const auto& c : cases)
    {
        StereoDelay delay;
        delay.prepare (specOf (48000.0));
        FxSettings s;
        c.set (s);
        delay.setParameters (s);
        EXPECT_FLOAT_EQ (c.read (delay), c.expected) << c.what;
    }
}

TEST (StereoDelay, ANewRateKeepsTheTimesInSecondsAndTheToneBelowItsLimit)
{
    StereoDelay delay;
    delay.prepare (specOf (96000.0));
    auto s = delayOnly (2.0f, 0.5f, 0.97f, 1.0f);
    s.delayTone = 40000.0f;
    delay.setParameters (s);
    ASSERT_FLOAT_EQ (delay.toneFilter.getCutoffFrequency(), 40000.0f);

    delay.prepare (specOf (44100.0));
    EXPECT_FLOAT_EQ (delay.timeLeft.getCurrentValue(), 88200.0f);
    EXPECT_FLOAT_EQ (delay.timeRight.getCurrentValue(), 22050.0f);
    EXPECT_FLOAT_EQ (delay.toneFilter.getCutoffFrequency(), 19845.0f);

    // Processed at once, before any new setting: stable.
    auto b = noise (2, 4 * 44100, 1.0f, 3);
    inBlocks (b, 512, [&] (auto& view) { delay.process (view); });
    SampleCheck result;
    check (b, result);
    EXPECT_TRUE (result.allFinite);
    EXPECT_LT (result.peak, 40.0f);
}

TEST (StereoDelay, TheFirstLapOfTheLineTakesNoPageFault)
{
    // The write head goes round the whole 2 s line once: none of it may be
    // memory the system has yet to hand over, at any rate, and after a new
    // preparation at a higher one (whose line the framework sizes anew).
    //
    // A busy machine may take a fault of its own on memory that is in
    // place (moving pages while it compacts its memory), now and then; a
    // line left untouched faults in every lap. So a lap that faults is
    // tried again, up to three times, each with a delay and a buffer of
    // its own while the earlier ones are kept, so that no try runs on the
    // memory an earlier lap has touched.
    struct Case
    {
        double earlierRate, rate;
    };
    struct Lap
    {
        StereoDelay delay;
        juce::AudioBuffer<float> buffer;
    };
    for (const auto c : { Case { 0.0, 96000.0 }, Case { 0.0, 48000.0 }, Case { 44100.0, 96000.0 } })
    {
        std::vector<std::unique_ptr<Lap>> laps;
        long faults = -1;
        for (int attempt = 0; attempt < 3 && faults != 0; ++attempt)
        {
            const auto s = delayOnly (2.0f, 1.5f, 0.5f, 0.5f);
            auto& lap = *laps.emplace_back (std::make_unique<Lap>());
            auto& delay = lap.delay;
            if (c.earlierRate > 0.0)
                settleDelay (delay, c.earlierRate, s);
            settleDelay (delay, c.rate, s);

            lap.buffer = noise (2, (int) (2.2 * c.rate), 0.5f, 11);
            auto& b = lap.buffer;
            juce::AudioBuffer<float> first (b.getArrayOfWritePointers(), 2, 0, 64);
            delay.process (first);

            ScopedPageFaultCount counted;
            for (int start = 64; start + 64 <= b.getNumSamples(); start += 64)
            {
                juce::AudioBuffer<float> view (b.getArrayOfWritePointers(), 2, start, 64);
                delay.process (view);
            }
            faults = counted.count();
        }
        if (ScopedPageFaultCount::available())
        {
            EXPECT_EQ (faults, 0) << "at " << c.rate << " Hz, prepared before at " << c.earlierRate << " Hz, in three laps";
        }
    }
}
