#pragma once

#include "sequencer/LayerSlot.h"
#include "sequencer/LoopLayer.h"
#include "sequencer/MidiEventStore.h"
#include "sequencer/RecorderCommand.h"
#include "sequencer/SingleProducerRing.h"
#include "sequencer/TailFoldState.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

// The loop and take recorder: four loop slots that play in time with a loop
// transport, the layer being captured, and the performance take.
//
// Three threads meet here. The message thread allocates and frees every
// layer, posts commands and does all file work. The audio thread owns the
// slot pointers, the transport and the capture state; it never allocates or
// frees a layer, it only swaps pointers and hands the layers it no longer
// needs back through the retire ring. The writer thread only writes the take
// file in the background and reads ahead for take playback.
//
// A layer lives in ownedLayers from the moment it is made until the message
// thread frees it, which happens only after the audio thread handed it back:
// a layer that a slot, the capture, a tail or a waiting command can still
// reach is never freed.
class LoopRecorder
{
public:
    static constexpr int numSlots = 4;
    static constexpr int ringSize = 64;

    // The audio of every owned layer and of a new one, at two float channels
    // (8 bytes) per sample of capacity, stays within 192 MiB (about 524 s of
    // stereo audio at 48 kHz). Tails and MIDI are not counted.
    static constexpr int64_t loopMemoryBudget = 201326592;
    static constexpr int bytesPerLoopSample = 8;

    // Status texts of the loop panel's status line.
    static constexpr const char* queueFullText = "Please wait for audio to resume.";
    static constexpr const char* loopMemoryFullText = "Loop memory is full. Save a session, then use NEW or shorter loops.";
    static constexpr const char* freeLoopMemoryFullText = "Loop memory is full. Save a session, then use NEW.";

    // A take's life: idle, recording, stop asked for by the message thread,
    // stopped by the audio thread (the file still open until housekeeping
    // closes it), idle again.
    enum TakeState : int32_t
    {
        takeIdle = 0,
        takeRecording = 1,
        takeStopped = 2,
        takeStopRequested = 3
    };

    // Message thread, inside the processor's constructor: every field at its
    // initial value, then the writer thread starts.
    LoopRecorder();

    // Stops the take player, closes the take file, stops the writer thread
    // (waiting at most 5 s), then frees the player's source, the take MIDI
    // and every owned layer.
    ~LoopRecorder();

    //==========================================================================
    // Message thread.

    // Hands a command to the audio thread, which carries it out at the start
    // of its next block. False, with "Please wait for audio to resume." as
    // the status, when the ring is full (only while the audio does not run,
    // since every block drains it); the caller then undoes its preparations.
    bool postCommand (const RecorderCommand& command);

    // Frees the layers the audio thread handed back, then finishes a take
    // the audio thread stopped. Every operation that makes a layer or starts
    // a take runs it first; the loop panel's timer runs it too.
    void performHousekeeping();

    // Bytes the owned layers' audio takes (undo copies and layers waiting to
    // be freed included).
    int64_t ownedLoopBytes() const noexcept;

    // Whether a new layer of that many samples of capacity keeps the budget.
    bool loopMemoryAllows (int64_t numSamples) const noexcept;

    // Every path that makes a layer goes through one of these two, so that
    // the budget holds whatever made it (arming, trimming, a MIDI edit, a
    // take turned into a loop, a session).
    //
    // createOwnedLayer: a new layer at the recorder's rate with a cleared
    // two-channel buffer of numSamples, owned from now on. Null, with
    // memoryFullText as the status, when the budget does not allow it; null,
    // with noMemoryText, when the memory cannot be had.
    LoopLayer* createOwnedLayer (int64_t numSamples, const juce::String& memoryFullText, const juce::String& noMemoryText);

    // adoptLayer: takes a layer that was built elsewhere into the owner
    // list. Null, the layer freed and memoryFullText as the status, when its
    // audio would break the budget.
    LoopLayer* adoptLayer (std::unique_ptr<LoopLayer> layer, const juce::String& memoryFullText);

    // Frees an owned layer that no command carried (its post failed).
    void discardLayer (LoopLayer* layer);

    //==========================================================================
    // Audio thread, in the render path's order.

