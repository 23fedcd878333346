#pragma once

#include "fuzz/FuzzHarness.h"
#include "sequencer/LoopRecorder.h"

#include <cmath>
#include <memory>

// For harnesses whose input ends in a loop (a session's loop files, a take
// placed into a slot): one recorder for the run, prepared at 48 kHz, that
// plays a layer as the loop transport does, from its start and through its
// end back into its start, with its audio mixed into the output and its
// notes replayed. Every sample played must be finite and every note replayed
// a message of its block.
struct FuzzLoopPlayer
{
    static constexpr int blockSize = 512;
    static constexpr int slot = 0;

    FuzzLoopPlayer()
    {
        recorder.prepare (48000.0, blockSize);
        replayed.ensureSize (64 * 1024);
    }

    // Plays the layer a harness has just put into the slot (the way its
    // operation does), then empties the slot again.
    void playTheSlot()
    {
        recorder.processCommands (0.0);
        const auto* layer = recorder.slots[slot].published.load();
        fuzzCheck (layer != nullptr, "the layer is in its slot");
        const auto length = layer->usedLength();
        const double beats = layer->lengthInBeats();
        recorder.transportRunning.store (true);

        playBlocks (4);

        // Half a block before the loop's end, so that the next blocks wrap.
        const double beatsPerSample = recorder.sessionBpm.load() / 60.0 / recorder.sampleRate.load();
        seek (length > blockSize / 2 ? beats - (blockSize / 2) * beatsPerSample : 0.0);
        playBlocks (3);

        recorder.transportRunning.store (false);
        post (cmdClearAllLayers);
        recorder.processCommands (0.0);
        recorder.performHousekeeping();
        fuzzCheck (recorder.ownedLayers.empty(), "the layer is freed once the slot lets go of it");
    }

    void seek (double beats)
    {
        RecorderCommand command;
        command.type = cmdSeekTransport;
        command.beats = beats;
        fuzzCheck (recorder.postCommand (command), "the seek is taken");
    }

    void post (int type)
    {
        RecorderCommand command;
        command.type = type;
        command.slot = slot;
        fuzzCheck (recorder.postCommand (command), "the command is taken");
    }

    void playBlocks (int count)
    {
        for (int b = 0; b < count; ++b)
        {
            recorder.processCommands (0.0);
            recorder.replayLayerMidi (slot, replayed, blockSize, true, b == 0);

            for (const auto event : replayed)
                fuzzCheck (event.samplePosition >= 0 && event.samplePosition < blockSize && event.numBytes >= 1 && event.numBytes <= 3,
                           "every note replayed is a message of one to three bytes within its block");

            out.clear();
            bus.clear();
            recorder.processAudio (out, bus);

            for (int ch = 0; ch < out.getNumChannels(); ++ch)
                for (int i = 0; i < blockSize; ++i)
                    fuzzCheck (std::isfinite (out.getSample (ch, i)), "every sample played is finite");
        }
    }

    LoopRecorder recorder;
    juce::AudioBuffer<float> out { 2, blockSize }, bus { 2, blockSize };
    juce::MidiBuffer replayed;
};

// The run's one player.
inline FuzzLoopPlayer& fuzzLoopPlayer()
{
    static FuzzLoopPlayer player;
    return player;
}
