#pragma once

// A loop recorder driven from one test thread that plays both of its
// threads: as the message thread it makes layers the way the arming
// operations do and posts commands; as the audio thread it runs the blocks
// in the render path's order (commands, MIDI capture, the slots' MIDI replay,
// the sample loop) with synthetic signals on the recording bus and the live
// output, and keeps what the loops played.
#include "sequencer/LoopRecorder.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

// Puts a finished layer into the slot as a session or a placed take does,
// and carries the command out at once, as the next block would.
inline void publishLayer (LoopRecorder& recorder, int slot, LoopLayer* layer)
{
    RecorderCommand command;
    command.type = cmdReplaceLayer;
    command.slot = slot;
    command.layer = layer;
    EXPECT_TRUE (recorder.postCommand (command));
    recorder.processCommands (0.0);
}

class RecorderDriver
{
public:
    using Signal = std::function<float (int64_t)>;

    explicit RecorderDriver (int blockSizeToUse = 512, double fs = 48000.0)
        : blockSize (blockSizeToUse)
    {
        recorder.prepare (fs, blockSize);
        out.setSize (2, blockSize);
        bus.setSize (2, blockSize);
        synthMidi.ensureSize (64 * 1024);
        drumMidi.ensureSize (64 * 1024);
        for (auto& buffer : replay)
            buffer.ensureSize (512 * 1024);
    }

    // A take still running is finished as the audio thread would stop it,
    // and its files go.
    ~RecorderDriver()
    {
        if (recorder.takeWriter != nullptr)
        {
            recorder.activeTakeWriter = nullptr;
            recorder.takeState.store (LoopRecorder::takeStopped);
        }
        recorder.performHousekeeping();
        takeFile.deleteFile();
        takeFile.withFileExtension (".mid").deleteFile();
    }

    double rate() const { return recorder.sampleRate.load(); }

    //==========================================================================
    // The message thread.

    // A bar-length loop as REC LOOP arms it: the session tempo once one is
    // set, its length in whole bars, a tail buffer of half of it.
    LoopLayer* barLoop (int bars, double bpm, int source, bool waitNextBar = false, bool startOnFirstNote = false)
    {
        const double tempo = recorder.tempoSet.load() ? recorder.sessionBpm.load() : bpm;
        const auto length = (int64_t) std::llround (rate() * 60.0 / tempo * bars * 4);
        auto* layer = recorder.createOwnedLayer (length, "full", "no memory");
        layer->bpm = tempo;
        layer->bars = bars;
        layer->source = source;
        layer->frames = (int32_t) length;
        layer->waitNextBar = waitNextBar;
        layer->startOnFirstNote = startOnFirstNote;
        layer->prepareTailBuffer ((int) (length / 2));
        return layer;
    }

    // A free loop of that many seconds of capacity, as the Free bar choice
    // arms it.
    LoopLayer* freeLoop (int source, double seconds)
    {
        const auto capacity = (int64_t) std::llround (seconds * rate());
        auto* layer = recorder.createOwnedLayer (capacity, "full", "no memory");
        layer->source = source;
        layer->freeLength = true;
        layer->prepareTailBuffer ((int) (capacity / 2));
        return layer;
    }

    // A finished layer of a constant level, as a session or a take would
    // bring one.
    LoopLayer* readyLayer (int bars, double bpm, float level)
    {
        const auto length = (int64_t) std::llround (rate() * 60.0 / bpm * bars * 4);
        auto* layer = recorder.createOwnedLayer (length, "full", "no memory");
        layer->bpm = bpm;
        layer->bars = bars;
        layer->frames = (int32_t) length;
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (layer->audio.getWritePointer (ch), level, (int) length);
        return layer;
    }

    bool post (int type, int slot = 0, LoopLayer* layer = nullptr, double beats = 0.0)
    {
        RecorderCommand command;
        command.type = type;
        command.slot = slot;
        command.layer = layer;
        command.beats = beats;
        return recorder.postCommand (command);
    }

    // As the arming operations do: the slot is taken, and the progress
    // cleared, before the post.
    void arm (LoopLayer* layer, int slot = 0)
    {
        recorder.captureSlot.store (slot);
        recorder.captureProgress.store (0.0f);
        post (cmdArmCapture, slot, layer);
    }

