// The plate and the cavity on their own: line lengths scaled to the rate,
// the decay, damping and colour laws and their limits, and a change of rate.
#include "tests/effects/EffectsTestSupport.h"

#include <gtest/gtest.h>

using namespace EffectsTest;

TEST (PlateReverb, LengthsAreScaledFromTheReferenceRate)
{
    PlateReverb plate;
    plate.prepare (specOf (44100.0));

    EXPECT_NEAR (plate.rateRatio, 1.4818f, 1.0e-4f);
    EXPECT_EQ (plate.inputAllPasses[0].delay, 210) << "142 x 1.4818 = 210.4";
    EXPECT_EQ (plate.inputAllPasses[3].delay, 410) << "277 x 1.4818 = 410.5";
    // The tap reads one sample short of the 6598 sample delay, while the buffer runs 8 samples
    // beyond it.
    EXPECT_EQ (plate.tankTaps[0], 6597) << "D1 is 4453 x 1.4818 = 6598 long";
    EXPECT_EQ (plate.tankDelays[0].length(), 6598 + 8);

    // The modulated all-passes leave room for the swing of their taps:
    // 672 x 1.4818 = 996, 12 x 1.4818 = 17.8 (17 whole samples).
    EXPECT_EQ (plate.allPassA.delay, 996 + 17 + 4);
    EXPECT_EQ (plate.allPassA.length(), 996 + 17 + 12);

    EXPECT_EQ (plate.outputTaps[0], 394) << "266 x 1.4818";
    EXPECT_EQ (plate.outputTaps[13], 179) << "121 x 1.4818";

    plate.prepare (specOf (8000.0));
    EXPECT_EQ (plate.inputAllPasses[1].delay, 29) << "shorter at a low rate";
}

// The rows fit two straight lines, decay = 0.45 + 0.52 x size and damping = 0.75 - 0.70 x tone, so
// the middle gives 0.71 and 0.40. The last two rows lie outside 0 to 1 and land on the ends, which
// holds decay at 0.97 at most.
TEST (PlateReverb, DecayFollowsSizeAndDampingFallsWithTone)
{
    struct Case
    {
        float size, tone, decay, damping;
    };
    const Case cases[] = {
        { 0.0f, 1.0f, 0.45f, 0.05f },
        { 1.0f, 0.0f, 0.97f, 0.75f },
        { 0.5f, 0.5f, 0.71f, 0.40f },
        { 3.0f, -2.0f, 0.97f, 0.75f },
        { -1.0f, 9.0f, 0.45f, 0.05f },
    };
    for (const auto& c : cases)
    {
        PlateReverb plate;
        plate.prepare (specOf (48000.0));
        plate.setParameters (c.size, 0.3f, 0.05f, c.tone);
        EXPECT_FLOAT_EQ (plate.decay.getTargetValue(), c.decay) << "size " << c.size;
        EXPECT_FLOAT_EQ (plate.damping.getTargetValue(), c.damping) << "tone " << c.tone;
    }

    PlateReverb plate;
    plate.prepare (specOf (48000.0));
    // The third argument is held between 0.001 and 0.2 s, so 1.0 gives 9600 samples and 0.0 gives
    // 48.
    plate.setParameters (0.5f, 0.3f, 1.0f, 0.5f);
    EXPECT_FLOAT_EQ (plate.predelaySamples.getTargetValue(), 0.2f * 48000.0f) << "predelay at most 0.2 s";
    plate.setParameters (0.5f, 0.3f, 0.0f, 0.5f);
    EXPECT_FLOAT_EQ (plate.predelaySamples.getTargetValue(), 0.001f * 48000.0f) << "predelay at least 1 ms";
}

