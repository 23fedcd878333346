#pragma once

#include "sequencer/LayerSlot.h"
#include "sequencer/LoopLayer.h"
#include "sequencer/MidiEventStore.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>

// The loop and take recorder. Its writer thread runs from construction to
// destruction. Stand-in until the recorder is built: it holds the fields the
// render path reads in their idle state and its audio-thread operations do
// nothing.
class LoopRecorder
{
public:
    LoopRecorder();
    ~LoopRecorder();

    static constexpr int numSlots = 4;

    //==========================================================================
    // Audio thread, in the render path's order.
    void processCommands (double /*sequencerBeats*/) {}
    void clearHeldNotes() {}
    void captureMidi (const juce::MidiBuffer&, int /*synthFlag*/, int /*numSamples*/) {}
    void replayLayerMidi (int /*layer*/, juce::MidiBuffer& out, int /*numSamples*/, bool /*evenWhenNotMidi*/, bool /*chase*/) { out.clear(); }
    void copyLayerMidiToTake (const juce::MidiBuffer&, int /*layer*/) {}
    void processAudio (juce::AudioBuffer<float>& /*block*/, juce::AudioBuffer<float>& /*recording*/) {}
    void cancelCapture() {}

    //==========================================================================
    LayerSlot slots[numSlots];
    std::atomic<bool> transportRunning { false };
    std::atomic<bool> freezeDrums { false }, freezeSynth { false }, freezeWorld { false };
    std::atomic<int> captureSlot { -1 };
    bool includeEnvironment = false;
    std::atomic<int> takeState { 0 };   // 0 idle, 1 recording, 2 stopped by the audio thread, 3 stop requested
    std::atomic<bool> takeDroppedAudio { false };
    std::atomic<int64_t> takeSamples { 0 };
    std::atomic<int> seekCount { 0 };
    std::atomic<float> takeOverview[512] {};
    std::atomic<int> takeOverviewIndex { 0 };
    float takePeak = 0.0f;
    int takePeakCount = 0;
    double sampleRate = 48000.0;
    int64_t transportPosition = 0;
    int armCount = 0;

    // The layer being captured and the completed layer whose tail is still
    // being captured or folded (audio thread).
    LoopLayer* captureLayer = nullptr;
    struct TailFoldState
    {
        LoopLayer* layer = nullptr;
        int32_t source = 0;
        int64_t endPosition = std::numeric_limits<int64_t>::max();
        int32_t foldPosition = -1;
    };
    TailFoldState tailFold;

    juce::AudioFormatWriter::ThreadedWriter* activeTakeWriter = nullptr;
    std::unique_ptr<MidiEventStore> takeMidi;
    juce::AudioTransportSource takePlayer;

    bool isWriterRunning() const { return writer.isThreadRunning(); }

private:
    class WriterThread : public juce::Thread
    {
    public:
        WriterThread() : juce::Thread ("Meridane recording writer") {}
        void run() override
        {
            while (! threadShouldExit())
                wait (100);
        }
    };

    WriterThread writer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoopRecorder)
};
