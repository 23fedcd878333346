#pragma once

// Offline runs of the real processor with a fake host transport: blocks of a
// chosen size, the sequencer's drum hits and SYNTH-lane notes collected at
// their absolute sample positions.
#include "core/CorvaneProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

// A host transport that reports what the test sets: a tempo, a playing flag
// and, while playing, the quarter-note position of the block start.
struct FakeTransport : juce::AudioPlayHead
{
    bool reportsTempo = true;
    double bpm = 120.0;
    bool playing = false;
    double sampleRate = 48000.0;
    int64_t samplePosition = 0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        if (reportsTempo)
            info.setBpm (bpm);
        info.setIsPlaying (playing);
        if (playing)
        {
            info.setTimeInSamples (samplePosition);
            info.setPpqPosition ((double) samplePosition / sampleRate * bpm / 60.0);
        }
        return info;
    }
};

// One thing the sequencer played.
struct Played
{
    enum Kind { hit, noteOn, noteOff };

    Kind kind;
    int64_t at;         // absolute sample
    int note;
    float velocity;     // 0..1 for hits, 0..127 for notes

    bool operator== (const Played& other) const
    {
        return kind == other.kind && at == other.at && note == other.note && std::abs (velocity - other.velocity) < 1.0e-5f;
    }
};

class SequencerRun
{
public:
    using Slot = RawParameterTable::Slot;

    explicit SequencerRun (int blockSizeToUse, double fs = 48000.0)
        : blockSize (blockSizeToUse), processor (std::make_unique<CorvaneProcessor>())
    {
        // These runs listen to no sound: the instrument's own switches keep
        // the effects and the world layers out, which keeps them quick. The
        // switches are read once per process, by its first block.
        ::setenv ("CORVANE_NO_FX", "1", 1);
        ::setenv ("CORVANE_NO_WORLD", "1", 1);

        auto& p = *processor;
        p.astro.shutdown();
        p.setRateAndBufferSizeDetails (fs, blockSize);
        p.prepareToPlay (fs, blockSize);
        p.setPlayHead (&transport);
        transport.sampleRate = fs;

        // Drum mode: the SYNTH lane's notes then stay in the processor's own
        // buffer after the block, where the run reads them.
        set (Slot::engineMode, 1.0f);
        set (Slot::seqOn, 1.0f);
        buffer.setSize (2, blockSize);
        midi.ensureSize (4096);
    }

    ~SequencerRun() { processor->setPlayHead (nullptr); }

    CorvaneProcessor& p() { return *processor; }
    StepSequencer& seq() { return processor->sequencer; }
    LoopRecorder& recorder() { return processor->recorder; }

    void set (int slot, float value) { processor->raw.handle (slot)->store (value); }

    // Arms a render of a pattern page into slot 0 as the sequencer's
    // send-to-loop does: synth and drums, the page's steps at 120 bpm, a
    // full bar of count-in from a standing transport when waitNextBar.
    LoopLayer* armPatternRender (int page, int steps, bool waitNextBar)
    {
        auto& r = recorder();
        const auto length = (int64_t) std::llround (r.sampleRate.load() * 60.0 / 120.0 * steps * 0.25);
        auto* layer = r.createOwnedLayer (length, "full", "no memory");
        layer->bpm = 120.0;
        layer->source = 3;
        layer->sequenceSlot = page;
        layer->sequenceSteps = steps;
        layer->bars = (steps + 15) / 16;
        layer->waitNextBar = waitNextBar;
        RecorderCommand command;
        command.type = cmdArmCapture;
        command.layer = layer;
        r.postCommand (command);
        return layer;
    }

    // Renders whole blocks until at least numSamples more have passed. The
    // host's position follows while it plays; the loop transport advances by
    // itself while it runs.
    void play (int64_t numSamples)
    {
        for (int64_t done = 0; done < numSamples; done += blockSize)
            block();
    }

    void block()
    {
        auto& p = *processor;
        transport.samplePosition = now - hostStart;
        midi.clear();
        p.processBlock (buffer, midi);

        for (int i = 0; i < p.hitCount; ++i)
            played.push_back ({ Played::hit, now + p.hits[i].position, p.hits[i].note, p.hits[i].velocity });
        for (const auto event : p.internalMidi)
        {
            const auto message = event.getMessage();
            if (message.isNoteOn())
                played.push_back ({ Played::noteOn, now + event.samplePosition, message.getNoteNumber(), (float) message.getVelocity() });
            else if (message.isNoteOff())
                played.push_back ({ Played::noteOff, now + event.samplePosition, message.getNoteNumber(), 0.0f });
        }

        now += blockSize;
    }

    // What was played of one kind (and note, unless -1) before a sample:
    // the last block may run past the end of the stretch a test looks at.
    std::vector<Played> of (Played::Kind kind, int note = -1, int64_t before = std::numeric_limits<int64_t>::max()) const
    {
        std::vector<Played> result;
        for (const auto& event : played)
            if (event.kind == kind && (note < 0 || event.note == note) && event.at < before)
                result.push_back (event);
        return result;
    }

    std::vector<int64_t> timesOf (Played::Kind kind, int note = -1, int64_t before = std::numeric_limits<int64_t>::max()) const
    {
        std::vector<int64_t> result;
        for (const auto& event : of (kind, note, before))
            result.push_back (event.at);
        return result;
    }

    const int blockSize;
    FakeTransport transport;
    int64_t now = 0;
    int64_t hostStart = 0;      // where the host's position 0 lies on the run's clock
    std::vector<Played> played;

private:
    std::unique_ptr<CorvaneProcessor> processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};

// The block sizes every timing test runs at: the result must not depend on
// them.
inline const std::vector<int> blockSizes { 64, 512, 4096 };
