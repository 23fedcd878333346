// The whole effect chain: which sections run, what stays frozen, mono
// buffers, tails that fall and grow with size, resets, long runs at the
// extremes, and the audio thread's rules (no allocation).
#include "tests/effects/EffectsTestSupport.h"

#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using namespace EffectsTest;

// Setting parameters must reach sections that are switched off or not chosen, because one switched
// on later starts from whatever targets it holds. Both sections are off here and mode 0 picks the
// plate, yet the delay and the cavity are read as well. Nothing is processed, so the values come
// from setParameters alone.
TEST (FxUnit, EverySectionGetsItsTargetsWhetherOnOrChosenOrNot)
{
    FxUnit unit;
    unit.prepare (specOf (48000.0));
    auto s = quietSettings();
    s.delayFeedback = 0.6f;
    s.reverbMode = 0;
    s.reverbSize = 1.0f;
    s.reverbTone = 1.0f;
    s.skySunHeight = 1.0f;
    s.skyActivity = 1.0f;
    unit.setParameters (s);

    // Targets are read rather than current values, so the check does not depend on whether a ramp
    // has already arrived.
    EXPECT_FLOAT_EQ (unit.delay.feedback.getTargetValue(), 0.6f);
    EXPECT_FLOAT_EQ (unit.plate.decay.getTargetValue(), 0.97f);
    EXPECT_NEAR (unit.cavity.targetDelay[0], 3648.0f, 0.01f) << "the cavity is not chosen but follows";
    // The echo tap is a whole number of samples: 0.65 s at 48000 Hz gives 31200.
    EXPECT_EQ (unit.cavity.echoTap, 31200);
    EXPECT_EQ (unit.settings.reverbSize, 1.0f);
}

// Which section ran cannot be heard here, since every mix is 0 and the output must equal the input
// bit for bit. The test therefore looks at state inside each section that moves only when it
// processes.
TEST (FxUnit, OnlyTheSwitchedOnSectionsAndTheChosenReverbTouchTheSound)
{
    const auto input = noise (2, 4800, 0.5f, 11);

    struct Case
    {
        bool delayOn, reverbOn;
        int mode;
        bool delayRuns, plateRuns, cavityRuns;
    };
    // Mode 0 is the plate and mode 1 the cavity. The second row matters most: the cavity is chosen
    // but the reverb is off, so neither reverb may run.
    const Case cases[] = {
        { false, false, 0, false, false, false },
        { true, false, 1, true, false, false },
        { false, true, 0, false, true, false },
        { false, true, 1, false, false, true },
        { true, true, 1, true, false, true },
    };
    for (const auto& c : cases)
    {
        // A fresh unit for each case keeps traces of an earlier case out of the state read below.
        // Settling feeds only silence, so any non-zero sample in a reverb's memory must come from
        // the noise.
        FxUnit unit;
        auto s = quietSettings();
        s.delayOn = c.delayOn;
        s.reverbOn = c.reverbOn;
        s.reverbMode = c.mode;
        s.delayMix = 0.0f;
        s.reverbMix = 0.0f;
        settle (unit, 48000.0, s);

        auto b = input;
        unit.process (b);
        // At mix 0 the sound passes; the line of a section that ran is full.
        for (int i = 0; i < b.getNumSamples(); ++i)
            ASSERT_EQ (b.getSample (0, i), input.getSample (0, i));
        // A line that took the noise holds a non-zero sample one step back; one that was skipped
        // still holds the zeros it was left with.
        const auto wrote = [] (const CircularLine& line) { return line.ago (1) != 0.0f; };
        // The wow depth is 0 in these settings, but the phase still advances whenever the delay
        // processes, which makes it a usable witness.
        EXPECT_EQ (unit.delay.wowPhase > 0.0, c.delayRuns) << c.delayOn << c.reverbOn << c.mode;
        EXPECT_EQ (wrote (unit.plate.predelayLine), c.plateRuns) << c.delayOn << c.reverbOn << c.mode;
        EXPECT_EQ (unit.cavity.diffuser1[0] != 0.0f, c.cavityRuns) << c.delayOn << c.reverbOn << c.mode;
    }
}

