// What a listener hears go wrong at the edges of notes, through the real
// processor at three rates and several block sizes: the first note after the
// instrument is prepared comes at its level from its first millisecond, and
// no steady offset rides on the output, nor moves in and out with the notes.
#include "OfflineProcessor.h"
#include "tests/support/SignalProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using Slot = RawParameterTable::Slot;

struct RateAndBlock
{
    double rate;
    int block;
};

const RateAndBlock ratesAndBlocks[] = {
    { 44100.0, 512 }, { 44100.0, 4096 }, { 48000.0, 64 }, { 48000.0, 4096 }, { 96000.0, 128 }, { 96000.0, 4096 },
};

// A processor set up as a host leaves it: parameters first, then prepared.
std::unique_ptr<CorvaneProcessor> processorWith (double rate, int block, const std::function<void (CorvaneProcessor&)>& setUp)
{
    auto p = std::make_unique<CorvaneProcessor>();
    p->astro.shutdown();
    p->astro.publishFeatures (AstroState(), 1);
    setUp (*p);
    p->setRateAndBufferSizeDetails (rate, block);
    p->prepareToPlay (rate, block);
    return p;
}

double rmsOf (const std::vector<float>& x, size_t from, size_t count)
{
    double sum = 0.0;
    for (size_t i = from; i < from + count; ++i)
        sum += (double) x[i] * x[i];
    return std::sqrt (sum / (double) count);
}
} // namespace

TEST (CleanOutput, TheFirstNoteAfterPreparingSoundsAtItsLevel)
{
    // The trim and the master gain away from 0 dB, a plain sine with the
    // shortest attack: the first note's first millisecond is as loud as the
    // same note's played again once the first has died away.
    for (const auto& [rate, block] : ratesAndBlocks)
    {
        auto p = processorWith (rate, block, [] (CorvaneProcessor& q)
        {
            usePlainSine (q);
            setRaw (q, Slot::aenvAttack, 0.0005f);
            setRaw (q, Slot::aenvSustain, 1.0f);
            setRaw (q, Slot::aenvRelease, 0.05f);
            setRaw (q, Slot::synthTrim, -6.0f);
            setRaw (q, Slot::masterGain, -3.0f);
        });
        const int second = (int) (1.0 * rate);
        const auto take = renderTake (*p, (int) (1.3 * rate), block,
                                      { { 0, juce::MidiMessage::noteOn (1, 60, 0.8f) },
                                        { (int) (0.3 * rate), juce::MidiMessage::noteOff (1, 60) },
                                        { second, juce::MidiMessage::noteOn (1, 60, 0.8f) } });

        const auto ms = (size_t) (0.001 * rate);
        const double first = rmsOf (take.left, 0, ms), again = rmsOf (take.left, (size_t) second, ms);
        const double held = rmsOf (take.left, (size_t) (0.1 * rate), (size_t) (0.1 * rate));
        ASSERT_GT (again, 0.0) << rate << " Hz, blocks of " << block;
        EXPECT_NEAR (decibels (first), decibels (again), 1.0) << rate << " Hz, blocks of " << block;
        // -6 dB of trim and -3 dB of master on the held note, from the start.
        EXPECT_NEAR (decibels (rmsOf (take.left, ms, 10 * ms)), decibels (held), 1.0) << rate << " Hz, blocks of " << block;
    }
}

TEST (CleanOutput, NoOffsetRidesOnTheNotesNorMovesWithThem)
{
    // A narrow pulse (its wave holds 1 - 2 x 0.1 above its middle) and a
    // ring-modulated pair of saws at one pitch (their product's mean): held,
    // the offset is 40 dB below the sound; before the note and after its
    // release there is none either, so nothing steps in at the note-on or out
    // at the note-off.
    struct Patch
    {
        const char* what;
        std::function<void (CorvaneProcessor&)> setUp;
    };
    const Patch patches[] = {
        { "pulse of width 0.1", [] (CorvaneProcessor& q)
          {
              usePlainSine (q);
              setRaw (q, Slot::osc1Wave, 2.0f);
              setRaw (q, Slot::osc1Pw, 0.1f);
          } },
        { "ring of two saws", [] (CorvaneProcessor& q)
          {
              usePlainSine (q);
              setRaw (q, Slot::osc1Wave, 0.0f);
              setRaw (q, Slot::osc2Wave, 0.0f);
              setRaw (q, Slot::osc2Level, 0.8f);
              setRaw (q, Slot::osc2Fine, 0.0f);
              setRaw (q, Slot::oscRing, 1.0f);
          } },
    };

    for (const auto& patch : patches)
        for (const auto& [rate, block] : ratesAndBlocks)
        {
            auto p = processorWith (rate, block, [&] (CorvaneProcessor& q)
            {
                patch.setUp (q);
                setRaw (q, Slot::aenvAttack, 0.003f);
                setRaw (q, Slot::aenvRelease, 0.05f);
            });
            const auto take = renderTake (*p, (int) (2.8 * rate), block,
                                          { { (int) (0.5 * rate), juce::MidiMessage::noteOn (1, 60, 0.8f) },
                                            { (int) (1.7 * rate), juce::MidiMessage::noteOff (1, 60) } });
            const auto what = std::string (patch.what) + ", " + std::to_string ((int) rate) + " Hz, blocks of " + std::to_string (block);

            for (const auto* channel : { &take.left, &take.right })
            {
                const auto held = slice (*channel, 0.9, 1.7, rate);
                const double rms = SignalProbe::rms (held);
                ASSERT_GT (rms, 0.01) << what;
                EXPECT_LT (decibels (std::abs (SignalProbe::offset (held))), decibels (rms) - 40.0) << what;
                EXPECT_LT (decibels (std::abs (SignalProbe::offset (slice (*channel, 2.3, 2.8, rate)))), decibels (rms) - 40.0) << what << ", after";

                // Nor on the way in: a quarter of a second after the note-on
                // the offset the note brought has all but gone.
                EXPECT_LT (decibels (std::abs (SignalProbe::offset (slice (*channel, 0.75, 0.95, rate)))), decibels (rms) - 30.0) << what << ", on the way in";
            }
        }
}
