#pragma once

#include "sequencer/LayerEventOrder.h"
#include "sequencer/LoopTiming.h"
#include "sequencer/MidiEventStore.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <memory>

// One loop recording. The message thread allocates, fills and frees layers;
// the audio thread only captures into the one it was handed and plays the
// ones in its slots.
struct LoopLayer
{
    static constexpr int numPeaks = 512;

    juce::AudioBuffer<float> audio;     // the recorded audio; its length is the capacity
    double sampleRate = 48000.0;        // rate the layer was recorded at
    double bpm = 120.0;                 // tempo the layer's length is measured in
    double origin = 0.0;                // transport position (samples at sampleRate) of the first sample
    int32_t bars = 4;                   // length in bars of four beats, when sequenceSteps is 0
    int32_t source = 0;                 // 0 drums only, 1 synth only, 2 the full mix, 3 synth and drums
    int32_t sequenceSlot = -1;          // the page a pattern render came from, else -1
    int32_t sequenceSteps = 0;          // sixteenth steps of a pattern render, 0 for a played loop
    int32_t frames = 0;                 // used length in samples; 0 means the whole buffer
    bool waitNextBar = false;           // start a full bar after arming when the transport was not yet running
    bool hasTail = false;               // the sound rings on past the loop end (synth sources)
    bool freeLength = false;            // starts on the first note or sound, length decided when it ends
    bool startOnFirstNote = false;      // bar-length loop that starts on the first note or sound
    juce::AudioBuffer<float> tail;      // what sounded past the loop end, folded into its start
    MidiEventStore midi;                // positions relative to the layer start
    LayerEventOrder order;              // the MIDI in the order it plays: sorted before the layer is handed over, grown while captured
    std::atomic<float> peaks[numPeaks] {};

    // Set by the audio thread when the peaks no longer match the audio and it
    // will write the audio no more (a free loop took its length, a tail was
    // folded in): the message thread rebuilds them at its next housekeeping.
    std::atomic<bool> peaksStale { false };

    // The used length: frames when above 0, else the buffer's length.
    int64_t usedLength() const noexcept { return frames > 0 ? frames : audio.getNumSamples(); }

    // Steps x 0.25 for a pattern render, else bars x 4.
    double lengthInBeats() const noexcept { return sequenceSteps > 0 ? sequenceSteps * 0.25 : bars * 4.0; }

    // Where its events fall in the loop: beats per sample at its own tempo
    // and rate, and the loop's length in beats.
    LoopTiming timing() const noexcept { return { bpm / 60.0 / sampleRate, lengthInBeats() }; }

    // Copies the settings (rate, tempo, origin, bars, source, sequence slot
    // and steps, frames and the four flags), not the audio, tail, MIDI or
    // peaks.
    void copySettingsFrom (const LoopLayer& other) noexcept;

    // Rebuilds the 512 peak bins of the used length, each the largest
    // absolute sample over its range in every channel, stored one by one so
    // that a view may read while they change.
    void computePeakOverview() noexcept;

    // Message thread: for synth sources (1 and 3) sizes the tail to two
    // channels of min(8 s, maxLength) samples and clears it; other sources
    // keep no tail. Throws std::bad_alloc when the memory cannot be had.
    void prepareTailBuffer (int maxLength);
};

// Message thread: a new layer with every default above.
std::unique_ptr<LoopLayer> makeLoopLayer();
