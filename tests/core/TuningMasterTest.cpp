// Microtuning through the real processor, from the tests' own tuning master
// (tests/tuningmaster): connected, absent, incomplete, and arriving or
// leaving while a note sounds.
#include "OfflineProcessor.h"
#include "tests/support/ScopedFakeTuningMaster.h"
#include "tests/support/SignalProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
// A4 played from the start of half a second; the pitch of its held part.
double heldA4 (CorvaneProcessor& p, int blockSize)
{
    const double rate = p.getSampleRate();
    const auto take = renderTake (p, (int) (0.5 * rate), blockSize, { { 0, juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100) } });
    // The first 0.1 s is left out, so the start of the note does not sway the measured pitch. At
    // 48 kHz that keeps samples 4800 to 24000 of the take.
    return SignalProbe::crossingFrequency (slice (take.left, 0.1, 0.5, rate), rate);
}

// The largest change from one sample to the next in [from, to).
float largestStep (const std::vector<float>& x, size_t from, size_t to)
{
    float step = 0.0f;
    // Starts at 1 at the earliest, since each step looks back one sample. For a later from, the
    // step into x[from] counts too. An empty range gives 0, and to must not exceed the size of x.
    for (size_t i = std::max<size_t> (from, 1); i < to; ++i)
        step = std::max (step, std::abs (x[i] - x[i - 1]));
    return step;
}
} // namespace

TEST (TuningMaster, A4FollowsTheMasterAndStaysAt440WithoutOne)
{
    struct Case { const char* what; const char* library; bool connected; double hz; };
    const Case cases[] {
        { "no library", ScopedFakeTuningMaster::missing, false, 440.0 },
        { "the library without a master", MERIDANE_FAKE_TUNING_MASTER, false, 440.0 },
        { "a master a quarter tone sharp", MERIDANE_FAKE_TUNING_MASTER, true, FakeTuningMaster::sharpA4 },
        { "a library without MTS_HasMaster", MERIDANE_INCOMPLETE_TUNING_MASTER, true, 440.0 },
    };
    for (const auto& c : cases)
    {
        // Made anew for each row and declared before the processor, so it is destroyed after it.
        ScopedFakeTuningMaster master (c.library);
        // This compares pointers, not text, so a row without a library has to use the constant
        // missing itself.
        ASSERT_EQ (master.loaded(), c.library != ScopedFakeTuningMaster::missing) << c.what;
        if (master.loaded())
        {
            // Retuned even in the row that never connects, which shows that a loaded table alone
            // does not move the pitch.
            master.retuneEveryNote (FakeTuningMaster::quarterTone);
            master.connect (c.connected);
        }
        auto p = quietProcessor (48000.0, 512);
        usePlainSine (*p);
        // The ratio may be off by 0.003, about 1.3 Hz at 440. A quarter tone is a ratio of about
        // 1.029, so the two expected pitches cannot pass for each other.
        EXPECT_NEAR (heldA4 (*p, 512) / c.hz, 1.0, 0.003) << c.what;

        if (c.connected)
        {
            // The same processor plays again, so it has to drop the retuning while it lives, not
            // just when it is made.
            master.connect (false);
            EXPECT_NEAR (heldA4 (*p, 512) / 440.0, 1.0, 0.003) << c.what << ", the master gone";
        }
    }
}

TEST (TuningMaster, TheRetuningHoldsAtEveryRateAndBlockSize)
{
    ScopedFakeTuningMaster master;
    ASSERT_TRUE (master.loaded());
    master.connectQuarterToneSharp();

    struct Case { double rate; int blockSize; };
    // Half a second is 22050 samples at 44.1 kHz and 48000 at 96 kHz, which blocks of 333 and 4096
    // do not divide evenly.
    for (const auto& c : { Case { 44100.0, 333 }, Case { 48000.0, 1 }, Case { 96000.0, 4096 } })
    {
        auto p = quietProcessor (c.rate, c.blockSize);
        usePlainSine (*p);
        EXPECT_NEAR (heldA4 (*p, c.blockSize) / FakeTuningMaster::sharpA4, 1.0, 0.003) << c.rate << " Hz, blocks of " << c.blockSize;
    }
}

