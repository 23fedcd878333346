#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include "core/HostMidiIntake.h"
#include "core/AutoCaptureRun.h"
#include "core/FactoryPreset.h"
#include "core/HostTail.h"
#include "core/MessageThreadHold.h"
#include "core/Platform.h"
#include "core/PresetParameter.h"
#include "core/RawParameterTable.h"
#include "core/TapCapture.h"
#include "core/WorldEventQueue.h"
#include "engine/AuxPlayer.h"
#include "engine/AuxTexture.h"
#include "engine/AuxTextureShelf.h"
#include "engine/BlockModOffsets.h"
#include "engine/ConstellationSynth.h"
#include "engine/DcBlocker.h"
#include "engine/DrumHit.h"
#include "engine/DrumKit.h"
#include "engine/EffectiveSettings.h"
#include "engine/FxSettings.h"
#include "engine/FxUnit.h"
#include "engine/ModMatrix.h"
#include "engine/MtsClient.h"
#include "engine/RainLayer.h"
#include "engine/RumbleBed.h"
#include "engine/SkyWavetable.h"
#include "engine/StrikeBank.h"
#include "engine/StrikeRequest.h"
#include "engine/ThumpVoice.h"
#include "engine/VoiceBank.h"
#include "engine/VoiceSettings.h"
#include "sequencer/LoopRecorder.h"
#include "sequencer/PatternFile.h"
#include "sequencer/StepSequencer.h"
#include "world/AstroEngine.h"
#include "world/AstroState.h"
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
    // What the current settings can ring for after the last note (its
    // release, the delay's echoes, the reverb's tail), at least 4 s. The host
    // is told when it changes, and a restored state, a factory preset and a
    // preparation tell it at once (see HostTail).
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
    // The whole state as one blob: the host's project state, a patch file and
    // a saved session's patch. The framework's binary XML wrapper ("VC2!", the
    // text's length, the "Corvane" tree on one line, a zero byte) around the
    // state tree, whose saved copy also carries the pattern, the engine's
    // present place and the state version. Any thread but audio.
    void getStateInformation (juce::MemoryBlock& destData) override;
    // Replaces the state with a blob's and hands its properties to the
    // engines (pattern, masks, aux sample, sky, place, live mode). A blob that
    // fails a check of the wrapper or holds another tree changes nothing.
    // Any thread but audio.
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    //==========================================================================
    // Sets a parameter by ID to a plain value (through the parameter guard:
    // held to the range and snapped, and the default for a value that is no
    // number), notifying the host. Unknown IDs do nothing.
    void setParameterValue (const juce::String& parameterId, float plainValue);

    // Factory presets by their index in getFactoryPresets(); an index outside
    // the bank does nothing (the full load has already cleared the undo
    // history). Message thread.
    //
    // The whole preset: the sound, the kit, the sequencer with the pattern on
    // page 0, the masks cleared, the body offsets reset, live off, and the
    // sky at the preset's place, showing its moment or sampling the present.
    // Undo afterwards takes back only the load's pattern writes, never the
    // sound before it.
    void loadFactoryPreset (int index);
    // Only the synth sound (orbit, oscillators, filter, envelopes, drift,
    // voice and unison): 56 parameters.
    void applyPresetSynth (int index);
    // Only the kit's thirteen sound parameters, not the engine mode.
    void applyPresetDrums (int index);

    // The two sky masks: stored for the audio thread and kept in the state
    // properties "skyFeedMask" and "skyLockMask". Message thread.
    void setSkyFeedMask (int mask);
    void setSkyLockMask (int mask);

    // The network allow mask is one for the whole process; a processor keeps
    // the last value it set in its state property "netAllowMask".
    void setNetAllowMask (int mask);
    int getNetAllowMask() const;

    // Sets a root property of the state tree without undo, under stateLock.
    void setStateProperty (const juce::Identifier& name, const juce::var& value);

    // While something borrows the instrument for a while (the guided tour),
    // a state saved meanwhile (a host's autosave, the standalone's save as
    // its window closes) holds the user's own values instead: every root
    // property of the given tree replaces the saved one, and every "PARAM"
    // child replaces the value of the parameter with its "id". Released, the
    // saved state is the instrument's again. Message thread; the saves that
    // read it may run on any thread but audio.
    void holdSavedValues (const juce::ValueTree& userValues);
    void releaseSavedValues();

    // Guards the state tree: every write of a root property, the copy that
    // getStateInformation saves and the replacement setStateInformation makes,
    // so that a host reading or restoring state on its own thread never meets
    // the message thread writing the tree. Re-entrant. The audio thread never
    // takes it. Whoever undoes or redoes through the undo manager holds it too
    // (undoing a pattern edit writes "seqPattern").
    juce::CriticalSection stateLock;

    // Pattern files (message thread): the whole pattern with the sequencer's
    // swing, tempo, root and scale. The sequencer panel's choosers hand the
    // chosen file to savePatternFile and loadPatternFile.
    juce::var exportPatternJson() const;
    // Takes an accepted pattern document: its pattern as one undo step (undo
    // brings back the pattern it replaced), its four settings (a missing one
    // at the parameter's minimum), and switches the sequencer on. Anything
    // else is ignored: false, and nothing changes.
    bool importPatternJson (const juce::var& document);
    // Fails, saying why, when the file could not be written whole; an
    // existing file then stays as it was.
    WriteOutcome savePatternFile (const juce::File& file) const;
    // importPatternJson of the file's document. A file that is no pattern
    // file, or whose pattern is damaged, changes nothing; the reading says
    // why.
    PatternFile::Reading loadPatternFile (const juce::File& file);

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

    // The world-boost levels, indexes into worldBoostLevels.
    enum WorldBoost { rainGesture = 0, quakeGesture = 1, stormGesture = 2 };

    // Message thread: lifts one world-boost level to at least the given level
    // (a lower level leaves it as it is); the audio thread lets it fall.
    void raiseWorldBoost (WorldBoost which, float level);

    // Message thread: a lightning strike for the next block (the STRIKE
    // button), at a distance in km, a strength 0..1 and a bearing in degrees.
    // It sounds about a block later, at least at level 1.8. False when four
    // strikes are already waiting.
    bool requestStrike (float distanceKm, float strength, float bearingDegrees) noexcept;

    // Message thread (or the host's thread restoring state): loads an audio
    // file as the aux sample, publishes it to the audio thread, sets the aux
    // display name and the state property "auxTexturePath". The file loaded
    // before, unchanged, is not read again. A file that cannot be loaded
    // changes nothing and gives false. Two loads at once publish in turn.
    bool loadAuxTexture (const juce::File& file);

    // Tap capture: arms a recording of the next `seconds` of the final output
    // (message thread), and writes what it holds to the product folder's
    // "tap.wav", 16-bit stereo at the current rate. The result is the file
    // written, or an invalid File when nothing could be written.
    void startTapCapture (double seconds);
    juce::File writeTapFile();

    // Whether this processor ran the once-per-process set-up (log, crash
    // handler, update check).
    bool ranProcessSetUp() const noexcept { return ownsProcessSetUp; }

    //==========================================================================
    // Made on a host thread, the processor holds the message thread until it
    // is whole (released at the end of the constructor): the parameter
    // state's timer and the engine's posts find everything in place.
    MessageThreadHold constructionHold;
    juce::UndoManager undoManager;
    juce::AudioProcessorValueTreeState parameters;
    AstroEngine astro;
    juce::MidiKeyboardState keyboardState;
    LoopRecorder recorder;

    juce::Random renderRandom;
    float modWheel = 0.0f;
    // The host's MIDI of the block, in storage of the processor's own.
    HostMidiIntake hostMidi;

    SkyWavetable skyWavetable;
    VoiceBank voices;
    std::unique_ptr<MtsClient> mtsClient;
    FxUnit masterFx, recordingFx, loopFx;
    VoiceBank layerVoices[LoopRecorder::numSlots];
    // Each bank's sound leaves it centred: the main bank's and each layer's.
    DcBlocker voicesDcBlocker, layerDcBlockers[LoopRecorder::numSlots];
    DrumKit layerDrums[LoopRecorder::numSlots];
    juce::MidiBuffer layerReplayMidi[LoopRecorder::numSlots], layerSynthMidi[LoopRecorder::numSlots];
    const LoopLayer* lastSeenLayer[LoopRecorder::numSlots] {};
    bool lastLayerActive[LoopRecorder::numSlots] {};
    int lastSeenSeekCount = 0;
    bool anyLayerPlayed = false;
    bool worldExcluded = false;
    juce::MidiBuffer recorderDrumMidi;
    // Scratch buffers, 2 channels x max(block size, 8192) frames from
    // prepareToPlay on; sound objects see n-sample views of them.
    juce::AudioBuffer<float> layerMixBuffer, layerRenderBuffer, drumBuffer, recordingBuffer;
    int lastRecordingFxGeneration = -1;

    RawParameterTable raw;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> skyRamps[numSkySignals];
    int lastSkySignalVersion = 0;
    float previousXray = 0.0f;
    int flareCount = 0;
    float flareIntensity = 0.0f;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> trimRamp, masterGainRamp;

    std::atomic<double> sampleRate { 44100.0 };

    std::atomic<int> skyLockMask { 0 };
    std::atomic<int> skyFeedMask { 31 };

    // The block's settings after the sky and the modulation, for the views.
    EffectiveSettings effectiveSettings;

    // The world sound layers. The strike bank renders its strikes on a
    // worker thread of its own; everything else here is the audio thread's.
    ThumpVoice thumps[4];
    RumbleBed rumble;
    RainLayer rain;
    StrikeBank strikes;
    StrikeRequest strikeRequests[StrikeRequest::numSlots];
    float previousStormGesture = 0.0f;
    AuxPlayer auxPlayer;

    DrumKit drums;
    juce::MidiBuffer internalMidi;

    // The step sequencer: its pattern, the panels' edits and the scheduler
    // the block runs.
    StepSequencer sequencer;

    std::atomic<int> skyGeneration { 0 };

    TapCapture tap;

    // The aux sample: the textures the audio thread plays and may still
    // read (the same file loaded again reuses its texture; one no longer
    // played is freed by a later load once the audio thread cannot hold
    // it), and the file name the editor shows. Loads publish under
    // stateLock, which the audio thread never takes.
    AuxTextureShelf auxTextures;
    juce::String auxDisplayName;

    // Meters for the views: the last block's output peaks, the smoothed
    // render load (render time / block duration) and its decaying peak, and
    // the late blocks seen.
    std::atomic<float> outputPeaks[2] { {0.0f}, {0.0f} };
    std::atomic<float> cpuLoad { 0.0f };
    std::atomic<float> cpuPeak { 0.0f };
    std::atomic<int> xrunCount { 0 };
    // The clock both read, in high-resolution ticks (getHighResolutionTicks):
    // a test sets a clock of its own before the first block, so that a late
    // block and a block's load are told by the ticks it hands out rather
    // than by how busy the machine is. Audio thread only afterwards.
    int64_t (*blockClock)() noexcept = getHighResolutionTicks;
    int64_t lastBlockTicks = 0;
    double expectedBlockSeconds = 0.0;

    // The modulation matrix with its LFO phases and sample and hold, which
    // run on across prepareToPlay.
    ModMatrix modulation;

    bool drumModeLatch = false;
    float rumbleBoost = 0.0f;
    std::atomic<float> worldBoostLevels[3] { {0.0f}, {0.0f}, {0.0f} };

    // The block's drum hits for the main kit, sorted by position before the
    // kit plays them; a loop layer's hits.
    static constexpr int maxBlockHits = 32;
    static constexpr int maxLayerHits = 1024;
    DrumHit hits[maxBlockHits];
    int hitCount = 0;
    DrumHit layerHits[maxLayerHits];

    WorldEventQueue worldEvents;
    ConstellationSynth constellation;

    // The sky modulation record, published by handleSkyState; the audio thread
    // copies it with skyMod.readInto (audioSkyMod) once per block and reads
    // its own copy, which keeps the last good record whenever a publication
    // overlaps the copy.
    SkyModExchange skyMod;
    SkyModRecord audioSkyMod;

    bool constellationHoldLatch = false;

    // The sky the constellation lines are built from, copied on the audio
    // thread into storage that already holds every possible aspect.
    AstroState constellationSky;

    // Scheduled by the constructor when CORVANE_AUTOTAP is set.
    AutoCaptureRun autoCapture { *this };

    // The seconds of a beat at the host's tempo in the last block, for the
    // ring of a synced delay.
    std::atomic<double> lastSecondsPerBeat { 0.5 };

    // The tail the host keeps, followed on the message thread; started by the
    // constructor once the parameter handles are bound. Declared last, so
    // that it stops looking before anything it reads is gone.
    HostTail hostTail { [this] { return ringingOfParameters(); },
                        [this] { updateHostDisplay (ChangeDetails().withLatencyChanged (true)); } };

    //==========================================================================
    // Render-path pieces the tests reach directly.

    // 10^(dB / 20), and silence at -100 dB and below.
    static float gainOfDecibels (float decibels) noexcept;

    // The output ceiling: |x| above 0.85 bends towards 1 along a tanh.
    static float ceiling (float x) noexcept;

    // The seconds the notes themselves take to fall 60 dB once they end,
    // with this release and drum decay: the synth's release where the synth
    // plays (the keys outside drum mode, the sequencer's synth row), the
    // kit's longest drum where the kit plays (drum mode, the sequencer's drum
    // rows) and the constellation's longest release while it is on.
    double notesFallSeconds (float ampRelease, float drumDecay) const noexcept;

    // What the parameters ring with as they stand, with the sky as it is
    // published (its drive and its shaping of the reverbs, as a block takes
    // them), without the modulation's share (the blocks offer theirs to
    // hostTail). Any thread but audio.
    HostTail::Ringing ringingOfParameters() const;

    // The environment switches "CORVANE_NO_FX" and "CORVANE_NO_WORLD", read
    // from the environment once per process by the first block that needs them.
    static bool effectsSwitchedOff() noexcept;
    static bool worldSwitchedOff() noexcept;

    // Steps 41 to 43 of a block on the buffer's first n frames: the master
    // gain ramp, the ceiling and the meters.
    void applyOutputStage (juce::AudioBuffer<float>& buffer, int n) noexcept;