TEST (FxUnit, SwitchingTheReverbLeavesTheOtherOneFrozen)
{
    // Unit a plays the cavity, the plate, the cavity and the plate again.
    // Unit b skips the plate's stretch and unit c the cavity's second one:
    // each reverb resumes exactly where it stopped.
    const double rate = 48000.0;
    // The two settings differ only in the mode, so a switch changes which reverb runs and not the
    // size, mix or tone asked of either.
    const auto cavitySettings = reverbOnly (1, 0.7f, 0.5f);
    const auto plateSettings = reverbOnly (0, 0.7f, 0.5f);

    FxUnit a, b, c;
    for (auto* unit : { &a, &b, &c })
        settle (*unit, rate, cavitySettings);

    // Sets the parameters, then plays half a second of noise made from the seed, or one second of
    // silence for a negative seed. The same seed gives the same noise, so units can be compared
    // sample by sample.
    auto play = [] (FxUnit& unit, const FxSettings& s, int seed)
    {
        unit.setParameters (s);
        // A new juce::AudioBuffer has undefined contents, so the silent one has to be cleared
        // before use.
        auto sound = seed >= 0 ? noise (2, 24000, 0.5f, seed) : juce::AudioBuffer<float> (2, 48000);
        if (seed < 0)
            sound.clear();
        inBlocks (sound, 512, [&] (auto& view) { unit.process (view); });
        return sound;
    };
    // Equality is exact: a frozen reverb that moved by even one sample, or decayed a little, would
    // give different output from its twin.
    auto expectSame = [] (const juce::AudioBuffer<float>& x, const juce::AudioBuffer<float>& y, const char* what)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < x.getNumSamples(); ++i)
                ASSERT_EQ (x.getSample (ch, i), y.getSample (ch, i)) << what << ", channel " << ch << " sample " << i;
    };

    for (auto* unit : { &a, &b, &c })
        play (*unit, cavitySettings, 21);
    // Only a and c hear the plate here. From now on b is the reference for a cavity that was never
    // interrupted.
    play (a, plateSettings, 22);
    play (c, plateSettings, 22);

    // Unit c leaves out this stretch, which makes it the reference for the plate: its plate goes
    // from seed 22 straight into the silence.
    const auto aCavity = play (a, cavitySettings, 23);
    const auto bCavity = play (b, cavitySettings, 23);
    expectSame (aCavity, bCavity, "the cavity after the plate");

    const auto aTail = play (a, plateSettings, -1);
    const auto cTail = play (c, plateSettings, -1);
    // Without this, two silent outputs would compare equal and the last check would prove nothing.
    EXPECT_GT (aTail.getMagnitude (0, 0, 24000), 0.01f) << "the plate's tail is still there";
    expectSame (aTail, cTail, "the plate after the cavity");
}

// The stereo unit gets the same signal on both sides, so its left channel should match a unit
// prepared for and fed one channel. The delay times are equal for the same reason as the wow is 0:
// a difference between the sides could show up in the left output.
TEST (FxUnit, AMonoBufferSoundsLikeTheLeftOfAStereoOneWithTheSameInput)
{
    for (int mode : { 0, 1 })
    {
        auto s = reverbOnly (mode, 0.6f, 0.5f);
        s.delayOn = true;
        s.delayMix = 0.4f;
        s.delayFeedback = 0.5f;
        s.delayTimeL = s.delayTimeR = 0.12f;
        s.delayWow = 0.0f;  // the wow swings left and right apart

        FxUnit mono, stereo;
        settle (mono, 44100.0, s, 1);
        settle (stereo, 44100.0, s);

        auto left = noise (1, 44100, 0.5f, 31);
        // The copies must be made before processing, because inBlocks overwrites the mono buffer
        // in place.
        juce::AudioBuffer<float> both (2, 44100);
        both.copyFrom (0, 0, left, 0, 0, 44100);
        both.copyFrom (1, 0, left, 0, 0, 44100);

        inBlocks (left, 256, [&] (auto& view) { mono.process (view); });
        inBlocks (both, 256, [&] (auto& view) { stereo.process (view); });
        for (int i = 0; i < 44100; ++i)
            ASSERT_NEAR (left.getSample (0, i), both.getSample (0, i), 1.0e-5f) << "mode " << mode << " sample " << i;
    }
}

