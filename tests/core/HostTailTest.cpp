// The tail the host is told to keep after the last note: long enough for
// what the settings ring, measured through the real processor, and told
// again (the framework's latency-and-tail notice) when the settings change.
#include "OfflineProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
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

    setRaw (*p, Slot::dlyOn, 1.0f);
    setRaw (*p, Slot::dlyTimeL, 2.0f);
    setRaw (*p, Slot::dlyTimeR, 1.0f);
    setRaw (*p, Slot::dlyFeedback, 0.9f);
    setRaw (*p, Slot::dlyMix, 0.5f);
    const double echoes = look (20500.0);
    EXPECT_NEAR (echoes - plate, 2.0 * (1.0 + std::log (0.001) / std::log (0.9)), 0.5) << "two seconds for each echo down to -60 dB";
    EXPECT_EQ (notices.tailNotices, before + 2);

    // A long release rings after the last note too.
    setRaw (*p, Slot::aenvRelease, 10.0f);
    EXPECT_NEAR (look (20750.0) - echoes, 10.0 / 3.0 * std::log (1000.0), 0.1);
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

    // What a block's settings ring for (the sky's and the modulation's
    // share included) counts as well, and stands while no block comes.
    p->hostTail.offer (90.0);
    EXPECT_NEAR (look (23850.0), 90.0, 1.0e-3);
    EXPECT_NEAR (look (30000.0), 90.0, 1.0e-3);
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
