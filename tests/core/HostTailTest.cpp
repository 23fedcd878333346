// The tail the host is told to keep after the last note: long enough for
// what the settings ring, measured through the real processor, and told
// again (the framework's latency-and-tail notice) when the settings change.
#include "OfflineProcessor.h"

#include "tests/support/RingMeter.h"

#include "core/FactoryPreset.h"
#include "engine/TailEstimate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cmath>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
using Slot = RawParameterTable::Slot;

// The notices the processor sends its host.
struct NoticeCounter : juce::AudioProcessorListener
{
    int tailNotices = 0, otherNotices = 0;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.latencyChanged && ! details.parameterInfoChanged && ! details.programChanged && ! details.nonParameterStateChanged)
            ++tailNotices;
        else
            ++otherNotices;
    }
};

// Seconds from `from` until the sound stays 60 dB below the loudest 50 ms
// after it.
double ringTime (const Take& take, double from)
{
    const auto window = (size_t) (0.05 * take.rate);
    std::vector<double> levels;
    for (auto at = (size_t) (from * take.rate); at + window <= take.left.size(); at += window)
    {
        double sum = 0.0;
        for (size_t i = at; i < at + window; ++i)
            sum += (double) take.left[i] * take.left[i] + (double) take.right[i] * take.right[i];
        levels.push_back (10.0 * std::log10 (std::max (sum / (double) window, 1.0e-30)));
    }
    double loudest = -300.0;
    for (double l : levels)
        loudest = std::max (loudest, l);
    size_t last = 0;
    for (size_t i = 0; i < levels.size(); ++i)
        if (levels[i] > loudest - 60.0)
            last = i;
    return (double) (last + 1) * 0.05;
}
} // namespace

TEST (HostTail, CoversThePlateAtItsLargestSize)
{
    // A low note into the plate at size 1, heard wet: the host keeps at least
    // as long as the plate rings to -60 dB after the note has ended.
    struct Case
    {
        double rate;
        int block;
    };
    for (const auto& [rate, block] : { Case { 44100.0, 512 }, Case { 48000.0, 4096 }, Case { 96000.0, 256 } })
    {
        auto p = quietProcessor (rate, block);
        usePlainSine (*p);
        setRaw (*p, Slot::revOn, 1.0f);
        setRaw (*p, Slot::revSize, 1.0f);
        setRaw (*p, Slot::revMix, 1.0f);
        setRaw (*p, Slot::aenvRelease, 0.02f);
        const auto take = renderTake (*p, (int) (62.0 * rate), block,
                                      { { 0, juce::MidiMessage::noteOn (1, 36, 1.0f) },
                                        { (int) (0.5 * rate), juce::MidiMessage::noteOff (1, 36) } });
        p->hostTail.look (0.0);

        const double rings = ringTime (take, 0.5);
        EXPECT_GT (rings, 30.0) << rate << " Hz: the plate rings for half a minute and more";
        EXPECT_LT (rings, 61.0) << rate << " Hz: it has died away within the render";
        EXPECT_GE (p->getTailLengthSeconds(), rings) << rate << " Hz, blocks of " << block;
    }
}

