// A musician records a loop and hears it loop in time: offline renders
// through the real processor, from the arm to the loop coming round, as
// audio and as MIDI through the slot's own voices.
#include "tests/core/OfflineProcessor.h"
#include "tests/support/SignalProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
using Slot = RawParameterTable::Slot;

struct Render
{
    std::vector<float> left;

    // The first sample of [from, to) above a tenth of that stretch's peak:
    // the same sample for a sound and for a quieter copy of it.
    int64_t onsetIn (int64_t from, int64_t to) const
    {
        float peak = 0.0f;
        for (int64_t i = from; i < to; ++i)
            peak = std::max (peak, std::abs (left[(size_t) i]));
        for (int64_t i = from; i < to; ++i)
            if (std::abs (left[(size_t) i]) > 0.1f * peak)
                return i;
        return -1;
    }

    std::vector<float> stretch (int64_t from, int64_t length) const
    {
        return { left.begin() + from, left.begin() + from + length };
    }
};

// Renders blocks up to an absolute sample, with MIDI at absolute samples.
void renderUntil (CorvaneProcessor& p, Render& render, int64_t end, int blockSize,
                  const std::vector<std::pair<int64_t, juce::MidiMessage>>& events)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    while ((int64_t) render.left.size() < end)
    {
        const auto start = (int64_t) render.left.size();
        const int n = (int) std::min<int64_t> (blockSize, end - start);
        buffer.setSize (2, n, false, false, true);
        midi.clear();
        for (const auto& [at, message] : events)
            if (at >= start && at < start + n)
                midi.addEvent (message, (int) (at - start));
        p.processBlock (buffer, midi);
        render.left.insert (render.left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
    }
}

// REC LOOP for one bar at 120 bpm into slot 0, starting at once.
LoopLayer* armOneBar (LoopRecorder& recorder, int source)
{
    const double fs = recorder.sampleRate.load();
    const auto length = (int64_t) std::llround (fs * 2.0);
    auto* layer = recorder.createOwnedLayer (length, "full", "no memory");
    layer->bpm = 120.0;
    layer->bars = 1;
    layer->source = source;
    layer->frames = (int32_t) length;
    layer->prepareTailBuffer ((int) (length / 2));
    recorder.captureSlot.store (0);
    RecorderCommand command;
    command.type = cmdArmCapture;
    command.layer = layer;
    recorder.postCommand (command);
    return layer;
}
} // namespace

TEST (LoopEndToEnd, ARecordedLoopComesRoundInTimeAsAudioAndAsMidi)
{
    struct Case
    {
        double rate;
        int blockSize;
        bool drums;
    };
    const Case cases[] = {
        { 44100.0, 256, false }, { 48000.0, 512, false }, { 96000.0, 1024, false },
        { 48000.0, 480, true }, { 96000.0, 64, true },
    };

    for (const auto& c : cases)
    {
        const std::string where = std::to_string ((int) c.rate) + " Hz, blocks of " + std::to_string (c.blockSize)
                                + (c.drums ? ", drums" : ", synth");
        auto p = quietProcessor (c.rate, c.blockSize);
        usePlainSine (*p);
        setRaw (*p, Slot::constOn, 0.0f);
        setRaw (*p, Slot::aenvRelease, 0.05f);     // nothing rings past the bar into the loop's start
        if (c.drums)
            setRaw (*p, Slot::engineMode, 1.0f);
        auto& recorder = p->recorder;

        // One note a quarter second into the bar, then nothing more is
        // played: what sounds afterwards is the loop.
        const auto bar = (int64_t) std::llround (c.rate * 2.0);
        const auto noteAt = (int64_t) (0.25 * c.rate);
        auto* layer = armOneBar (recorder, c.drums ? 0 : 1);
        Render render;
        renderUntil (*p, render, 4 * bar, c.blockSize,
                     { { noteAt, juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100) },
                       { noteAt + bar / 8, juce::MidiMessage::noteOff (1, 69) } });

        ASSERT_EQ (recorder.slots[0].current, layer) << where;
        EXPECT_TRUE (recorder.transportRunning.load()) << where;
        const int64_t live = render.onsetIn (0, bar);
        ASSERT_GE (live, noteAt) << where;
        ASSERT_LT (live, noteAt + (int64_t) (0.01 * c.rate)) << where;

        // Each pass sounds the note on the same sample of its bar.
        for (int pass = 1; pass < 4; ++pass)
            EXPECT_EQ (render.onsetIn (pass * bar, (pass + 1) * bar), live + pass * bar) << where << ", pass " << pass;

        // Passes two and three are the same sound, sample for sample, and
        // the loop is the played note at the slot's gain.
        const auto second = render.stretch (2 * bar, bar), third = render.stretch (3 * bar, bar);
        float largestDifference = 0.0f;
        for (size_t i = 0; i < second.size(); ++i)
            largestDifference = std::max (largestDifference, std::abs (second[i] - third[i]));
        EXPECT_LT (largestDifference, 1.0e-6f) << where;
        const auto played = render.stretch (live, bar / 8), looped = render.stretch (live + 2 * bar, bar / 8);
        EXPECT_NEAR (SignalProbe::rms (looped) / SignalProbe::rms (played), 0.8, 0.02) << where;
        if (! c.drums)
        {
            EXPECT_NEAR (SignalProbe::crossingFrequency (looped, c.rate), 440.0, 2.0) << where;
        }

        // The panel's MIDI switch: the slot's own voices or kit play the
        // recorded notes, in time as well.
        recorder.slots[0].midiMode.store (true);
        renderUntil (*p, render, 7 * bar, c.blockSize, {});
        for (int pass = 5; pass < 7; ++pass)
        {
            const int64_t onset = render.onsetIn (pass * bar, (pass + 1) * bar);
            EXPECT_NEAR ((double) onset, (double) (live + pass * bar), 0.002 * c.rate) << where << ", MIDI pass " << pass;
        }
        const auto fromMidi = render.stretch (live + 6 * bar, bar / 8);
        EXPECT_GT (SignalProbe::rms (fromMidi), 0.3 * SignalProbe::rms (played)) << where << ": it sounds";
        if (! c.drums)
        {
            EXPECT_NEAR (SignalProbe::crossingFrequency (fromMidi, c.rate), 440.0, 2.0) << where;
        }

        for (float v : render.left)
            ASSERT_TRUE (std::isfinite (v) && std::abs (v) <= 1.0f) << where;
    }
}