TEST (TuningMaster, AMasterArrivingOrLeavingWhileANoteSoundsRetunesItAtTheNextBlockWithoutAClick)
{
    ScopedFakeTuningMaster master;
    ASSERT_TRUE (master.loaded());
    master.retuneEveryNote (FakeTuningMaster::quarterTone);

    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    auto p = quietProcessor (rate, blockSize);
    usePlainSine (*p);

    std::vector<float> left;
    juce::AudioBuffer<float> buffer (2, blockSize);
    auto play = [&] (int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            juce::MidiBuffer midi;
            // Only the very first block carries the note-on. Later calls of play find left filled
            // and carry the same note on.
            if (left.empty())
                midi.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), 0);
            p->processBlock (buffer, midi);
            left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
        }
    };
    auto pitch = [&] (size_t from, size_t to)
    {
        return SignalProbe::crossingFrequency (std::vector<float> (left.begin() + (std::ptrdiff_t) from, left.begin() + (std::ptrdiff_t) to), rate);
    };

    play (60);
    // The index of the first sample rendered after the change: 60 blocks of 512 make 30720, and
    // the departure falls at 61440.
    const size_t arrival = left.size();
    master.connect (true);
    play (60);
    const size_t departure = left.size();
    master.connect (false);
    play (60);

    EXPECT_NEAR (pitch (arrival - 9600, arrival) / 440.0, 1.0, 0.003) << "before the master";
    // The window stays inside one block, so a retuning that came a block late would fail. It skips
    // 64 samples after the change and still spans about four periods of A4.
    EXPECT_NEAR (pitch (arrival + 64, arrival + blockSize) / FakeTuningMaster::sharpA4, 1.0, 0.003) << "the first block with it";
    EXPECT_NEAR (pitch (departure - 9600, departure) / FakeTuningMaster::sharpA4, 1.0, 0.003) << "with the master";
    EXPECT_NEAR (pitch (departure + 64, departure + blockSize) / 440.0, 1.0, 0.003) << "the first block without it";
    EXPECT_NEAR (pitch (left.size() - 9600, left.size()) / 440.0, 1.0, 0.003) << "after the master";

    // The note goes on where it was, only faster or slower: no step from one
    // sample to the next beyond what the held sine makes at the higher pitch.
    const float steadyFlat = largestStep (left, arrival - 4096, arrival);
    const float steadySharp = largestStep (left, departure - 4096, departure);
    // Silence would have steps of 0 and pass both limits below, so the note must be heard first.
    ASSERT_GT (steadyFlat, 0.001f) << "the note sounds";
    // A sine's steepest step grows with its frequency, so the flat step is scaled by the pitch
    // ratio, with 2 % to spare. Starting 64 samples early takes in the step across the block
    // boundary.
    EXPECT_LE (largestStep (left, arrival - 64, arrival + 2048), steadyFlat * (float) (FakeTuningMaster::sharpA4 / 440.0) * 1.02f);
    // The note is already at the higher pitch before the departure, so its own step is the limit
    // without scaling.
    EXPECT_LE (largestStep (left, departure - 64, departure + 2048), steadySharp * 1.02f);
}

TEST (TuningMaster, EveryProcessorRegistersAsAClientUntilItIsDestroyed)
{
    ScopedFakeTuningMaster master;
    ASSERT_TRUE (master.loaded());
    // Counts are compared with this starting value, so clients already registered do not matter.
    const int before = master.clients();

    auto first = std::make_unique<CorvaneProcessor>();
    EXPECT_EQ (master.clients(), before + 1);
    {
        auto second = std::make_unique<CorvaneProcessor>();
        EXPECT_EQ (master.clients(), before + 2);
    }
    EXPECT_EQ (master.clients(), before + 1);
    first.reset();
    EXPECT_EQ (master.clients(), before);
}