TEST (HostTail, FollowsTheSettingsAndTellsTheHost)
{
    auto p = quietProcessor (48000.0, 512);
    NoticeCounter notices;
    p->addListener (&notices);

    const auto look = [&] (double at)
    {
        p->hostTail.look (at);
        return p->getTailLengthSeconds();
    };

    // Nothing rings: the shortest tail the host is told is 4 s.
    setRaw (*p, Slot::dlyOn, 0.0f);
    setRaw (*p, Slot::revOn, 0.0f);
    setRaw (*p, Slot::aenvRelease, 0.01f);
    look (10000.0);
    EXPECT_DOUBLE_EQ (look (12500.0), 4.0) << "told once it has held for two seconds";
    const int before = notices.tailNotices;

    // A longer tail is told at once.
    setRaw (*p, Slot::revOn, 1.0f);
    setRaw (*p, Slot::revSize, 1.0f);
    setRaw (*p, Slot::revMix, 0.3f);
    const double plate = look (20250.0);
    EXPECT_GT (plate, 40.0);
    EXPECT_EQ (notices.tailNotices, before + 1);

    // Each is the estimate of the parameters as they stand (what the tests
    // of the estimate hold to what rings).
    const auto estimate = [&] { return HostTail::secondsOf (p->ringingOfParameters()); };
    EXPECT_DOUBLE_EQ (plate, estimate());

    setRaw (*p, Slot::dlyOn, 1.0f);
    setRaw (*p, Slot::dlyTimeL, 2.0f);
    setRaw (*p, Slot::dlyTimeR, 1.0f);
    setRaw (*p, Slot::dlyFeedback, 0.9f);
    setRaw (*p, Slot::dlyMix, 0.5f);
    const double echoes = look (20500.0);
    EXPECT_GT (echoes, plate + 5.0) << "two-second echoes into the plate";
    EXPECT_DOUBLE_EQ (echoes, estimate());
    EXPECT_EQ (notices.tailNotices, before + 2);

    // A long release rings after the last note too.
    setRaw (*p, Slot::aenvRelease, 10.0f);
    EXPECT_GT (look (20750.0), echoes + 1.0);
    EXPECT_DOUBLE_EQ (p->getTailLengthSeconds(), estimate());
    EXPECT_EQ (notices.tailNotices, before + 3);

    // Looks that find nothing new tell nothing.
    const double held = look (21000.0);
    look (21250.0);
    EXPECT_EQ (notices.tailNotices, before + 3);

    // A shorter one only once it has held for two seconds.
    setRaw (*p, Slot::revSize, 0.2f);
    setRaw (*p, Slot::dlyFeedback, 0.2f);
    setRaw (*p, Slot::aenvRelease, 0.2f);
    EXPECT_DOUBLE_EQ (look (21500.0), held);
    EXPECT_DOUBLE_EQ (look (23000.0), held);
    const double shorter = look (23600.0);
    EXPECT_LT (shorter, held / 2.0);
    EXPECT_GE (shorter, 4.0);
    EXPECT_EQ (notices.tailNotices, before + 4);

    // What a block played (the sky's and the modulation's share included)
    // counts as well, and stands while no block comes.
    FxSettings played;
    played.delayOn = false;
    played.reverbSize = 1.0f;
    played.reverbMix = 1.0f;
    const double notes = TailEstimate::releaseSeconds (8.0f);
    p->hostTail.offer (played, notes);
    const double heard = HostTail::secondsOf ({ played, notes, 48000.0 });
    ASSERT_GT (heard, shorter + 30.0);
    EXPECT_NEAR (look (23850.0), heard, 1.0e-3);
    EXPECT_NEAR (look (30000.0), heard, 1.0e-3);
    EXPECT_EQ (notices.tailNotices, before + 5);

    EXPECT_EQ (notices.otherNotices, 0);
    p->removeListener (&notices);
}

TEST (HostTail, AReleasedProcessorTellsItsHostNothingTillItIsPreparedAgain)
{
    auto p = quietProcessor (48000.0, 512);
    NoticeCounter notices;
    p->addListener (&notices);
    setRaw (*p, Slot::revOn, 0.0f);
    setRaw (*p, Slot::dlyOn, 0.0f);
    p->hostTail.look (10000.0);
    const int before = notices.tailNotices;

    // Released: a longer tail is followed, but not told.
    p->releaseResources();
    setRaw (*p, Slot::revOn, 1.0f);
    setRaw (*p, Slot::revSize, 1.0f);
    setRaw (*p, Slot::revMix, 0.3f);
    p->hostTail.look (10250.0);
    EXPECT_GT (p->getTailLengthSeconds(), 40.0);
    p->hostTail.look (10500.0);
    EXPECT_EQ (notices.tailNotices, before);

    // Prepared again: told once, at the next look.
    p->prepareToPlay (48000.0, 512);
    p->hostTail.look (10750.0);
    p->hostTail.look (11000.0);
    EXPECT_EQ (notices.tailNotices, before + 1);

    EXPECT_EQ (notices.otherNotices, 0);
    p->removeListener (&notices);
}

