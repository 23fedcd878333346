// What a listener hears go wrong at the edges of notes, through the real
// processor at three rates and several block sizes: the first note after the
// instrument is prepared comes at its level from its first millisecond, and
// no steady offset rides on the output, nor moves in and out with the notes.
#include "OfflineProcessor.h"
#include "tests/support/SignalProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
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
    // same note's played again once the first has died away. The gains are
    // set before the preparation, or between it and the first block (as a
    // preset loaded then sets them).
    const auto plainSineAtTrimmedGains = [] (CorvaneProcessor& q)
    {
        usePlainSine (q);
        setRaw (q, Slot::aenvAttack, 0.0005f);
        setRaw (q, Slot::aenvSustain, 1.0f);
        setRaw (q, Slot::aenvRelease, 0.05f);
        setRaw (q, Slot::synthTrim, -6.0f);
        setRaw (q, Slot::masterGain, -3.0f);
    };
    for (const bool afterPreparing : { false, true })
    for (const auto& [rate, block] : ratesAndBlocks)
    {
        auto p = processorWith (rate, block, afterPreparing ? std::function<void (CorvaneProcessor&)> ([] (CorvaneProcessor&) {})
                                                            : std::function<void (CorvaneProcessor&)> (plainSineAtTrimmedGains));
        if (afterPreparing)
            plainSineAtTrimmedGains (*p);
        const int second = (int) (1.0 * rate);
        const auto take = renderTake (*p, (int) (1.3 * rate), block,
                                      { { 0, juce::MidiMessage::noteOn (1, 60, 0.8f) },
                                        { (int) (0.3 * rate), juce::MidiMessage::noteOff (1, 60) },
                                        { second, juce::MidiMessage::noteOn (1, 60, 0.8f) } });

        const auto ms = (size_t) (0.001 * rate);
        const double first = rmsOf (take.left, 0, ms), again = rmsOf (take.left, (size_t) second, ms);
        const double held = rmsOf (take.left, (size_t) (0.1 * rate), (size_t) (0.1 * rate));
        ASSERT_GT (again, 0.0) << rate << " Hz, blocks of " << block;
        EXPECT_NEAR (decibels (first), decibels (again), 1.0) << rate << " Hz, blocks of " << block << (afterPreparing ? ", set after preparing" : "");
        // -6 dB of trim and -3 dB of master on the held note, from the start.
        EXPECT_NEAR (decibels (rmsOf (take.left, ms, 10 * ms)), decibels (held), 1.0) << rate << " Hz, blocks of " << block << (afterPreparing ? ", set after preparing" : "");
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

namespace
{
// The share of a stretch's energy above a frequency, in dB: a Hann-windowed
// spectrum of `seconds` from `from`.
double shareAboveDb (const std::vector<float>& x, size_t from, double seconds, double hz, double rate)
{
    const auto n = (size_t) (seconds * rate);
    std::vector<float> stretch (x.begin() + (std::ptrdiff_t) from, x.begin() + (std::ptrdiff_t) (from + n));
    for (size_t i = 0; i < n; ++i)
        stretch[i] *= (float) (0.5 - 0.5 * std::cos (2.0 * SignalProbe::pi * (double) i / (double) (n - 1)));
    int order = 1;
    while (((size_t) 1 << order) < n)
        ++order;
    const auto power = SignalProbe::powerSpectrum (stretch, order);
    double above = 0.0, all = 0.0;
    for (size_t k = 0; k < power.size(); ++k)
    {
        all += power[k];
        if ((double) k * rate / (double) ((size_t) 1 << order) >= hz)
            above += power[k];
    }
    return 10.0 * std::log10 (std::max (above / std::max (all, 1.0e-30), 1.0e-30));
}

double largestStep (const std::vector<float>& x, size_t from, size_t to)
{
    double largest = 0.0;
    for (size_t i = from + 1; i < to; ++i)
        largest = std::max (largest, (double) std::abs (x[i] - x[i - 1]));
    return largest;
}
} // namespace

TEST (CleanOutput, FastAttacksAndMovingGainsChangeWithoutSteps)
{
    // The voice's amplitude and filter values are worked out every 32
    // samples; between those points they ramp, so what they move leaves no
    // staircase behind.
    for (const auto& [rate, block] : ratesAndBlocks)
    {
        const auto what = std::to_string ((int) rate) + " Hz, blocks of " + std::to_string (block);

        // A low sine whose 3 ms attack opens a low-pass by five octaves in
        // as long: what it sends above 3 kHz in its first 30 ms is the
        // attack's own, 90 dB below the note.
        {
            auto p = processorWith (rate, block, [] (CorvaneProcessor& q)
            {
                usePlainSine (q);
                setRaw (q, Slot::filtCutoff, 200.0f);
                setRaw (q, Slot::filtEnvAmt, 1.0f);
                setRaw (q, Slot::fenvAttack, 0.003f);
                setRaw (q, Slot::aenvAttack, 0.003f);
                setRaw (q, Slot::aenvSustain, 1.0f);
            });
            const auto at = (int) (0.1 * rate);
            const auto take = renderTake (*p, (int) (0.3 * rate), block, { { at, juce::MidiMessage::noteOn (1, 45, 0.8f) } });
            EXPECT_LT (shareAboveDb (take.left, (size_t) at, 0.03, 3000.0, rate), -90.0) << what;
        }

        // A 110 Hz sine whose gain the pulse moves at 150 Hz: no step from
        // one sample to the next is larger than a smoothly moving gain
        // gives, A (|g'| + |g| w) with g = 1 - 0.45 (1 - p), p = sin (w1 t)
        // + 0.45 sin (1.83 w1 t), at most 1.2025.
        {
            auto p = processorWith (rate, block, [] (CorvaneProcessor& q)
            {
                usePlainSine (q);
                setRaw (q, Slot::pulseTarget, 2.0f);
                setRaw (q, Slot::pulseRate, 150.0f);
                setRaw (q, Slot::pulseDepth, 1.0f);
                setRaw (q, Slot::aenvSustain, 1.0f);
            });
            const auto take = renderTake (*p, (int) (0.6 * rate), block, { { 0, juce::MidiMessage::noteOn (1, 45, 0.8f) } });
            const auto from = (size_t) (0.3 * rate), to = (size_t) (0.6 * rate);
            double peak = 0.0;
            for (size_t i = from; i < to; ++i)
                peak = std::max (peak, (double) std::abs (take.left[i]));
            const double w = 2.0 * SignalProbe::pi * 110.0 / rate, w1 = 2.0 * SignalProbe::pi * 150.0 / rate;
            const double smooth = peak / 1.2025 * (0.45 * w1 * (1.0 + 0.45 * 1.83) + 1.2025 * w);
            EXPECT_LE (largestStep (take.left, from, to), smooth) << what;
        }
    }
}