    // Carries out every waiting command; beatPosition is the sequencer's
    // beat while it plays, else 0.
    void processCommands (double beatPosition) noexcept;
    void clearHeldNotes() noexcept;
    void captureMidi (const juce::MidiBuffer&, int /*synthFlag*/, int /*numSamples*/) noexcept {}
    void replayLayerMidi (int /*slot*/, juce::MidiBuffer& out, int /*numSamples*/, bool /*evenWhenNotMidi*/, bool /*chase*/) noexcept { out.clear(); }
    void copyLayerMidiToTake (const juce::MidiBuffer&, int /*slot*/) noexcept {}
    void processAudio (juce::AudioBuffer<float>& /*mainOut*/, juce::AudioBuffer<float>& /*recordBus*/) noexcept {}

    // Drops the capture in progress: the freeze flags as they were when it
    // was armed, the layer handed back.
    void cancelCapture() noexcept;

    // Hands a layer the audio thread no longer references back to the
    // message thread. Null does nothing; a full ring keeps the layer owned
    // until the recorder goes (it is never freed twice).
    void retireLayer (LoopLayer* layer) noexcept;

    // The tail fold back at its initial state.
    void resetTailFold() noexcept { tailFold = TailFoldState {}; }

    // The render path's prepare step: the transport rescaled to the new rate,
    // the capture and the tail dropped, a running take stopped where it
    // stands (its state 2, for the message thread to finish), the take player
    // prepared.
    void prepare (double newSampleRate, int blockSize);

    //==========================================================================
    LayerSlot slots[numSlots];
    std::atomic<bool> transportRunning { false };
    std::atomic<bool> freezeDrums { false }, freezeSynth { false }, freezeWorld { false };
    std::atomic<int32_t> captureSlot { -1 };        // set by the message thread when arming, reset by the audio thread
    std::atomic<int32_t> changeCount { 0 };
    std::atomic<float> captureProgress { 0.0f };
    std::atomic<int32_t> countInBeats { 0 };
    std::atomic<bool> freeCaptureArmed { false };
    std::atomic<double> sessionBpm { 120.0 };
    std::atomic<double> sampleRate { 48000.0 };     // the device rate, from the prepare step
    std::atomic<bool> tempoSet { false };
    std::atomic<bool> includeEnvironment { false }; // the loop panel's choice, read by the audio thread
    std::atomic<int32_t> takeState { takeIdle };    // a TakeState
    std::atomic<bool> takeDroppedAudio { false };
    juce::String statusText;                        // message thread only
    juce::File lastTakeFile;                        // message thread only
    std::atomic<LoopLayer*> publishedCapture { nullptr };
    std::atomic<int64_t> takeSamples { 0 };
    std::atomic<double> transportBeats { 0.0 };
    std::atomic<int32_t> seekCount { 0 };
    std::atomic<float> takeOverview[512] {};
    std::atomic<int32_t> takeOverviewIndex { 0 };

    SingleProducerRing<RecorderCommand, ringSize> commandQueue;    // message thread to audio thread
    SingleProducerRing<LoopLayer*, ringSize> retireQueue;          // audio thread to message thread
    std::vector<std::unique_ptr<LoopLayer>> ownedLayers;           // message thread only

    // Audio thread only.
    LoopLayer* captureLayer = nullptr;
    bool finishRequested = false;
    TailFoldState tailFold;
    bool savedFreezeDrums = false, savedFreezeSynth = false, savedFreezeWorld = false;
    int32_t captureSlotAudio = 0;
    int32_t capturedCount = 0;
    int32_t completedSlot = -1;
    int32_t armCount = 0;
    int64_t transportPosition = 0;
    int64_t captureStart = 0;
    bool captureHeldNotesWritten = false, takeHeldNotesWritten = false;
    float heldNotes[16][128] {};
    float takePeak = 0.0f;
    int32_t takePeakCount = 0;

    juce::TimeSliceThread writerThread { "Meridane recording writer" };
    std::unique_ptr<juce::AudioFormatWriter::ThreadedWriter> takeWriter;   // message thread
    juce::AudioFormatWriter::ThreadedWriter* activeTakeWriter = nullptr;   // the audio thread's copy
    juce::File takeFile, playerFile;
    std::unique_ptr<MidiEventStore> takeMidi;
    double takeSampleRate = 48000.0, takeBpm = 120.0;
    std::unique_ptr<juce::AudioFormatReaderSource> takeReaderSource;
    juce::AudioTransportSource takePlayer;

    bool isWriterRunning() const { return writerThread.isThreadRunning(); }

private:
    void carryOut (const RecorderCommand& command, double beatPosition) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoopRecorder)
};