TEST (HostTail, ANewSoundIsToldBeforeAnyBlockAndAnyLook)
{
    // A host restores a project, or the musician picks a preset, and asks for
    // the tail before the first block: it is the new sound's, longer or
    // shorter, with the sky's share (its drive lengthens the reverb), and
    // the host hears of it at the next look.
    auto p = quietProcessor (48000.0, 512);
    NoticeCounter notices;
    p->addListener (&notices);
    p->hostTail.look (10000.0);
    const int before = notices.tailNotices;

    const auto stateWith = [] (float size, float mix, float release)
    {
        auto q = quietProcessor (48000.0, 512);
        q->setParameterValue ("rev_on", 1.0f);
        q->setParameterValue ("rev_size", size);
        q->setParameterValue ("rev_mix", mix);
        q->setParameterValue ("dly_on", 0.0f);
        q->setParameterValue ("aenv_release", release);
        juce::MemoryBlock blob;
        q->getStateInformation (blob);
        return blob;
    };

    const auto longBlob = stateWith (1.0f, 1.0f, 1.0f);
    p->setStateInformation (longBlob.getData(), (int) longBlob.getSize());
    EXPECT_GT (p->getTailLengthSeconds(), 40.0) << "told at once";
    EXPECT_DOUBLE_EQ (p->getTailLengthSeconds(), HostTail::secondsOf (p->ringingOfParameters()));

    const auto shortBlob = stateWith (0.0f, 0.1f, 0.01f);
    p->setStateInformation (shortBlob.getData(), (int) shortBlob.getSize());
    EXPECT_DOUBLE_EQ (p->getTailLengthSeconds(), HostTail::shortestSeconds) << "shorter at once too";

    p->loadFactoryPreset (findFactoryPreset ("Sunquake"));
    const double preset = p->getTailLengthSeconds();
    EXPECT_GT (preset, 40.0);
    EXPECT_DOUBLE_EQ (preset, HostTail::secondsOf (p->ringingOfParameters()));

    p->hostTail.look (10250.0);
    EXPECT_EQ (notices.tailNotices, before + 1);
    p->hostTail.look (10500.0);
    EXPECT_EQ (notices.tailNotices, before + 1);

    // The sky's drive as the blocks take it: a sky that lifts the reverb's
    // size lengthens the tail before any block plays.
    setRaw (*p, Slot::astroInfluence, 1.0f);
    setRaw (*p, Slot::revSize, 0.3f);
    setRaw (*p, Slot::revMix, 1.0f);
    setRaw (*p, Slot::dlyOn, 0.0f);
    setRaw (*p, Slot::aenvRelease, 0.05f);
    AstroState sky;
    sky.harmonyIndex = 0.0f;
    p->astro.publishFeatures (sky, 1);
    const double plain = HostTail::secondsOf (p->ringingOfParameters());
    sky.harmonyIndex = 1.0f;
    p->astro.publishFeatures (sky, 1);
    EXPECT_GT (HostTail::secondsOf (p->ringingOfParameters()), plain * 1.5);

    EXPECT_EQ (notices.otherNotices, 0);
    p->removeListener (&notices);
}

TEST (HostTail, BlocksOfferWhileTheMessageThreadLooksAndAHostRestores)
{
    // The audio thread notes what it plays, the message thread looks and a
    // host thread starts a new sound, all at once: the tail is always one
    // the settings can give (checked for races under the thread sanitizer).
    auto p = quietProcessor (48000.0, 64);
    std::atomic<bool> running { true };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        while (running.load())
            p->processBlock (buffer, midi);
    });
    std::thread host ([&]
    {
        for (int i = 0; i < 200; ++i)
            p->hostTail.restart();
    });

    for (int i = 0; i < 200; ++i)
    {
        p->hostTail.look (1000.0 * i);
        const double told = p->getTailLengthSeconds();
        ASSERT_TRUE (std::isfinite (told) && told >= HostTail::shortestSeconds && told < 1000.0) << told;
    }
    host.join();
    running.store (false);
    audio.join();
}

