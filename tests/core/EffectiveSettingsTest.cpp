// The settings copy the audio thread publishes for the views: a reader never
// takes a record the writer was halfway through.
#include "engine/EffectiveSettings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
// Every field a view reads carries the same publication number.
void fill (VoiceSettings& voice, FxSettings& fx, float k)
{
    // The same fields are compared in consistent(), so a field added to one belongs in the other
    // as well.
    voice.cutoff = voice.resonance = voice.envAmount = voice.driftPitch = voice.driftCutoff = k;
    voice.oscillators[1].fine = voice.oscillators[1].level = voice.oscillators[0].pulseWidth = voice.oscillators[1].pulseWidth = k;
    fx.delayTimeL = fx.delayTimeR = fx.delayFeedback = fx.delayMix = fx.reverbSize = fx.reverbMix = k;
    voice.flareCount = (int32_t) k;
}

// Cutoff is the reference for the rest: a record with cutoff 7 and reverbMix 6 mixes two
// publications and gives false.
bool consistent (const EffectiveSettings::Record& r)
{
    const float k = r.voice.cutoff;
    const auto& v = r.voice;
    const auto& f = r.fx;
    return v.resonance == k && v.envAmount == k && v.driftPitch == k && v.driftCutoff == k
        && v.oscillators[1].fine == k && v.oscillators[1].level == k && v.oscillators[0].pulseWidth == k
        && v.oscillators[1].pulseWidth == k && f.delayTimeL == k && f.delayTimeR == k && f.delayFeedback == k
        && f.delayMix == k && f.reverbSize == k && f.reverbMix == k && v.flareCount == (int32_t) k;
}
} // namespace

TEST (EffectiveSettings, DefaultsUntilTheFirstPublication)
{
    EffectiveSettings settings;
    EffectiveSettings::Record r;
    // A read succeeds before anything is published and yields the defaults, with the count still
    // at 0.
    ASSERT_TRUE (settings.read (r));
    EXPECT_FLOAT_EQ (r.voice.cutoff, 1400.0f);
    EXPECT_FLOAT_EQ (r.fx.reverbMix, 0.2f);
    EXPECT_EQ (settings.publications(), 0u);

    VoiceSettings voice;
    FxSettings fx;
    fill (voice, fx, 3.0f);
    settings.publish (voice, fx);
    ASSERT_TRUE (settings.read (r));
    EXPECT_TRUE (consistent (r));
    EXPECT_FLOAT_EQ (r.voice.cutoff, 3.0f);
    EXPECT_EQ (settings.publications(), 1u);
}

TEST (EffectiveSettings, ReadersNeverSeeAHalfWrittenRecord)
{
    EffectiveSettings settings;
    std::atomic<bool> done { false };
    std::atomic<int> torn { 0 }, reads { 0 };

    auto reader = [&] {
        EffectiveSettings::Record r;
        // A read that returns false is neither counted nor checked, and the loop simply tries
        // again.
        while (! done.load())
            if (settings.read (r))
            {
                ++reads;
                // The defaults fail consistent() without being torn, since their cutoff is 1400
                // and their reverbMix 0.2, so that cutoff exempts them.
                if (! consistent (r) && r.voice.cutoff != 1400.0f)
                    ++torn;
            }
    };
    std::thread a (reader), b (reader);

    VoiceSettings voice;
    FxSettings fx;
    // A float holds every whole number up to 2^24 exactly, so each of these 200000 values differs
    // from the one before and a mix of neighbours shows.
    for (int i = 1; i <= 200000; ++i)
    {
        fill (voice, fx, (float) i);
        settings.publish (voice, fx);
    }
    // Ends both reader loops; the joins must come before the counters are judged and before the
    // locals the readers hold by reference go away.
    done = true;
    a.join();
    b.join();

    EXPECT_EQ (torn.load(), 0);
    // Without one successful read, a torn count of 0 would prove nothing.
    EXPECT_GT (reads.load(), 0);
}