TEST (FxUnit, AUnitPreparedForOneChannelStillProcessesTwo)
{
    // A mono main output prepares the units for one channel; the loop
    // recorder's scratch buffers have two.
    FxUnit unit;
    auto s = reverbOnly (0, 0.8f, 0.5f);
    s.delayOn = true;
    s.delayMix = 0.5f;
    s.delayCross = 1.0f;
    for (int mode : { 0, 1 })
    {
        s.reverbMode = mode;
        // Settling prepares the unit again for one channel in each mode, so the second pass does
        // not inherit the first one's sound.
        settle (unit, 48000.0, s, 1);
        auto b = noise (2, 48000, 0.5f, 41);
        inBlocks (b, 512, [&] (auto& view) { unit.process (view); });
        SampleCheck result;
        check (b, result);
        EXPECT_TRUE (result.allFinite);

        // Both channels are processed: the right is no longer the input.
        const auto input = noise (2, 48000, 0.5f, 41);
        // The input was overwritten in place and is made again from the same seed. A summed change
        // above 100 over 48000 samples means about 0.002 per sample on average, far more than
        // rounding could cause.
        double change = 0.0;
        for (int i = 0; i < 48000; ++i)
            change += std::abs (b.getSample (1, i) - input.getSample (1, i));
        EXPECT_GT (change, 100.0) << "mode " << mode;
    }
}

// An impulse through the fully wet reverb gives its bare response, from which both the decay time
// and the steadiness of the fall are measured. Fourteen seconds leave room for the longest tail.
TEST (FxUnit, TailsFallSteadilyAndLastLongerWithSize)
{
    const double rate = 48000.0;
    for (int mode : { 0, 1 })
    {
        double previousTime = 0.0;
        for (float size : { 0.0f, 0.5f, 1.0f })
        {
            FxUnit unit;
            settle (unit, rate, reverbOnly (mode, size));
            auto b = impulse (2, (int) (14.0 * rate));
            inBlocks (b, 512, [&] (auto& view) { unit.process (view); });

            const auto curve = energyDecayCurve (b);
            const double time = reverberationTime (curve, rate);
            // Each size must ring at least 15% longer than the one before. For the first size the
            // bound is 0, which still catches a tail that never falls by 25 dB, as
            // reverberationTime returns 0 for it.
            EXPECT_GT (time, previousTime * 1.15) << "mode " << mode << " size " << size;
            previousTime = time;

            // The energy in successive 50 ms windows, once the tail has built
            // up and down to 80 dB below it, never rises by more than a small
            // wobble.
            const int window = (int) (0.05 * rate);
            // The reference is the third window, 100 to 150 ms after the impulse, summed over both
            // channels. The factor 1.0e-8 on energy is the 80 dB, and the loop starts at the
            // window that follows.
            double last = energy (b, 0, 2 * window, 3 * window) + energy (b, 1, 2 * window, 3 * window);
            const double floor = last * 1.0e-8;
            for (int start = 3 * window; start + window <= b.getNumSamples(); start += window)
            {
                const double e = energy (b, 0, start, start + window) + energy (b, 1, start, start + window);
                if (e < floor)
                    break;
                // A factor of 1.6 in energy is about 2 dB. Each window is compared with its direct
                // predecessor, so a slow rise within that margin passes but a jump does not.
                EXPECT_LT (e, last * 1.6) << "mode " << mode << " size " << size << " at " << start / rate << " s";
                last = e;
            }
        }
        EXPECT_GT (previousTime, 1.0) << "mode " << mode << ": the largest size rings for seconds";
    }
}

