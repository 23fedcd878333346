#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include "core/AuxTexture.h"
#include "core/RawParameterTable.h"
#include "core/WorldEventQueue.h"
#include "engine/ConstellationSynth.h"
#include "engine/DrumKit.h"
#include "engine/FxSettings.h"
#include "engine/FxUnit.h"
#include "engine/MtsClient.h"
#include "engine/RainLayer.h"
#include "engine/RumbleBed.h"
#include "engine/SkyWavetable.h"
#include "engine/StrikeRequest.h"
#include "engine/StrikeVoice.h"
#include "engine/ThumpVoice.h"
#include "engine/VoiceBank.h"
#include "engine/VoiceSettings.h"
#include "sequencer/LoopRecorder.h"
#include "sequencer/PendingRatchet.h"
#include "sequencer/SequencerPattern.h"
#include "world/AstroEngine.h"
#include "world/SkyModExchange.h"
#include "world/SkyModRecord.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

// The one object that owns the whole instrument. Every engine lives inside it
// by value; views, engines and the editor reach each other through it.
class CorvaneProcessor : public juce::AudioProcessor,
                         public juce::ValueTree::Listener,
                         public juce::AudioProcessorValueTreeState::Listener
{
public:
    CorvaneProcessor();
    ~CorvaneProcessor() override;

    //==========================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool supportsMPE() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    //==========================================================================
    // Sets a parameter by ID to a plain value (snapped to its legal values),
    // notifying the host. Unknown IDs do nothing.
    void setParameterValue (const juce::String& parameterId, float plainValue);

    // The sample rate the audio thread last prepared for (44100 until then).
    double getCurrentSampleRate() const noexcept { return sampleRate.load (std::memory_order_relaxed); }

    // Engine results, delivered on the message thread. A new sky rebuilds the
    // sky wavetable and the sky modulation record, counts a sky generation and
    // lands in the state properties "astroSnapshotJson", "latitude",
    // "longitude" and "locationName" (set without undo, so a property that
    // keeps its value notifies nobody). Quakes reach the world-event queue
    // while the QUAKE feed is on.
    void handleSkyState (const AstroState& state);
    void handleQuakeEvents (const AstroEngine::QuakeEvents& events);

    // Message thread: one world event (a quake the user triggers on the map),
    // whatever the feed mask says. A full queue drops it.
    void postWorldEvent (float magnitude, float delaySeconds);

    // Whether this processor ran the once-per-process set-up (log, crash
    // handler, update check).
    bool ranProcessSetUp() const noexcept { return ownsProcessSetUp; }

    //==========================================================================
    juce::UndoManager undoManager;
    juce::AudioProcessorValueTreeState parameters;
    AstroEngine astro;
    juce::MidiKeyboardState keyboardState;
    LoopRecorder recorder;

    juce::Random renderRandom;
    float modWheel = 0.0f;
    juce::MidiBuffer subBlockMidi;

    SkyWavetable skyWavetable;
    VoiceBank voices;
    MTSClient* mtsClient = nullptr;
    FxUnit masterFx, recordingFx, loopFx;
    VoiceBank layerVoices[4];
    DrumKit layerDrums[4];
    juce::MidiBuffer layerMidi[4], layerMidiTake[4];
    const void* lastSeenLayer[4] {};
    bool lastLayerActive[4] {};
    int lastRecorderResetCount = 0;
    int lastRecorderState = -1;
    juce::MidiBuffer recorderDrumMidi;
    juce::AudioBuffer<float> layerScratchA, layerScratchB, drumScratchA, drumScratchB;
    int lastRecordingFxState = -1;

    RawParameterTable raw;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> skySignalRamps[22];
    int lastSkySignalVersion = 0;
    float previousXray = 0.0f;
    int flareCount = 0;
    float flareIntensity = 0.0f;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> trimRamp, masterGainRamp;

    std::atomic<double> sampleRate { 44100.0 };

    std::atomic<int> skyLockMask { 0 };
    std::atomic<int> skyFeedMask { 31 };

    struct EffectiveSettings
    {
        VoiceSettings voice;
        FxSettings fx;
    };
    EffectiveSettings effectiveSettings[2];
    std::atomic<int> effectiveSettingsIndex { 0 };

    ThumpVoice thumps[4];
    juce::Random rumbleRandom;
    RumbleBed rumble;
    RainLayer rain;
    StrikeVoice strikes[3];
    juce::Random strikeRandom;
    double strikeSampleRate = 48000.0;
    int strikeBufferLength = 0;
    StrikeRequest strikeRequests[4];
    float previousStormGesture = 0.0f;

    DrumKit drums;
    juce::MidiBuffer internalMidi;

    SequencerPattern pattern;

    std::atomic<int> skyGeneration { 0 };

    juce::AudioBuffer<float> tapBuffer;
    std::atomic<bool> tapArmed { false };
    std::atomic<int> tapSamplesRemaining { 0 };
    int tapWritePosition = 0;

    std::atomic<AuxTexture*> auxTexture { nullptr };
    std::vector<std::unique_ptr<AuxTexture>> keptAuxTextures;
    juce::String auxDisplayName;

    std::atomic<float> outputPeaks[2] { {0.0f}, {0.0f} };
    std::atomic<float> cpuLoad { 0.0f };
    std::atomic<float> cpuPeak { 0.0f };
    std::atomic<int> xrunCount { 0 };
    int64_t lastBlockTicks = 0;
    double expectedBlockSeconds = 0.0;

    double lfo1Phase = 0.0, pulsePhase = 0.0;
    int sampleHoldCountdown = 0;
    float sampleHoldValue = 0.5f;
    juce::Random sampleHoldRandom;

    PendingRatchet pendingRatchets[24];

    // The sequencer's scheduler state. Its generator draws the step
    // probabilities on the audio thread and is touched by no other thread.
    juce::Random sequencerRandom;
    int playingStep = -1;
    std::atomic<bool> sequencerPlaying { false };
    double beatPosition = 0.0;
    int lastStep = std::numeric_limits<int>::min();
    int heldSynthNote = -1;
    int heldSynthNoteOffCountdown = 0;
    int lastRecorderCaptureGeneration = 0;

    bool drumModeLatch = false;
    float rumbleBoost = 0.0f;
    std::atomic<float> worldBoostLevels[3] { {0.0f}, {0.0f}, {0.0f} };

    WorldEventQueue worldEvents;
    ConstellationSynth constellation;

    // The sky modulation record, published by handleSkyState; the audio thread
    // copies it with skyMod.readInto (audioSkyMod) once per block and reads
    // its own copy, which keeps the last good record whenever a publication
    // overlaps the copy.
    SkyModExchange skyMod;
    SkyModRecord audioSkyMod;

    bool constellationHoldLatch = false;

private:
    bool ownsProcessSetUp = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvaneProcessor)
};