//==============================================================================
namespace
{
// One setting of the effects and the release, heard through the real
// processor: a saw fifth held for a second, then let go.
struct RingCase
{
    const char* what;
    int reverbMode;         // -1: reverb off
    float size, reverbMix;
    float feedback, delayMix;   // delay mix 0: delay off
    float release;
};

std::string nameOf (const RingCase& c, double rate)
{
    std::string name;
    for (const char* x = c.what; *x != 0; ++x)
        if (std::isalnum ((unsigned char) *x))
            name += *x;
    return name + "_" + std::to_string ((int) (rate / 1000.0)) + "k";
}

struct RingRun
{
    double rings = 0.0, estimate = 0.0, renderedSeconds = 0.0;
    bool diedAway = false, finite = true;
};

RingRun renderRing (const RingCase& c, double rate, int block)
{
    auto p = quietProcessor (rate, block);
    usePlainSine (*p);
    setRaw (*p, Slot::osc1Wave, 0.0f);
    setRaw (*p, Slot::revOn, c.reverbMode >= 0 ? 1.0f : 0.0f);
    setRaw (*p, Slot::revMode, (float) juce::jmax (0, c.reverbMode));
    setRaw (*p, Slot::revSize, c.size);
    setRaw (*p, Slot::revMix, c.reverbMix);
    setRaw (*p, Slot::dlyOn, c.delayMix > 0.0f ? 1.0f : 0.0f);
    setRaw (*p, Slot::dlyTimeL, 0.5f);
    setRaw (*p, Slot::dlyTimeR, 0.4f);
    setRaw (*p, Slot::dlyFeedback, c.feedback);
    setRaw (*p, Slot::dlyMix, c.delayMix);
    setRaw (*p, Slot::aenvRelease, c.release);

    // The estimate, before the host's shortest tail: what the blocks offer,
    // and the parameters give the same.
    RingRun run;
    const auto ringing = p->ringingOfParameters();
    run.estimate = TailEstimate::seconds (ringing.notesSeconds, ringing.fx, rate);

    // Rendered until the sound has died away, or well past the estimate.
    const double held = 1.0;
    RingMeter meter (rate, held);
    meter.play (*p, { 48, 55 }, block, held + 1.6 * run.estimate + 2.0);
    run.rings = meter.ringSeconds();
    run.renderedSeconds = meter.renderedSeconds();
    run.diedAway = meter.diedAway();
    run.finite = meter.allFinite();
    return run;
}

const RingCase ringCases[] {
    { "plate 0",           0, 0.0f,  1.0f, 0.0f,  0.0f, 0.02f },
    { "plate 0.25",        0, 0.25f, 1.0f, 0.0f,  0.0f, 0.02f },
    { "plate 0.5",         0, 0.5f,  1.0f, 0.0f,  0.0f, 0.02f },
    { "plate 0.75",        0, 0.75f, 1.0f, 0.0f,  0.0f, 0.02f },
    { "plate 0.9",         0, 0.9f,  1.0f, 0.0f,  0.0f, 0.02f },
    { "plate 1",           0, 1.0f,  1.0f, 0.0f,  0.0f, 0.02f },
    { "plate 1 mix 0.3",   0, 1.0f,  0.3f, 0.0f,  0.0f, 0.02f },
    { "cavity 0",          1, 0.0f,  1.0f, 0.0f,  0.0f, 0.02f },
    { "cavity 0.25",       1, 0.25f, 1.0f, 0.0f,  0.0f, 0.02f },
    { "cavity 0.5",        1, 0.5f,  1.0f, 0.0f,  0.0f, 0.02f },
    { "cavity 0.75",       1, 0.75f, 1.0f, 0.0f,  0.0f, 0.02f },
    { "cavity 0.9",        1, 0.9f,  1.0f, 0.0f,  0.0f, 0.02f },
    { "cavity 1",          1, 1.0f,  1.0f, 0.0f,  0.0f, 0.02f },
    { "cavity 1 mix 0.3",  1, 1.0f,  0.3f, 0.0f,  0.0f, 0.02f },
    { "delay 0",          -1, 0.0f,  0.0f, 0.0f,  1.0f, 0.02f },
    { "delay 0.35",       -1, 0.0f,  0.0f, 0.35f, 1.0f, 0.02f },
    { "delay 0.7",        -1, 0.0f,  0.0f, 0.7f,  1.0f, 0.02f },
    { "delay 0.9",        -1, 0.0f,  0.0f, 0.9f,  1.0f, 0.02f },
    { "delay 0.95",       -1, 0.0f,  0.0f, 0.95f, 1.0f, 0.02f },
    { "delay 0.7 mix 0.3",-1, 0.0f,  0.0f, 0.7f,  0.3f, 0.02f },
    { "release 0.5",      -1, 0.0f,  0.0f, 0.0f,  0.0f, 0.5f },
    { "release 2",        -1, 0.0f,  0.0f, 0.0f,  0.0f, 2.0f },
    { "release 8",        -1, 0.0f,  0.0f, 0.0f,  0.0f, 8.0f },
    { "release 0.01 into both", 0, 0.5f, 0.3f, 0.35f, 0.2f, 0.01f },
    { "release 8 into both",    0, 0.5f, 0.3f, 0.35f, 0.2f, 8.0f },
    { "release 2 into the cavity", 1, 0.75f, 0.4f, 0.5f, 0.25f, 2.0f },
};

struct RingGridCase
{
    RingCase ring;
    double rate;
    int block;
};

std::string gridNameOf (const ::testing::TestParamInfo<RingGridCase>& c)
{
    return nameOf (c.param.ring, c.param.rate);
}

std::vector<RingGridCase> ringGrid()
{
    std::vector<RingGridCase> grid;
    for (const auto& [rate, block] : { std::pair { 48000.0, 512 }, std::pair { 96000.0, 64 } })
        for (const auto& c : ringCases)
            grid.push_back ({ c, rate, block });
    return grid;
}
} // namespace

class TailEstimateRing : public ::testing::TestWithParam<RingGridCase>
{
};

// Every reverb mode and size, the delay's feedback over its range and the
// release: the estimate covers the time the sound takes to fall 60 dB below
// where it was when the notes ended, and exceeds it by no more than half.
TEST_P (TailEstimateRing, CoversWhatRingsByNoMoreThanHalf)
{
    const auto& [c, rate, block] = GetParam();
    const auto run = renderRing (c, rate, block);
    ASSERT_TRUE (run.finite) << c.what;
    ASSERT_TRUE (run.diedAway) << c.what << ": still ringing after " << run.renderedSeconds << " s (estimate " << run.estimate << " s)";
    EXPECT_GE (run.estimate, run.rings) << c.what << " at " << rate << " Hz";
    EXPECT_LE (run.estimate, 1.5 * run.rings) << c.what << " at " << rate << " Hz";
}

INSTANTIATE_TEST_SUITE_P (Grid, TailEstimateRing, ::testing::ValuesIn (ringGrid()), gridNameOf);