// High feedback, the largest size and a predelay keep as much sound as possible stored when the
// reset comes. The loud buffer goes in as one block of 24000 samples, well beyond the 512 prepared
// for.
TEST (FxUnit, ResetSilencesEverythingInFlight)
{
    for (int mode : { 0, 1 })
    {
        auto s = reverbOnly (mode, 1.0f, 0.5f);
        s.delayOn = true;
        s.delayMix = 0.5f;
        s.delayFeedback = 0.9f;
        s.reverbPredelay = 0.2f;
        FxUnit unit;
        settle (unit, 48000.0, s);

        auto loud = noise (2, 24000, 0.8f, 51);
        unit.process (loud);
        unit.reset();

        // Two seconds of silence give anything left in a line time to come out. The result must be
        // exactly 0, not merely quiet.
        juce::AudioBuffer<float> after (2, 96000);
        after.clear();
        inBlocks (after, 512, [&] (auto& view) { unit.process (view); });
        EXPECT_EQ (after.getMagnitude (0, 96000), 0.0f) << "mode " << mode;
    }
}

// A delay that is off stops its line instead of running on unheard. At 0.35 s and 48000 Hz the
// echo is due after 16800 samples; 1000 pass before the switch, so 15800 remain however long the
// delay stays off.
TEST (FxUnit, TurningTheDelayOffAndOnReplaysWhatWasInTheLine)
{
    auto s = delayOnly (0.35f, 0.35f, 0.0f, 1.0f);
    FxUnit unit;
    settle (unit, 48000.0, s);

    auto b = impulse (2, 1000);
    unit.process (b);

    s.delayOn = false;
    unit.setParameters (s);
    // This stretch outlasts the remaining 15800 samples. Had the line kept running, the echo would
    // be gone by the time the delay returns, and had it recorded the noise, the peak would be
    // blurred.
    auto passing = noise (2, 48000, 0.5f, 61);
    const auto input = passing;
    unit.process (passing);
    EXPECT_EQ (passing.getSample (0, 12345), input.getSample (0, 12345)) << "off: the sound passes untouched";

    s.delayOn = true;
    unit.setParameters (s);
    juce::AudioBuffer<float> resumed (2, 20000);
    resumed.clear();
    unit.process (resumed);
    EXPECT_EQ (peakIndex (resumed, 0, 0, 20000), 16800 - 1000);
    EXPECT_NEAR (resumed.getSample (0, 15800), 1.0f, 1.0e-6f);
}