private:
    bool ownsProcessSetUp = false;

    // The values holdSavedValues gave; invalid while nothing is held. Under
    // stateLock.
    juce::ValueTree heldSavedValues;

    // "astro_live" on: live mode, and the engine samples the present; off:
    // live mode ends and nothing else changes.
    void followLiveParameter();

    // What a program that died left in the product folder: its unfinished
    // takes are finished and listed (the loop panel's status says so), the
    // folders of its unfinished session saves removed.
    void recoverUnfinishedFiles();

    bool prepared = false;
    bool firstBlockAfterPrepare = false;
    int scratchFrames = 0;

    void setPresetParameters (const std::vector<PresetParameter>& group, const FactoryPreset& preset);
    // Every parameter's value into its place in the state tree, not recorded
    // by the undo manager.
    void storeParameterValuesWithoutUndo();

    double hostTempo() const;
    PatternFile currentPatternFile() const;
    void applyPatternFile (const PatternFile& file);
    int captureSource() const noexcept;
    void updateConstellationLines();
    // prepareToPlay: every bank's orbit partial table for the parameters' law,
    // soften and frame.
    void prepareOrbitPartials();
    void renderSynth (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& synthMidi, const VoiceSettings& settings);
    void renderDrums (juce::AudioBuffer<float>& buffer, int n, const DrumParams& drumParams, int source, float send, bool fits);
    void renderLoopLayer (int layer, int n, bool seeked, const VoiceSettings& settings, juce::AudioBuffer<float>& mix, bool& anyPlayed);

    // The matrix's block part from the parameters; the number of deferred slots.
    int applyModulation (const float (&signals)[numSkySignals], double secondsPerBeat, VoiceSettings&, FxSettings&, BlockModOffsets&) noexcept;

    // The world layers' parts of the block: their preparation, the block
    // control (rain, storm strikes and strike requests, rumble targets), the
    // world-event countdown that starts the thumps, and the five renders.
    void prepareWorldLayers (double fs);
    void controlWorldLayers (const float (&signals)[numSkySignals], const VoiceSettings&, const BlockModOffsets&, int n);
    void countDownWorldEvents (int n);
    void renderWorldLayers (juce::AudioBuffer<float>& buffer);

    // The sequencer's block: its parameters and the host's transport.
    void runSequencer (int n, bool drumMode, juce::MidiBuffer& synthMidi, DrumHit* blockHits, int& blockHitCount);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvaneProcessor)
};