TEST (CavityReverb, LineDelaysAndEchoTapFollowTheSize)
{
    struct Case
    {
        float size, line0, line7;
        int echoTap;
    };
    const Case cases[] = {
        { 0.0f, 1152.0f, 2269.44f, 16800 },
        { 1.0f, 3648.0f, 7186.56f, 31200 },
        { -5.0f, 1152.0f, 2269.44f, 16800 },
    };
    for (const auto& c : cases)
    {
        CavityReverb cavity;
        cavity.prepare (specOf (48000.0));
        cavity.setParameters (c.size, 0.3f, 0.5f, 0.0f, 0.0f, 0.0f);
        EXPECT_NEAR (cavity.targetDelay[0], c.line0, 0.01f) << "size " << c.size;
        EXPECT_NEAR (cavity.targetDelay[7], c.line7, 0.01f) << "size " << c.size;
        EXPECT_EQ (cavity.lineDelay[7].getCurrentValue(), cavity.targetDelay[7]) << "the first setting is at once";
        EXPECT_EQ (cavity.echoTap, c.echoTap) << "size " << c.size;
    }

    // Later changes glide over 250 ms.
    CavityReverb cavity;
    cavity.prepare (specOf (48000.0));
    cavity.setParameters (0.0f, 0.3f, 0.5f, 0.0f, 0.0f, 0.0f);
    cavity.setParameters (1.0f, 0.3f, 0.5f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ (cavity.lineDelay[0].getCurrentValue(), 1152.0f);
    // 250 ms is 12000 samples at 48 kHz: this block leaves the glide one step short, and the
    // single sample after it must land exactly on the target.
    juce::AudioBuffer<float> silence (2, 11999);
    silence.clear();
    cavity.process (silence);
    EXPECT_LT (cavity.lineDelay[0].getCurrentValue(), 3648.0f);
    juce::AudioBuffer<float> one (2, 1);
    one.clear();
    cavity.process (one);
    EXPECT_EQ (cavity.lineDelay[0].getCurrentValue(), cavity.targetDelay[0]);
    EXPECT_NEAR (cavity.targetDelay[0], 3648.0f, 0.01f);
}

TEST (CavityReverb, LineCutoffsFollowToneAndSkyWithinTheirLimits)
{
    // The cut-off a line's low-pass factor stands for.
    auto cutoffOf = [] (const CavityReverb& c, int line)
    {
        // Inverts factor = 1 - exp(-2 pi f / rate), so a factor of about 0.589 reads as 6800 Hz.
        // The 48000 must match the rate the cavity was prepared with.
        return -std::log (1.0 - (double) c.lineDamping[line].getTargetValue()) * 48000.0 / juce::MathConstants<double>::twoPi;
    };

    struct Case
    {
        const char* what;
        float tone, shape1, shape2, shape3;
        double low, high;   // lines 0..3, lines 4..7
    };
    const Case cases[] = {
        { "neutral sky", 0.5f, 0.0f, 0.0f, 0.0f, 6800.0, 6800.0 },
        { "high sun, active sky", 0.5f, 1.0f, 1.0f, 0.0f, 900.0, 900.0 },
        { "and tone 0", 0.0f, 1.0f, 1.0f, 0.0f, 900.0 * std::pow (2.0, -0.8), 900.0 * std::pow (2.0, -0.8) },
        { "twilight spreads, the lower half held at 500 Hz", 0.0f, 1.0f, 1.0f, 1.0f, 900.0 * std::pow (2.0, -0.8) * 1.4, 500.0 },
        { "bright tone held at 9 kHz", 1.0f, 0.0f, 0.0f, 1.0f, 9000.0, 6800.0 * std::pow (2.0, 0.8) * 0.6 },
        { "shapes above 1 count as 1", 0.5f, 4.0f, 4.0f, 0.0f, 900.0, 900.0 },
    };
    for (const auto& c : cases)
    {
        CavityReverb cavity;
        cavity.prepare (specOf (48000.0));
        cavity.setParameters (0.5f, 0.3f, c.tone, c.shape1, c.shape2, c.shape3);
        for (int line = 0; line < 8; ++line)
            EXPECT_NEAR (cutoffOf (cavity, line), line < 4 ? c.low : c.high, 0.5) << c.what << ", line " << line;
    }
    EXPECT_NEAR (900.0 * std::pow (2.0, -0.8), 517.0, 0.5);
}

TEST (CavityReverb, FeedbackFallsWithTheSkyAndStaysInItsRange)
{
    CavityReverb cavity;
    cavity.prepare (specOf (48000.0));

    cavity.setParameters (1.0f, 0.3f, 0.5f, 0.0f, 0.0f, 0.0f);
    // The middle lines' mean delay (size 1: 76 ms x 1.49), 7.7 s to fall 60 dB.
    const double t = 0.076 * (1.42 + 1.56) / 2.0;
    // Falling 60 dB in T seconds takes a gain of 10^(-3t/T) per pass. With t = 0.113 s that is
    // 0.903 for 7.7 s; with both shapes at 1 the time shrinks to 3.93 s and the gain to 0.819.
    EXPECT_NEAR (cavity.feedback.getTargetValue(), std::pow (10.0, -3.0 * t / 7.7), 1.0e-4);

    cavity.setParameters (1.0f, 0.3f, 0.5f, 1.0f, 1.0f, 0.0f);
    EXPECT_NEAR (cavity.feedback.getTargetValue(), std::pow (10.0, -3.0 * t / (7.7 * 0.6 * 0.85)), 1.0e-4);

    cavity.setParameters (0.0f, 0.3f, 0.5f, 1.0f, 1.0f, 0.0f);
    EXPECT_LE (cavity.feedback.getTargetValue(), 0.93f);
    EXPECT_GE (cavity.feedback.getTargetValue(), 0.2f);
}

TEST (CavityReverb, ANewRateKeepsTheDelaysInsideTheResizedLines)
{
    // Size 1 at 96 kHz, then the host drops to 44.1 kHz: the line delays and
    // the echo tap are those of 44.1 kHz at once, not 250 ms later.
    CavityReverb cavity;
    cavity.prepare (specOf (96000.0));
    cavity.setParameters (1.0f, 1.0f, 0.5f, 0.5f, 0.5f, 0.5f);
    auto loud = noise (2, 9600, 0.5f, 1);
    cavity.process (loud);
    ASSERT_GT (cavity.lineDelay[7].getCurrentValue(), 14000.0f);

    // No setParameters follows, so prepare itself has to work out the delays again from the last
    // settings.
    cavity.prepare (specOf (44100.0));
    CavityReverb fresh;
    fresh.prepare (specOf (44100.0));
    fresh.setParameters (1.0f, 1.0f, 0.5f, 0.5f, 0.5f, 0.5f);
    for (int i = 0; i < 8; ++i)
    {
        // The current value is checked as well as the target, because a glide down from the old
        // delay could read past the shorter line.
        EXPECT_FLOAT_EQ (cavity.lineDelay[i].getCurrentValue(), fresh.targetDelay[i]) << "line " << i;
        EXPECT_FLOAT_EQ (cavity.lineDelay[i].getTargetValue(), fresh.targetDelay[i]) << "line " << i;
        EXPECT_LE (cavity.lineDelay[i].getCurrentValue(), (float) cavity.lines[i].size() - 4.0f);
    }
    EXPECT_EQ (cavity.echoTap, fresh.echoTap);
    EXPECT_LE (cavity.echoTap, (int) cavity.echoLine.size() - 4);

    auto b = noise (2, 44100, 0.5f, 2);
    inBlocks (b, 512, [&] (auto& view) { cavity.process (view); });
    SampleCheck result;
    check (b, result);
    EXPECT_TRUE (result.allFinite);
    EXPECT_LT (result.peak, 10.0f);
}