TEST (FxUnit, SixtySecondsOfNoiseAtTheExtremesStayBoundedAndFinite)
{
    struct Extreme
    {
        const char* what;
        float value;
        bool wetShortest;   // then the mixes at 1: the shortest tails, heard whole
    };
    const Extreme extremes[] = {
        { "everything at its top", 1.0f, false },
        { "everything beyond its top", 1.0e9f, false },
        { "everything at zero", 0.0f, false },
        { "the shortest tails, all wet", 0.0f, true },
        { "everything hugely negative", -1.0e9f, false },
        // Settings that are no numbers read and write inside every line.
        { "everything no number", std::numeric_limits<float>::quiet_NaN(), false },
        { "everything infinite", std::numeric_limits<float>::infinity(), false },
        { "everything minus infinity", -std::numeric_limits<float>::infinity(), false },
    };
    struct Run
    {
        double rate;
        int blockSize;
        int seconds;
    };
    const Run runs[] = { { 48000.0, 512, 60 }, { 44100.0, 64, 5 }, { 96000.0, 4096, 5 }, { 44100.0, 1, 1 } };

    for (const auto& x : extremes)
        for (int mode : { 0, 1 })
            for (const auto& run : runs)
            {
                // Sixty seconds are rendered for the value 1 alone. NaN compares unequal to
                // everything, so it is skipped here too and gets the short runs.
                if (run.seconds > 10 && x.value != 1.0f)
                    continue;   // the long run at the top only

                auto s = allAt (x.value, mode);
                if (x.wetShortest)
                    s.delayMix = s.reverbMix = 1.0f;
                FxUnit unit;
                unit.prepare (specOf (run.rate, run.blockSize));
                // These are the first settings after preparing, so the extreme values apply from
                // the first sample and are not approached by a glide.
                unit.setParameters (s);

                SampleCheck loud, quiet;
                juce::AudioBuffer<float> b (2, (int) run.rate);
                for (int second = 0; second < run.seconds; ++second)
                {
                    b = noise (2, (int) run.rate, 1.0f, second);
                    inBlocks (b, run.blockSize, [&] (auto& view) { unit.process (view); });
                    check (b, loud);
                }
                // Then a little of the tails.
                for (int second = 0; second < 2 && run.blockSize > 1; ++second)
                {
                    // Silence follows for two seconds. Runs with blocks of one sample leave this
                    // out, and their quiet result keeps its passing initial values.
                    b.clear();
                    inBlocks (b, run.blockSize, [&] (auto& view) { unit.process (view); });
                    check (b, quiet);
                }

                const auto where = juce::String (x.what) + ", mode " + juce::String (mode) + ", " + juce::String (run.rate)
                                 + " Hz, blocks of " + juce::String (run.blockSize);
                // Finiteness needs its own check: the peak is kept with std::max, which ignores a
                // NaN sample, so the bound on the peak alone would let one through.
                EXPECT_TRUE (loud.allFinite && quiet.allFinite) << where;
                EXPECT_LT (loud.peak, 50.0f) << where;
                EXPECT_EQ (loud.subnormals + quiet.subnormals, 0) << where;
            }
}

TEST (FxUnit, ShortTailsDieAwayToTrueSilenceNotThroughSubnormals)
{
    // The shortest settings, all wet: some twenty seconds after the sound
    // stops, the tails would pass through the subnormal range, where every
    // operation costs many times its normal time.
    for (int mode : { 0, 1 })
    {
        auto s = allAt (0.0f, mode);
        s.delayMix = s.reverbMix = 1.0f;
        FxUnit unit;
        unit.prepare (specOf (48000.0));
        unit.setParameters (s);

        auto b = noise (2, 48000, 1.0f, 91);
        inBlocks (b, 512, [&] (auto& view) { unit.process (view); });
        SampleCheck tail;
        // Twenty-six seconds carry the tail past the point where it would turn subnormal, and
        // every sample on the way is counted, not only the last ones.
        for (int second = 0; second < 26; ++second)
        {
            b.clear();
            inBlocks (b, 512, [&] (auto& view) { unit.process (view); });
            check (b, tail);
        }
        EXPECT_EQ (tail.subnormals, 0) << "mode " << mode;
        // The buffer holds only the final second by now, so this measures where the tail ended up.
        EXPECT_LT (b.getMagnitude (0, b.getNumSamples()), 1.0e-30f) << "mode " << mode << ": the tail has died away";
    }
}

// Neither setting parameters nor processing may rely on prepare having been called. The reverb is
// on at full mix, so if it ran the output would differ from the input.
TEST (FxUnit, ProcessingBeforePreparingLeavesTheSoundAlone)
{
    FxUnit unit;
    unit.setParameters (reverbOnly (1, 0.5f));
    for (int mode : { 0, 1 })
    {
        auto s = reverbOnly (mode, 0.5f);
        s.delayOn = true;
        unit.setParameters (s);
        const auto input = noise (2, 512, 0.5f, 71);
        auto b = input;
        unit.process (b);
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (b.getSample (1, i), input.getSample (1, i));
    }
}