    // The session runs at a tempo and the transport at a position, as an
    // earlier loop left them.
    void transportRuns (double bpm, int64_t position)
    {
        recorder.sessionBpm.store (bpm);
        recorder.tempoSet.store (true);
        recorder.transportRunning.store (true);
        recorder.transportPosition = position;
    }

    // A take into a file of its own, removed with the driver; the tests look
    // at its MIDI.
    void startTake()
    {
        takeFile = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("meridane-driver-take-" + juce::Uuid().toDashedString() + ".wav");
        recorder.startTakeRecording (takeFile, 2, 120.0);
    }

    //==========================================================================
    // The audio thread.

    // MIDI for the coming blocks, at absolute samples of the run.
    void synthEvent (int64_t at, const juce::MidiMessage& message) { pendingSynth.push_back ({ at, message }); }
    void drumHit (int64_t at, int note, float velocity) { pendingDrums.push_back ({ at, juce::MidiMessage::noteOn (10, note, velocity) }); }

    // Whole blocks (the last one shorter) until numSamples more have run.
    void run (int64_t numSamples)
    {
        for (int64_t done = 0; done < numSamples;)
        {
            const int n = (int) std::min<int64_t> (blockSize, numSamples - done);
            block (n);
            done += n;
        }
    }

    void block (int n)
    {
        recorder.processCommands (0.0);

        synthMidi.clear();
        drumMidi.clear();
        takeDue (pendingSynth, synthMidi, n);
        takeDue (pendingDrums, drumMidi, n);
        recorder.captureMidi (synthMidi, 1, n);
        recorder.captureMidi (drumMidi, 0, n);

        for (int slot = 0; slot < LoopRecorder::numSlots; ++slot)
        {
            recorder.replayLayerMidi (slot, replay[slot], n, replayEvenAudioLayers, chaseNext);
            replayedCount += replay[slot].getNumEvents();
            if (keepReplayed)
                for (const auto event : replay[slot])
                    replayed.push_back ({ slot, now + event.samplePosition, event.getMessage() });
            recorder.copyLayerMidiToTake (replay[slot], slot);
        }
        chaseNext = false;

        juce::AudioBuffer<float> outView (out.getArrayOfWritePointers(), 2, 0, n);
        juce::AudioBuffer<float> busView (bus.getArrayOfWritePointers(), 2, 0, n);
        for (int k = 0; k < n; ++k)
        {
            const float onBus = busSignal ? busSignal (now + k) : 0.0f;
            const float live = liveSignal ? liveSignal (now + k) : 0.0f;
            for (int ch = 0; ch < 2; ++ch)
            {
                busView.setSample (ch, k, onBus);
                outView.setSample (ch, k, live);
            }
        }

        recorder.processAudio (outView, busView);

        if (keepOutput)
            for (int k = 0; k < n; ++k)
                heard.push_back (outView.getSample (0, k) - (liveSignal ? liveSignal (now + k) : 0.0f));
        recorder.processTakeBlock (outView, n);
        now += n;
    }

    struct Replayed
    {
        int slot;
        int64_t at;
        juce::MidiMessage message;
    };

    LoopRecorder recorder;
    const int blockSize;
    int64_t now = 0;                    // samples run so far
    Signal busSignal, liveSignal;       // by absolute sample; silence when empty
    bool keepOutput = true;             // heard: what the loops added to the output
    std::vector<float> heard;
    bool replayEvenAudioLayers = false;
    bool chaseNext = false;             // ask the next block's replay to chase
    bool keepReplayed = true;           // replayed: every event the slots replayed
    std::vector<Replayed> replayed;
    long replayedCount = 0;

private:
    struct Pending
    {
        int64_t at;
        juce::MidiMessage message;
    };

    void takeDue (std::vector<Pending>& pending, juce::MidiBuffer& into, int n)
    {
        for (auto it = pending.begin(); it != pending.end();)
            if (it->at >= now && it->at < now + n)
            {
                into.addEvent (it->message, (int) (it->at - now));
                it = pending.erase (it);
            }
            else
                ++it;
    }

    juce::AudioBuffer<float> out, bus;
    juce::MidiBuffer synthMidi, drumMidi, replay[LoopRecorder::numSlots];
    std::vector<Pending> pendingSynth, pendingDrums;
    juce::File takeFile;
};