TEST (FxUnit, TheFirstSettingsAfterPreparingOrAResetAreTakenAtOnceAndLaterOnesGlide)
{
    // Every smoother of the three sections, read where it stands: right after
    // the first settings it is at their target; a later change starts a
    // glide; after a reset the next settings are taken at once again.
    const auto first = allAt (0.15f, 1), later = allAt (0.05f, 1);
    // Collects pointers to the unit's own ramps, so later reads see their live state; they are
    // valid only while the unit exists.
    const auto rampsOf = [] (FxUnit& u)
    {
        std::vector<StereoDelay::Ramp*> ramps { &u.delay.timeLeft, &u.delay.timeRight, &u.delay.mix, &u.delay.feedback, &u.delay.cross,
                                                &u.delay.wow, &u.plate.decay, &u.plate.damping, &u.plate.mix, &u.plate.predelaySamples,
                                                &u.cavity.feedback, &u.cavity.mix };
        for (auto& ramp : u.cavity.lineDelay)
            ramps.push_back (&ramp);
        for (auto& ramp : u.cavity.lineDamping)
            ramps.push_back (&ramp);
        return ramps;
    };

    for (double rate : { 44100.0, 96000.0 })
    {
        FxUnit unit;
        unit.prepare (specOf (rate));
        unit.setParameters (first);
        for (auto* ramp : rampsOf (unit))
        {
            EXPECT_FALSE (ramp->isSmoothing()) << rate;
            EXPECT_EQ (ramp->getCurrentValue(), ramp->getTargetValue()) << rate;
        }

        // No audio is processed between the steps, so a glide that has begun cannot have finished.
        // The two settings differ in every value, as a ramp given its old target again would have
        // nothing to glide to.
        unit.setParameters (later);
        for (auto* ramp : rampsOf (unit))
            EXPECT_TRUE (ramp->isSmoothing()) << rate;

        unit.reset();
        // The first settings return rather than the later ones, so each ramp has to jump to a
        // different target; a ramp merely left at its last target would not pass.
        unit.setParameters (first);
        for (auto* ramp : rampsOf (unit))
            EXPECT_EQ (ramp->getCurrentValue(), ramp->getTargetValue()) << rate;
    }
}

TEST (FxUnit, SettingsProcessingAndResetAllocateNothing)
{
    FxUnit unit;
    unit.prepare (specOf (48000.0, 512));
    // The buffers are made before the count starts, so their own memory is not charged to the
    // unit.
    auto stereo = noise (2, 512, 0.5f, 81);
    auto mono = noise (1, 512, 0.5f, 82);
    auto longer = noise (2, 10000, 0.5f, 83);

    const ScopedAllocationCount allocations;
    for (int block = 0; block < 200; ++block)
    {
        // The mode changes every 50 blocks, so each reverb is entered and left while the size,
        // delay time and twilight keep moving. The delay is off in every third block.
        auto s = reverbOnly (block / 50 % 2, (float) (block % 7) / 6.0f, 0.5f);
        s.delayOn = block % 3 != 0;
        s.delayTimeL = 0.01f * (float) (block % 100);
        s.skyTwilight = (float) (block % 5) / 4.0f;
        unit.setParameters (s);
        unit.process (stereo);
        unit.process (mono);
        if (block % 40 == 0)
        {
            // A block of 10000 samples against the 512 prepared for shows that longer input needs
            // no new memory either. This and the reset happen five times, at blocks 0, 40, 80, 120
            // and 160.
            unit.process (longer);
            unit.reset();
        }
    }
    EXPECT_EQ (allocations.allocations(), 0);
    EXPECT_EQ (allocations.releases(), 0);
}
