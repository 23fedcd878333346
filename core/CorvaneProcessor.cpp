#include "core/CorvaneProcessor.h"

#include "core/AuxTextureReader.h"
#include "core/BlockSettings.h"
#include "core/CrashReport.h"
#include "core/FactoryPreset.h"
#include "core/PresetPattern.h"
#include "core/ParameterGuard.h"
#include "core/ParameterLayout.h"
#include "core/PersistedState.h"
#include "core/Platform.h"
#include "core/ProcessLog.h"
#include "core/StateBlob.h"
#include "core/UpdateCheck.h"
#include "editor/CorvaneEditor.h"
#include "engine/ConstellationVoice.h"
#include "engine/EveryPageWritten.h"
#include "engine/OrbitPartialTable.h"
#include "engine/SharedSineTable.h"
#include "engine/SkyDrive.h"
#include "engine/SkyMasks.h"
#include "engine/SkyPartial.h"
#include "engine/TailEstimate.h"
#include "engine/TempoSync.h"
#include "engine/WideTarget.h"
#include "sequencer/PatternText.h"
#include "sequencer/SessionFolder.h"
#include "sequencer/TakeRecovery.h"
#include "sequencer/TimeOrderedMidiWriter.h"
#include "world/AstroState.h"
#include "world/FeedTable.h"
#include "world/JsonNumber.h"
#include "world/SkyDerivations.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
// Shared by every processor of the host process: only the first one sets up
// the log, the crash handler and the update check.
std::atomic<bool> processSetUpDone { false };
} // namespace

CorvaneProcessor::CorvaneProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, &undoManager, "Corvane", createParameterLayout())
{
    bool expected = false;
    if (processSetUpDone.compare_exchange_strong (expected, true))
    {
        ownsProcessSetUp = true;
        setUpProcessLog();
        // A plug-in leaves crashes to its host.
        if (wrapperType == wrapperType_Standalone)
            installCrashHandler();
        scheduleUpdateCheck (firstUpdateCheckDelayMs);
    }

    // The standalone program's audio runs only once a device is open.
    recorder.audioRunning.store (wrapperType != wrapperType_Standalone);

    mtsClient = std::make_unique<MtsClient>();
    recoverUnfinishedFiles();

    // The capture run's first step: the factory preset it names, when the
    // bank has it.
    autoCapture.loadPreset = [this]
    {
        if (const int index = findFactoryPreset (AutoCaptureRun::presetName); index >= 0)
            loadFactoryPreset (index);
    };
    if (getEnvironmentVariable ("CORVANE_AUTOTAP"))
        autoCapture.start();

    raw.bind (parameters);
    hostTail.start();

    // Starts as the engine's sky, so that the audio thread's copies share its
    // texts instead of releasing ones of their own.
    constellationSky = astro.getState();
    constellationSky.aspects.ensureStorageAllocated (AstroState::numBodies * (AstroState::numBodies - 1) / 2);

    parameters.addParameterListener ("astro_live", this);

    astro.onQuakeEvents = [this] (const AstroEngine::QuakeEvents& events) { handleQuakeEvents (events); };
    astro.onState = [this] (const AstroState& state) { handleSkyState (state); };

    // Every pattern edit lands in "seqPattern" as one undoable step; the
    // listener below reads it back into the pattern.
    sequencer.onPatternChanged = [this]
    {
        const auto text = serializePattern (sequencer.pattern);
        const juce::ScopedLock sl (stateLock);
        parameters.state.setProperty ("seqPattern", text, &undoManager);
    };

    parameters.state.addListener (this);

    // A new instance that no state restore follows is in the default state,
    // whose "astro_live" is on: it goes live as a restored one would. A
    // restore that follows decides again (a restored moment drops the sample
    // this asked for).
    followLiveParameter();

    // Last, once everything the engine's results reach is in place.
    astro.start();
    constructionHold.release();
}

CorvaneProcessor::~CorvaneProcessor()
{
    parameters.removeParameterListener ("astro_live", this);
    parameters.state.removeListener (this);

    // The world-data engine feeds the sound members declared after it, so it
    // stops (thread and callbacks) before any of them is destroyed.
    astro.shutdown();

    // Deregisters from the tuning master.
    mtsClient.reset();
}

//==============================================================================
const juce::String CorvaneProcessor::getName() const { return "Meridane"; }

double CorvaneProcessor::getTailLengthSeconds() const { return hostTail.seconds(); }

bool CorvaneProcessor::acceptsMidi() const { return true; }
bool CorvaneProcessor::producesMidi() const { return false; }
bool CorvaneProcessor::supportsMPE() const { return true; }

juce::AudioProcessorEditor* CorvaneProcessor::createEditor() { return new CorvaneEditor (*this); }
bool CorvaneProcessor::hasEditor() const { return true; }

int CorvaneProcessor::getNumPrograms() { return 1; }
int CorvaneProcessor::getCurrentProgram() { return 0; }
void CorvaneProcessor::setCurrentProgram (int) {}
const juce::String CorvaneProcessor::getProgramName (int) { return "Default"; }
void CorvaneProcessor::changeProgramName (int, const juce::String&) {}

bool CorvaneProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    return output == juce::AudioChannelSet::stereo() || output == juce::AudioChannelSet::mono();
}

//==============================================================================
void CorvaneProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::ValueTree state, held;

    {
        const juce::ScopedLock sl (stateLock);
        state = parameters.copyState();
        held = heldSavedValues.createCopy();
    }

    // On the copy only: the pattern as it stands, the engine's present place
    // (even when no snapshot has arrived since it moved) and the version, which
    // tells a later restore to take the masks as they are. The place is
    // written with the digits that read back to the same coordinates.
    state.setProperty ("seqPattern", serializePattern (sequencer.pattern), nullptr);
    state.setProperty ("latitude", JsonNumber::text (astro.latitude.load()), nullptr);
    state.setProperty ("longitude", JsonNumber::text (astro.longitude.load()), nullptr);
    state.setProperty ("locationName", astro.getPlaceName(), nullptr);
    state.setProperty (PersistedState::versionProperty, PersistedState::currentVersion, nullptr);

    if (held.isValid())
    {
        for (int i = 0; i < held.getNumProperties(); ++i)
        {
            const auto name = held.getPropertyName (i);
            state.setProperty (name, held.getProperty (name), nullptr);
        }

        for (const auto& value : held)
        {
            auto parameter = state.getChildWithProperty ("id", value.getProperty ("id"));
            if (parameter.isValid() && value.hasProperty ("value"))
                parameter.setProperty ("value", value.getProperty ("value"), nullptr);
        }
    }

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void CorvaneProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Checks the size, the magic, the length (a length beyond the data is cut
    // to it) and the text, then parses; anything that fails, or another root,
    // is ignored whole.
    const auto reading = StateBlob::read (data, sizeInBytes, parameters.state.getType());
    const auto& xml = reading.xml;
    if (xml == nullptr)
        return;

    // Every parameter value of the blob passes the guard before the tree
    // replaces the live one: the engine never sees a bad value, and the next
    // save writes the value in force.
    auto restored = juce::ValueTree::fromXml (*xml);
    ParameterGuard::holdStateValues (restored, parameters);

    const juce::ScopedLock sl (stateLock);

    parameters.replaceState (restored);
    parameters.state.addListener (this);
    undoManager.clearUndoHistory();

    auto& tree = parameters.state;
    const auto saved = PersistedState::read (tree);

    sequencer.loadPatternText (saved.pattern);

    netAllowMask.exchange (saved.netAllowMask);

    // A path that is gone, or no file path at all, leaves the aux sample
    // as it is.
    if (juce::File::isAbsolutePath (saved.auxTexturePath))
        loadAuxTexture (juce::File (saved.auxTexturePath));

    skyLockMask.exchange (saved.skyLockMask);
    skyFeedMask.exchange (saved.skyFeedMask);

    // The tree holds what is in force, so that the next save (which is
    // versioned and taken as it is) keeps the migrated value.
    if (saved.netAllowMaskMigrated)
        tree.setProperty ("netAllowMask", saved.netAllowMask, nullptr);
    if (saved.skyFeedMaskMigrated)
        tree.setProperty ("skyFeedMask", saved.skyFeedMask, nullptr);

    // The saved sky first. Its moment advances the engine's moment generation,
    // so that no sample of the present begun before it (or raised by the
    // place) is stored over it. The place is committed, which samples there,
    // only when no sky was saved; with one, the engine moves only when the
    // saved place is not the sky's own.
    if (saved.hasSky)
        astro.restoreSky (saved.sky);

    if (saved.hasPlace && ! saved.placeIsTheSky())
        astro.relocate (saved.latitude, saved.longitude, saved.placeName, ! saved.hasSky);

    followLiveParameter();

    // The restored sound's tail, for a host that asks before any block.
    hostTail.restart();
}

void CorvaneProcessor::recoverUnfinishedFiles()
{
    const auto product = getProductFolder();
    if (product == juce::File())
        return;

    SessionFolder::removeLeftovers (product.getChildFile ("Sessions"));

    const auto recovered = TakeRecovery::finishInterruptedTakes (product.getChildFile ("Recordings"));
    if (! recovered.empty())
    {
        recorder.statusText = TakeRecovery::statusText (recovered);
        recorder.lastTakeFile = recovered.back().file;
    }
}

void CorvaneProcessor::followLiveParameter()
{
    const bool live = parameters.getRawParameterValue ("astro_live")->load() > 0.5f;
    astro.liveMode.store (live);

    if (live)
        astro.goLive();
}

void CorvaneProcessor::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // The pattern text changed (an edit, undo or redo): the pattern follows.
    if (property == juce::Identifier ("seqPattern") && tree == parameters.state)
        sequencer.loadPatternText (tree.getProperty (property).toString());
}

void CorvaneProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID == "astro_live")
        astro.liveMode.store (newValue > 0.5f);
}

void CorvaneProcessor::setSkyFeedMask (int mask)
{
    skyFeedMask.exchange (mask);
    setStateProperty ("skyFeedMask", mask);
}

void CorvaneProcessor::setSkyLockMask (int mask)
{
    skyLockMask.exchange (mask);
    setStateProperty ("skyLockMask", mask);
}

void CorvaneProcessor::setNetAllowMask (int mask)
{
    netAllowMask.exchange (mask);
    setStateProperty ("netAllowMask", mask);
}

int CorvaneProcessor::getNetAllowMask() const
{
    return netAllowMask.load();
}

void CorvaneProcessor::setStateProperty (const juce::Identifier& name, const juce::var& value)
{
    const juce::ScopedLock sl (stateLock);
    parameters.state.setProperty (name, value, nullptr);
}

//==============================================================================
void CorvaneProcessor::holdSavedValues (const juce::ValueTree& userValues)
{
    const juce::ScopedLock sl (stateLock);
    heldSavedValues = userValues.createCopy();
}

void CorvaneProcessor::releaseSavedValues()
{
    const juce::ScopedLock sl (stateLock);
    heldSavedValues = {};
}

//==============================================================================
void CorvaneProcessor::setParameterValue (const juce::String& parameterId, float plainValue)
{
    if (auto* parameter = parameters.getParameter (parameterId))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (ParameterGuard::plain (*parameter, plainValue)));
}

void CorvaneProcessor::setPresetParameters (const std::vector<PresetParameter>& group, const FactoryPreset& preset)
{
    for (const auto& parameter : group)
        setParameterValue (parameter.parameterId, parameter.valueOf (preset));
}

void CorvaneProcessor::loadFactoryPreset (int index)
{
    {
        const juce::ScopedLock sl (stateLock);
        undoManager.clearUndoHistory();
    }

    const auto* found = getFactoryPreset (index);
    if (found == nullptr)
        return;
    const auto& preset = *found;

    setPresetParameters (PresetParameter::orbit(), preset);
    setPresetParameters (PresetParameter::oscillators(), preset);
    setPresetParameters (PresetParameter::filter(), preset);
    setPresetParameters (PresetParameter::envelopes(), preset);
    setPresetParameters (PresetParameter::voice(), preset);
    setPresetParameters (PresetParameter::delay(), preset);
    setPresetParameters (PresetParameter::reverb(), preset);
    setPresetParameters (PresetParameter::engineMode(), preset);
    setPresetParameters (PresetParameter::drums(), preset);
    setPresetParameters (PresetParameter::sequencer(), preset);

    // The reset pattern is stored at once, without undo: the pattern text of
    // the state is then never the previous preset's, so neither the load's
    // own pattern writes nor a later edit can be undone back into it.
    sequencer.resetPattern();
    setStateProperty ("seqPattern", serializePattern (sequencer.pattern));
    writePresetPattern (sequencer, preset.pattern);

    setPresetParameters (PresetParameter::finish(), preset);

    setSkyLockMask (0);
    setSkyFeedMask (31);

    astro.resetAllBodyOffsets();
    astro.relocate (preset.latitude, preset.longitude, preset.placeName, false);

    // "astro_live" is off by now, so the present is sampled once and not
    // refreshed.
    if (preset.momentMs == 0)
        astro.goLive();
    else
        astro.setSkyTime (preset.momentMs);

    // The load began with the history cleared: the sound it set is no step
    // that undo could take back to the sound before it.
    storeParameterValuesWithoutUndo();

    hostTail.restart();
}

// The parameter tree copies changed values into the state on a timer of its
// own, through the undo manager. Stored here first, the values are already
// there when it looks, so it records nothing.
void CorvaneProcessor::storeParameterValuesWithoutUndo()
{
    const juce::ScopedLock sl (stateLock);

    for (auto* parameter : getParameters())
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            const auto& id = ranged->getParameterID();
            auto child = parameters.state.getChildWithProperty ("id", id);
            if (child.isValid())
                child.setProperty ("value", parameters.getRawParameterValue (id)->load(), nullptr);
        }
    }
}

void CorvaneProcessor::applyPresetSynth (int index)
{
    const auto* found = getFactoryPreset (index);
    if (found == nullptr)
        return;
    const auto& preset = *found;

    setPresetParameters (PresetParameter::orbit(), preset);
    setPresetParameters (PresetParameter::oscillatorsByKind(), preset);
    setPresetParameters (PresetParameter::filter(), preset);
    setPresetParameters (PresetParameter::envelopes(), preset);
    setPresetParameters (PresetParameter::voice(), preset);
}

void CorvaneProcessor::applyPresetDrums (int index)
{
    if (const auto* preset = getFactoryPreset (index))
        setPresetParameters (PresetParameter::drums(), *preset);
}

PatternFile CorvaneProcessor::currentPatternFile() const
{
    const auto plain = [this] (const char* parameterId) { return (double) parameters.getRawParameterValue (parameterId)->load(); };

    PatternFile file;
    file.cells = serializePattern (sequencer.pattern);
    file.swing = plain ("seq_swing");
    file.tempo = plain ("seq_bpm");
    file.root = plain ("seq_root");
    file.scale = plain ("seq_scale");
    return file;
}

void CorvaneProcessor::applyPatternFile (const PatternFile& file)
{
    sequencer.loadPatternText (file.cells);

    // The loaded pattern is one undo step of its own: undo goes back to the
    // pattern it replaced, not past it to an older edit. The settings below
    // reach the undo history in the same step.
    const auto text = serializePattern (sequencer.pattern);
    {
        const juce::ScopedLock sl (stateLock);
        undoManager.beginNewTransaction ("load pattern");
        parameters.state.setProperty ("seqPattern", text, &undoManager);
    }

    setParameterValue ("seq_swing", (float) file.swing);
    setParameterValue ("seq_bpm", (float) file.tempo);
    setParameterValue ("seq_root", (float) file.root);
    setParameterValue ("seq_scale", (float) file.scale);
    if (auto* on = parameters.getParameter ("seq_on"))
        on->setValueNotifyingHost (1.0f);

    // The parameter tree records values in the undo manager when it copies
    // them into the state, on a timer of its own, by which time the
    // editor's timer may have begun another transaction: copied now, the
    // settings undo with the pattern, in one step.
    const juce::ScopedLock sl (stateLock);
    parameters.copyState();
}

juce::var CorvaneProcessor::exportPatternJson() const
{
    return currentPatternFile().toJson();
}

bool CorvaneProcessor::importPatternJson (const juce::var& document)
{
    const auto file = PatternFile::fromJson (document);
    if (file)
        applyPatternFile (*file);
    return (bool) file;
}

WriteOutcome CorvaneProcessor::savePatternFile (const juce::File& file) const
{
    return currentPatternFile().write (file);
}

PatternFile::Reading CorvaneProcessor::loadPatternFile (const juce::File& file)
{
    auto read = PatternFile::read (file);
    if (read)
        applyPatternFile (*read);
    return read;
}

void CorvaneProcessor::startTapCapture (double seconds)
{
    const double frames = seconds * getCurrentSampleRate();
    tap.start (frames > 0.0 ? (int) juce::jmin (frames, (double) std::numeric_limits<int>::max()) : 0);
}

juce::File CorvaneProcessor::writeTapFile()
{
    const auto folder = getProductFolder();
    if (folder == juce::File())
    {
        tap.disarm();
        juce::Logger::writeToLog ("Tap capture: no documents folder, so \"tap.wav\" is not written");
        return {};
    }

    const auto file = folder.getChildFile ("tap.wav");
    if (! tap.writeWav (file, getCurrentSampleRate()))
    {
        juce::Logger::writeToLog ("Tap capture: could not write " + file.getFullPathName());
        return {};
    }
    return file;
}

void CorvaneProcessor::handleSkyState (const AstroState& state)
{
    skyWavetable.build (skyToPartials (state));

    SkyModRecord record;
    computeBodyBrightness (record, state, nullptr);
    skyMod.publish (record);

    skyGeneration.fetch_add (1);

    const auto json = state.toJson();
    const juce::ScopedLock sl (stateLock);
    auto& tree = parameters.state;
    tree.setProperty ("astroSnapshotJson", json, nullptr);
    tree.setProperty ("latitude", state.latitude, nullptr);
    tree.setProperty ("longitude", state.longitude, nullptr);
    tree.setProperty ("locationName", state.locationName, nullptr);
}

void CorvaneProcessor::handleQuakeEvents (const AstroEngine::QuakeEvents& events)
{
    if ((skyFeedMask.load() & skyGroupQuake) == 0)
        return;

    for (const auto& [magnitude, delaySeconds] : events)
        postWorldEvent (magnitude, delaySeconds);
}

void CorvaneProcessor::postWorldEvent (float magnitude, float delaySeconds)
{
    worldEvents.post (magnitude, delaySeconds, getCurrentSampleRate());
}

void CorvaneProcessor::raiseWorldBoost (WorldBoost which, float level)
{
    auto& boost = worldBoostLevels[(int) which];
    float current = boost.load();

    // The audio thread may store a decayed value in between; then the larger
    // one is taken against that.
    while (level > current && ! boost.compare_exchange_weak (current, level))
    {
    }
}

bool CorvaneProcessor::requestStrike (float distanceKm, float strength, float bearingDegrees) noexcept
{
    return StrikeRequest::post (strikeRequests, distanceKm, strength, bearingDegrees);
}

bool CorvaneProcessor::loadAuxTexture (const juce::File& file)
{
    const auto published = [this, &file]
    {
        // Whatever the audio thread no longer plays nor holds goes now.
        auxTextures.freeUnused();
        const auto path = file.getFullPathName();
        auxDisplayName = AuxTextureReader::displayNameOf (path);
        setStateProperty ("auxTexturePath", path);
        return true;
    };

    {
        // The same file again (a host restoring state over and over) plays
        // the texture it already has.
        const juce::ScopedLock sl (stateLock);
        if (auto* same = auxTextures.find (file))
        {
            auxTextures.republish (same);
            return published();
        }
    }

    auto texture = AuxTextureReader::read (file);
    if (texture == nullptr)
        return false;

    // Two loads at once (a host restoring state, the editor's chooser) read
    // side by side and publish in turn, each with its name and path.
    const juce::ScopedLock sl (stateLock);
    if (! auxTextures.publish (std::move (texture), file))
        return false;
    return published();
}

//==============================================================================
// The render path.

namespace
{
// Whether "CORVANE_NO_FX" (bit 0) and "CORVANE_NO_WORLD" (bit 1) exist in the
// environment, whatever their value; -1 until read. Read once per process,
// by the first preparation of a processor (or whoever asks before it); two
// first readers at once store the same answer.
std::atomic<int> environmentSwitches { -1 };

int readEnvironmentSwitches() noexcept
{
    int switches = environmentSwitches.load (std::memory_order_relaxed);
    if (switches < 0)
    {
        switches = (std::getenv ("CORVANE_NO_FX") != nullptr ? 1 : 0)
                 | (std::getenv ("CORVANE_NO_WORLD") != nullptr ? 2 : 0);
        environmentSwitches.store (switches, std::memory_order_relaxed);
    }
    return switches;
}

constexpr int scratchMinimumFrames = 8192;
constexpr int layerMidiBytes = 512 * 1024;
constexpr int drumMidiBytes = 8192;
constexpr int internalMidiBytes = 4096;
constexpr int drumChannel = 10;

using Slot = RawParameterTable::Slot;

// The first n frames of a scratch buffer, with as many channels as the
// output has (at most the scratch buffer's two): what a sound object sees,
// so that none of them advances by the allocated size.
juce::AudioBuffer<float> viewOf (juce::AudioBuffer<float>& scratch, int numChannels, int n) noexcept
{
    return juce::AudioBuffer<float> (scratch.getArrayOfWritePointers(), juce::jmin (numChannels, scratch.getNumChannels()), 0, n);
}

bool isNoteOnWithVelocity (const juce::MidiMessageMetadata& event) noexcept
{
    return event.numBytes >= 3 && (event.data[0] & 0xF0) == 0x90 && event.data[2] > 0;
}

// Linear ramp of a gain: aims at the target, advances n steps and returns the
// gains at the start and the end of the block.
std::pair<float, float> advanceGain (juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>& ramp, float target, int n) noexcept
{
    const float start = ramp.getCurrentValue();
    ramp.setTargetValue (target);
    return { start, ramp.skip (n) };
}
} // namespace

float CorvaneProcessor::gainOfDecibels (float decibels) noexcept
{
    return decibels > -100.0f ? std::pow (10.0f, decibels / 20.0f) : 0.0f;
}

double CorvaneProcessor::notesFallSeconds (float ampRelease, float drumDecay) const noexcept
{
    const bool drumMode = (int) raw.get (Slot::engineMode) == 1;
    const bool sequencerOn = raw.get (Slot::seqOn) > 0.5f;

    double seconds = 0.0;
    if (! drumMode || sequencerOn)
        seconds = TailEstimate::releaseSeconds (ampRelease);
    if (drumMode || sequencerOn)
        seconds = juce::jmax (seconds, TailEstimate::drumSeconds (drumDecay));
    if (raw.get (Slot::constOn) > 0.5f)
        seconds = juce::jmax (seconds, TailEstimate::releaseSeconds (ConstellationVoice::longestRelease()));
    return seconds;
}

HostTail::Ringing CorvaneProcessor::ringingOfParameters() const
{
    float signals[numSkySignals];
    int32_t glide = 0, version = 0;
    astro.readFeatures (signals, glide, version);
    applyFeedMask (signals, copySkyMask (skyFeedMask));

    HostTail::Ringing ringing;
    BlockSettings::buildSkyFxSettings (*this, signals, ringing.fx);
    if (const int delaySync = (int) raw.get (Slot::dlySync); delaySync > 0)
        ringing.fx.delayTimeL = ringing.fx.delayTimeR
            = (float) juce::jlimit (0.001, 2.0, lastSecondsPerBeat.load (std::memory_order_relaxed) * TempoSync::delayBeats (delaySync));

    DrumParams drumParams;
    BlockSettings::buildDrumParams (*this, signals, BlockModOffsets {}, drumParams);
    ringing.notesSeconds = notesFallSeconds (raw.get (Slot::aenvRelease), drumParams.decay);
    ringing.sampleRate = sampleRate.load (std::memory_order_relaxed);
    return ringing;
}

float CorvaneProcessor::ceiling (float x) noexcept
{
    const float magnitude = std::abs (x);
    if (magnitude <= 0.85f)
        return x;

    const float bent = 0.85f + 0.15f * std::tanh ((magnitude - 0.85f) / 0.15f);
    return x > 0.0f ? bent : -bent;
}

bool CorvaneProcessor::effectsSwitchedOff() noexcept { return (readEnvironmentSwitches() & 1) != 0; }
bool CorvaneProcessor::worldSwitchedOff() noexcept { return (readEnvironmentSwitches() & 2) != 0; }

void CorvaneProcessor::prepareToPlay (double newSampleRate, int maximumBlockSize)
{
    const double fs = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    const int preparedBlockSize = juce::jmax (1, maximumBlockSize);
    sampleRate.store (fs, std::memory_order_relaxed);
    hostTail.setTelling (true);

    // What the blocks ask once per process is asked here, before the first
    // of them: whether the environment switches the effects or the world
    // layers off (a look-up in the environment, which the audio thread
    // should not make), and whether the processor runs eight float lanes.
    effectsSwitchedOff();
    wideTargetAvailable();

    // A sky that arrived before the preparation plays whole from the first
    // block: nothing was heard before it to fade from.
    skyWavetable.finishCrossfade();
    voices.prepare (fs, &skyWavetable, mtsClient.get());
    voicesDcBlocker.prepare (fs);
    prepareWorldLayers (fs);
    constellation.prepare (fs, preparedBlockSize);
    SharedSineTable::get();
    drums.reset (fs);

    const juce::dsp::ProcessSpec spec { fs, (juce::uint32) preparedBlockSize, (juce::uint32) juce::jmax (1, getTotalNumOutputChannels()) };
    masterFx.prepare (spec);
    recordingFx.prepare (spec);
    loopFx.prepare (spec);

    anyLayerPlayed = false;
    worldExcluded = false;
    for (int i = 0; i < LoopRecorder::numSlots; ++i)
    {
        layerVoices[i].prepare (fs, &skyWavetable, mtsClient.get());
        layerDcBlockers[i].prepare (fs);
        layerDrums[i].reset (fs);
        writeEveryPage (layerReplayMidi[i], layerMidiBytes);
        writeEveryPage (layerSynthMidi[i], layerMidiBytes);
        lastLayerActive[i] = false;
        lastSeenLayer[i] = nullptr;
    }

    prepareOrbitPartials();

    scratchFrames = juce::jmax (preparedBlockSize, scratchMinimumFrames);
    writeEveryPage (recorderDrumMidi, drumMidiBytes);
    layerMixBuffer.setSize (2, scratchFrames);
    layerRenderBuffer.setSize (2, scratchFrames);
    writeEveryPage (layerMixBuffer);
    writeEveryPage (layerRenderBuffer);

    // A running capture cannot survive a change of rate; a take being written
    // is closed where it stands.
    recorder.prepare (fs, preparedBlockSize);

    drumBuffer.setSize (2, scratchFrames);
    recordingBuffer.setSize (2, scratchFrames);
    writeEveryPage (drumBuffer);
    writeEveryPage (recordingBuffer);
    writeEveryPage (internalMidi, internalMidiBytes);
    hostMidi.prepare();

    // Both gains start where their parameters stand, so that the first note
    // sounds at its level from its first sample; later changes glide. The
    // first block takes them again as they stand then (a state or preset
    // may come between the preparation and the first block).
    const int gainSteps = (int) std::floor (0.02 * fs);
    trimRamp.reset (gainSteps);
    masterGainRamp.reset (gainSteps);
    trimRamp.setCurrentAndTargetValue (gainOfDecibels (raw.get (Slot::synthTrim)));
    masterGainRamp.setCurrentAndTargetValue (gainOfDecibels (raw.get (Slot::masterGain)));
    firstBlockAfterPrepare = true;

    // The ramps start on the sky as it is published now, so the first block
    // does not glide.
    float values[numSkySignals];
    int32_t glide = 0, version = 0;
    astro.readFeatures (values, glide, version);
    for (int i = 0; i < numSkySignals; ++i)
    {
        skyRamps[i].reset ((int) std::floor (0.05 * fs));
        skyRamps[i].setCurrentAndTargetValue (values[i]);
    }
    lastSkySignalVersion = version;

    // A gap across a stop and restart of the audio is not a late block.
    lastBlockTicks = 0;
    prepared = true;

    // A host reads the tail when it starts the plug-in: it is the sound's as
    // it stands now, before the first block.
    hostTail.restart();
}

void CorvaneProcessor::prepareOrbitPartials()
{
    // Every bank's orbit partial table for the settings at hand, built here
    // rather than by the first block, which would otherwise run the planets'
    // transforms on the audio thread, whether an oscillator plays Orbit or
    // not. The table is made of law, soften and frame alone, so the layers
    // copy the main bank's, and a block builds one again only when those
    // have moved since.
    VoiceSettings settings;
    BlockSettings::buildVoiceSettings (*this, settings);
    updateOrbitPartialsIfChanged (voices, settings);

    const VoiceBank* built[] { &voices };
    for (auto& bank : layerVoices)
        updateOrbitPartialsIfChanged (bank, settings, built, 1);
}

void CorvaneProcessor::releaseResources()
{
    // Nothing plays until the next prepareToPlay, which starts it again.
    strikes.stopWorker();
    hostTail.setTelling (false);

    // In the standalone program the release is its audio device stopping (or
    // the program closing): until a device runs again no block comes, so
    // nothing may go on looking as if it played or recorded. A host releases
    // a plug-in while it decides not to process for a while; what runs then
    // is left for the host's next prepare.
    if (wrapperType == wrapperType_Standalone)
    {
        recorder.release();
        sequencer.playing.store (false);
    }
}

void CorvaneProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& hostBuffer)
{
    // Flush-to-zero and denormals-are-zero for the block, restored on every exit.
    juce::ScopedNoDenormals noDenormals;

    const int n = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    buffer.clear();
    if (! prepared || n == 0 || numChannels == 0)
    {
        hostBuffer.clear();
        return;
    }

    const double fs = sampleRate.load (std::memory_order_relaxed);

    // Whether a tuning master is connected, asked once for the whole block:
    // one that connects or leaves while notes sound retunes them from here.
    mtsClient->beginBlock();

    // Late blocks: a gap between block starts well beyond the block's length.
    const auto t0 = blockClock();
    if (lastBlockTicks != 0 && ! isNonRealtime())
    {
        const double dt = juce::Time::highResolutionTicksToSeconds (t0 - lastBlockTicks);
        if (dt > 1.5 * expectedBlockSeconds + 0.002 && dt < 1.0)
            xrunCount.fetch_add (1, std::memory_order_relaxed);
    }
    lastBlockTicks = t0;
    expectedBlockSeconds = n / juce::jmax (fs, 1.0);

    recorder.processCommands (sequencer.playing.load (std::memory_order_relaxed) ? sequencer.beatPosition : 0.0);

    // A seek of the loop transport: the sequencer starts its steps afresh.
    const int seeks = recorder.seekCount.load();
    const bool seeked = seeks != lastSeenSeekCount;
    if (seeked)
    {
        lastSeenSeekCount = seeks;
        sequencer.restartSteps();
        loopFx.reset();
    }

    // From here on the block's MIDI is the processor's own copy of the
    // host's, with the on-screen keyboard's notes merged in.
    hostMidi.take (hostBuffer, keyboardState, n);
    auto& midi = hostMidi.events();

    // While the pattern is rendered into a loop, played notes stay out of it.
    if (const auto* capture = recorder.captureLayer; capture != nullptr && capture->sequenceSteps > 0)
    {
        midi.clear();
        if (recorder.armCount != sequencer.lastArmCount)
        {
            voices.allNotesOff (true);
            drums.reset (fs);
            recorder.clearHeldNotes();
        }
    }

    hitCount = 0;
    for (auto& hit : hits)
        hit = DrumHit {};
    internalMidi.clear();

    const bool drumMode = (int) raw.get (Slot::engineMode) == 1;
    if (drumMode != drumModeLatch)
    {
        drumModeLatch = drumMode;
        voices.allNotesOff (true);
    }

    // In drum mode the keys play the kit, twelve drums from note 36 on; the
    // synth then plays only what the sequencer's synth row adds.
    if (drumMode)
        for (const auto event : midi)
            if (hitCount < maxBlockHits && isNoteOnWithVelocity (event))
                hits[hitCount++] = { event.data[1] % 12 + 36, event.data[2] / 127.0f, event.samplePosition };

    auto& synthMidi = drumMode ? internalMidi : midi;

    // A new publication of the sky: every ramp glides from where it is now.
    if (astro.getFeatureVersion() != lastSkySignalVersion)
    {
        float values[numSkySignals];
        int32_t glide = 0, version = 0;
        if (astro.readFeatures (values, glide, version))
        {
            lastSkySignalVersion = version;
            const int steps = (int) std::floor (juce::jmax (glide, 1) / 1000.0 * fs);
            for (int i = 0; i < numSkySignals; ++i)
            {
                auto& ramp = skyRamps[i];
                const float reached = ramp.getCurrentValue();
                ramp.reset (steps);
                ramp.setCurrentAndTargetValue (reached);
                ramp.setTargetValue (values[i]);
            }
        }
    }

    updateConstellationLines();

    float signals[numSkySignals];
    for (int i = 0; i < numSkySignals; ++i)
        signals[i] = skyRamps[i].skip (n);
    applyFeedMask (signals, copySkyMask (skyFeedMask));

    skyMod.readInto (audioSkyMod);
    VoiceSettings settings;
    FxSettings fx;
    BlockSettings::buildVoiceSettings (*this, settings);
    BlockSettings::buildFxSettings (*this, fx);
    BlockSettings::applyBlockSteps (*this, signals, settings, fx);

    double secondsPerBeat = 60.0 / hostTempo();

    for (const auto event : midi)
        if (event.numBytes >= 3 && (event.data[0] & 0xF0) == 0xB0 && event.data[1] == 1)
            modWheel = event.data[2] / 127.0f;

    BlockModOffsets offsets;
    applyModulation (signals, secondsPerBeat, settings, fx, offsets);

    const float boostDecay = (float) std::exp (-n / (fs * 5.0));
    for (auto& level : worldBoostLevels)
        level.exchange (level.load() * boostDecay);

    controlWorldLayers (signals, settings, offsets, n);

    rumbleBoost *= (float) std::exp (-n / (fs * 1.2));
    settings.rumbleBoost = rumbleBoost;

    effectiveSettings.publish (settings, fx);

    // Tempo sync comes after the publication: the views show the free values.
    secondsPerBeat = 60.0 / hostTempo();
    if (const int delaySync = (int) raw.get (Slot::dlySync); delaySync > 0)
        fx.delayTimeL = fx.delayTimeR = (float) juce::jlimit (0.001, 2.0, secondsPerBeat * TempoSync::delayBeats (delaySync));
    fx.delayTimeL = juce::jlimit (0.001f, 2.0f, fx.delayTimeL + offsets.delayTime);
    fx.delayTimeR = juce::jlimit (0.001f, 2.0f, fx.delayTimeR + offsets.delayTime);
    if (const int pulseSync = (int) raw.get (Slot::pulseSync); pulseSync > 0)
        if (const double beats = TempoSync::pulseBeats (pulseSync); beats > 0.0)
            settings.pulseRate = (float) (1.0 / (secondsPerBeat * beats));

    lastSecondsPerBeat.store (secondsPerBeat, std::memory_order_relaxed);

    runSequencer (n, drumMode, synthMidi, hits, hitCount);
    if (hitCount > 1)
        std::sort (hits, hits + hitCount, DrumHit::compareHitsByPosition);

    recorder.captureMidi (synthMidi, 1, n);
    recorderDrumMidi.clear();
    for (int i = 0; i < hitCount; ++i)
        recorderDrumMidi.addEvent (juce::MidiMessage::noteOn (drumChannel, hits[i].note, hits[i].velocity), hits[i].position);
    recorder.captureMidi (recorderDrumMidi, 0, n);

    skyWavetable.advanceCrossfade (n, fs);

    voices.bendRange = raw.get (Slot::bendRange);
    renderSynth (buffer, synthMidi, settings);
    voicesDcBlocker.process (buffer, 0, n);

    if (raw.get (Slot::constOn) > 0.5f)
        constellation.render (buffer, synthMidi, juce::jlimit (0.0f, 1.0f, raw.get (Slot::constBlend)),
                              juce::jlimit (0.0f, 1.0f, raw.get (Slot::constIntensity)));
    else
        constellation.silence();

    if (firstBlockAfterPrepare)
    {
        firstBlockAfterPrepare = false;
        trimRamp.setCurrentAndTargetValue (gainOfDecibels (raw.get (Slot::synthTrim)));
        masterGainRamp.setCurrentAndTargetValue (gainOfDecibels (raw.get (Slot::masterGain)));
    }

    // The trim acts on the synth and the constellation only.
    const auto [trimStart, trimEnd] = advanceGain (trimRamp, gainOfDecibels (raw.get (Slot::synthTrim)), n);
    const auto nearUnity = [] (float g) { return g >= 0.9999f && g <= 1.0001f; };
    if (! (nearUnity (trimStart) && nearUnity (trimEnd)))
        buffer.applyGainRamp (0, n, trimStart, trimEnd);

    const bool fits = n <= scratchFrames;
    const int source = captureSource();
    const float send = juce::jlimit (0.0f, 1.0f, raw.get (Slot::drumSend));
    DrumParams drumParams;
    BlockSettings::buildDrumParams (*this, signals, offsets, drumParams);
    renderDrums (buffer, n, drumParams, source, send, fits);

    hostTail.offer (fx, notesFallSeconds (settings.ampRelease, drumParams.decay));

    countDownWorldEvents (n);

    const bool noEffects = effectsSwitchedOff();
    const bool noWorld = worldSwitchedOff();

    // While a take or a loop records without the environment, or a take
    // plays, the world layers stay out of the sound.
    const bool excluded = recorder.takePlayer.isPlaying()
                       || (! recorder.includeEnvironment.load()
                           && (recorder.takeState.load() != LoopRecorder::takeIdle || recorder.captureSlot.load() >= 0 || recorder.transportRunning.load()));
    if (excluded && ! worldExcluded)
        masterFx.reset();
    worldExcluded = excluded;

    if (! noWorld && ! recorder.freezeWorld.load() && ! excluded)
        renderWorldLayers (buffer);

    masterFx.setParameters (fx);
    if (! noEffects)
        masterFx.process (buffer);

    if (fits && send < 0.9999f)
        for (int ch = 0; ch < juce::jmin (numChannels, drumBuffer.getNumChannels()); ++ch)
            buffer.addFrom (ch, 0, drumBuffer, ch, 0, n, 1.0f - send);

    auto recording = viewOf (recordingBuffer, numChannels, fits ? n : 0);
    if (source >= 0 && fits)
    {
        if (recorder.armCount != lastRecordingFxGeneration)
            recordingFx.reset();
        recordingFx.setParameters (fx);
        if (! noEffects && source != 2)
            recordingFx.process (recording);
    }
    lastRecordingFxGeneration = recorder.armCount;

    if (fits)
    {
        auto mix = viewOf (layerMixBuffer, numChannels, n);
        mix.clear();
        bool anyPlayed = false;
        for (int i = 0; i < LoopRecorder::numSlots; ++i)
            renderLoopLayer (i, n, seeked, settings, mix, anyPlayed);

        recorder.processAudio (buffer, recording);

        if (! anyPlayed && anyLayerPlayed)
            loopFx.reset();
        anyLayerPlayed = anyPlayed;
        loopFx.setParameters (fx);
        if (anyPlayed)
        {
            if (! noEffects)
                loopFx.process (mix);
            for (int ch = 0; ch < mix.getNumChannels(); ++ch)
                buffer.addFrom (ch, 0, mix, ch, 0, n);
        }
    }

    applyOutputStage (buffer, n);

    const auto t1 = blockClock();
    const float load = (float) (juce::Time::highResolutionTicksToSeconds (t1 - t0) / juce::jmax (expectedBlockSeconds, 1.0e-6));
    const float smoothed = cpuLoad.load (std::memory_order_relaxed);
    cpuLoad.store (smoothed + (load - smoothed) * 0.05f, std::memory_order_relaxed);
    cpuPeak.store (juce::jmax (cpuPeak.load (std::memory_order_relaxed) * 0.995f, load), std::memory_order_relaxed);

    // Take playback replaces the sound (the meters above still show the
    // instrument); a running take gets the block.
    recorder.processTakeBlock (buffer, n);
    tap.copyBlock (buffer, n);

    midi.clear();
    hostBuffer.clear();
}

void CorvaneProcessor::applyOutputStage (juce::AudioBuffer<float>& buffer, int n) noexcept
{
    const auto [gainStart, gainEnd] = advanceGain (masterGainRamp, gainOfDecibels (raw.get (Slot::masterGain)), n);
    buffer.applyGainRamp (0, n, gainStart, gainEnd);

    if (raw.get (Slot::ceilingOn) > 0.5f && ! buffer.hasBeenCleared())
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            auto* samples = buffer.getWritePointer (ch);
            for (int i = 0; i < n; ++i)
                samples[i] = ceiling (samples[i]);
        }

    for (int ch = 0; ch < juce::jmin (2, buffer.getNumChannels()); ++ch)
    {
        float peak = 0.0f;
        if (! buffer.hasBeenCleared())
        {
            const auto range = buffer.findMinMax (ch, 0, n);
            peak = juce::jmax (std::abs (range.getStart()), std::abs (range.getEnd()));
        }
        outputPeaks[ch].store (peak, std::memory_order_relaxed);
    }
}

double CorvaneProcessor::hostTempo() const
{
    if (auto* head = getPlayHead())
        if (const auto position = head->getPosition())
            if (const auto bpm = position->getBpm())
                return juce::jlimit (20.0, 400.0, *bpm);
    return 120.0;
}

// What the recording buffer carries: the source of the layer being captured,
// else of the tail still being captured, else -1 (nothing).
int CorvaneProcessor::captureSource() const noexcept
{
    if (recorder.captureLayer != nullptr)
        return recorder.captureLayer->source;
    if (recorder.tailFold.layer != nullptr)
        return recorder.tailFold.source;
    return -1;
}

void CorvaneProcessor::updateConstellationLines()
{
    const bool hold = raw.get (Slot::constHold) > 0.5f;
    if (hold && ! constellationHoldLatch)
        constellation.holdCurrentLines();
    constellationHoldLatch = hold;

    if (hold)
    {
        constellation.useHeldLines();
        return;
    }

    // The engine lock is the one lock this thread may take, and only while
    // the constellation plays: without waiting, into storage that is already
    // large enough. A busy lock leaves the version unseen for the next block.
    if (raw.get (Slot::constOn) <= 0.5f)
        return;

    const auto version = astro.getFeatureVersion();
    if (version == constellation.lastSeenSkyVersion || ! astro.tryCopyState (constellationSky))
        return;

    constellation.lastSeenSkyVersion = version;
    constellation.useLinesOf (constellationSky);
}

void CorvaneProcessor::renderSynth (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& synthMidi, const VoiceSettings& settings)
{
    const int n = buffer.getNumSamples();
    const double fs = sampleRate.load (std::memory_order_relaxed);

    // Modulation that moves within the block comes in 32-sample sub-blocks,
    // each with its own settings and its own slice of the MIDI.
    // Each sub-block plays its stretch of the block's events in place, found
    // by walking the events once along the sub-blocks.
    auto next = synthMidi.cbegin();
    const auto end = synthMidi.cend();
    modulation.forEachSubBlock (n, fs, settings, [&] (int start, int m, const VoiceSettings& sub)
    {
        updateOrbitPartialsIfChanged (voices, sub);
        if (m == n)
        {
            voices.process (buffer, synthMidi);
            return;
        }

        while (next != end && (*next).samplePosition < start)
            ++next;
        auto last = next;
        while (last != end && (*last).samplePosition < start + m)
            ++last;

        juce::AudioBuffer<float> region (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, m);
        voices.processStretch (region, next, last, start);
        next = last;
    });
}

void CorvaneProcessor::renderDrums (juce::AudioBuffer<float>& buffer, int n, const DrumParams& drumParams, int source, float send, bool fits)
{
    // Every kit takes the same record, each at its own rate.
    drums.setParameters (drumParams);
    for (auto& kit : layerDrums)
        kit.setParameters (drumParams);

    const bool frozen = recorder.freezeDrums.load();
    if (! fits)
    {
        // Too long for the scratch buffers: the kit goes straight into the
        // effects, and nothing is recorded.
        if (! frozen)
            drums.render (buffer, hits, hitCount);
        return;
    }

    const int numChannels = buffer.getNumChannels();
    auto drum = viewOf (drumBuffer, numChannels, n);
    auto recording = viewOf (recordingBuffer, numChannels, n);
    drum.clear();
    if (! frozen)
        drums.render (drum, hits, hitCount);

    for (int ch = 0; ch < drum.getNumChannels(); ++ch)
    {
        recording.copyFrom (ch, 0, source == 0 ? drum : buffer, ch, 0, n);
        if (source == 3)
            recording.addFrom (ch, 0, drum, ch, 0, n);
        else if (source == 2)
            recording.addFrom (ch, 0, drum, ch, 0, n, 1.0f - send);
        buffer.addFrom (ch, 0, drum, ch, 0, n, send);
    }
}

void CorvaneProcessor::renderLoopLayer (int layer, int n, bool seeked, const VoiceSettings& settings, juce::AudioBuffer<float>& mix, bool& anyPlayed)
{
    auto& slot = recorder.slots[layer];
    const auto* published = slot.published.load();
    const bool active = recorder.transportRunning.load() && slot.current != nullptr && slot.midiMode.load()
                     && ! slot.muted.load() && recorder.captureSlot.load() != layer;

    auto& voicesOfLayer = layerVoices[layer];
    auto& kit = layerDrums[layer];
    auto& replay = layerReplayMidi[layer];

    const bool changed = seeked || active != lastLayerActive[layer] || published != lastSeenLayer[layer];
    if (changed)
    {
        voicesOfLayer.allNotesOff (true);
        layerDcBlockers[layer].reset();
        kit.reset (sampleRate.load (std::memory_order_relaxed));
        lastLayerActive[layer] = active;
        lastSeenLayer[layer] = published;
    }

    if (! active)
    {
        // Silent, but a take still gets the layer's MIDI.
        if (recorder.takeState.load() == LoopRecorder::takeRecording)
        {
            recorder.replayLayerMidi (layer, replay, n, true, false);
            recorder.copyLayerMidiToTake (replay, layer);
        }
        return;
    }

    anyPlayed = true;
    recorder.replayLayerMidi (layer, replay, n, false, changed);

    // Channel 10 plays the layer's kit, everything else its voices; the
    // replay comes in time order, so the voices' events are appended.
    auto& synth = layerSynthMidi[layer];
    synth.clear();
    TimeOrderedMidiWriter synthEvents (synth, layerMidiBytes);
    int count = 0;
    for (const auto event : replay)
    {
        const auto status = event.data[0];
        if (status >= 0xF0 || (status & 0x0F) + 1 != drumChannel)
            synthEvents.add (event.data, event.numBytes, event.samplePosition);
        else if (isNoteOnWithVelocity (event) && count < maxLayerHits)
            layerHits[count++] = { event.data[1], event.data[2] / 127.0f, event.samplePosition };
    }
    recorder.copyLayerMidiToTake (replay, layer);

    auto render = viewOf (layerRenderBuffer, mix.getNumChannels(), n);
    render.clear();
    // The layers play the block's settings: the first bank to need a new
    // orbit table builds it, the others copy it.
    const VoiceBank* built[LoopRecorder::numSlots] { &voices };
    for (int i = 0; i < layer; ++i)
        built[i + 1] = &layerVoices[i];
    updateOrbitPartialsIfChanged (voicesOfLayer, settings, built, layer + 1);
    voicesOfLayer.bendRange = raw.get (Slot::bendRange);
    voicesOfLayer.process (render, synth);
    layerDcBlockers[layer].process (render, 0, n);
    kit.render (render, layerHits, count);

    const float gain = slot.gain.load();
    for (int ch = 0; ch < mix.getNumChannels(); ++ch)
        mix.addFrom (ch, 0, render, ch, 0, n, gain);
}

int CorvaneProcessor::applyModulation (const float (&signals)[numSkySignals], double secondsPerBeat,
                                       VoiceSettings& settings, FxSettings& fx, BlockModOffsets& offsets) noexcept
{
    ModMatrix::BlockInput in;
    for (int i = 0; i < ModMatrix::numSlots; ++i)
        in.slots[i] = { raw.get (Slot::mtx1Src + i), raw.get (Slot::mtx1Depth + i), raw.get (Slot::mtx1Dest + i) };
    in.lfo1Rate = raw.get (Slot::lfo1Rate);
    in.lfo1Sync = raw.get (Slot::lfo1Sync);
    in.lfo2Rate = raw.get (Slot::lfo2Rate);
    in.lfo2Sync = raw.get (Slot::lfo2Sync);
    in.modWheel = modWheel;
    in.secondsPerBeat = secondsPerBeat;
    return modulation.applyBlock (in, signals, settings, fx, offsets);
}

//==============================================================================
// The world layers.

void CorvaneProcessor::prepareWorldLayers (double fs)
{
    for (auto& thump : thumps)
        thump.active = false;
    rumble.prepare (fs);
    rain.prepare (fs);
    strikes.prepare (fs);
    auxPlayer.prepare (fs);
}

void CorvaneProcessor::controlWorldLayers (const float (&signals)[numSkySignals], const VoiceSettings& settings,
                                           const BlockModOffsets& offsets, int n)
{
    const double fs = sampleRate.load (std::memory_order_relaxed);
    const float sky = juce::jmin (raw.get (Slot::astroInfluence), 1.0f);
    const float cloud = signals[skyCloud], wetness = signals[skyRain];
    const float rainBoost = worldBoostLevels[rainGesture].load();
    const float quakeBoost = worldBoostLevels[quakeGesture].load();
    const float stormBoost = worldBoostLevels[stormGesture].load();

    rain.setParameters (juce::jmax (rainBoost, (cloud * 0.08f + wetness) * sky),
                        juce::jmax (0.0f, raw.get (Slot::rainLevel) + offsets.rainLevel),
                        settings.cutoff, (int) raw.get (Slot::rainMode), raw.get (Slot::rainColor),
                        raw.get (Slot::rainTrack), raw.get (Slot::rainDrive));

    // Storms: about amount x 3 strikes a minute, at most one a block, nearer
    // and more often the wetter the sky.
    const float wet = juce::jlimit (0.0f, 1.0f, wetness * 3.0f + cloud * 0.8f);
    const float amount = juce::jmax (0.0f, signals[skyStorm] - 0.45f) / 0.55f * wet * sky;
    const float stormLevel = juce::jmax (0.0f, raw.get (Slot::stormLevel) + offsets.stormLevel);
    if (amount > 0.01f && stormLevel > 0.001f)
    {
        const double u = renderRandom.nextDouble();
        if (n * (amount * 3.0 / 60.0) / fs > u)
        {
            const float u1 = renderRandom.nextFloat();
            const float bearing = (float) renderRandom.nextInt (360);
            const float u2 = renderRandom.nextFloat();
            const float distance = juce::jmin (30.0f, 0.8f - (12.0f - 9.0f * wet) * std::log (1.0f - 0.98f * u1));
            strikes.startStrike (distance, 0.5f + 0.5f * u2, bearing, stormLevel);
        }
    }

    // The storm gesture strikes close by once on its way up through 0.5.
    if (stormBoost > 0.5f && ! (previousStormGesture > 0.5f))
        strikes.startStrike (3.0f, 0.9f, (float) renderRandom.nextInt (360), juce::jmax (stormLevel, 1.8f));
    previousStormGesture = stormBoost;

    // A request stays pending while the strike queue is full.
    for (auto& request : strikeRequests)
        if (request.flag.load (std::memory_order_acquire) != 0
            && strikes.startStrike (request.distance.load(), request.strength.load(), request.bearing.load(),
                                    juce::jmax (stormLevel, 1.8f)))
            request.flag.exchange (0, std::memory_order_release);

    strikes.takeFinishedStrike();

    rumble.setTargets (juce::jlimit (0.0f, 1.0f, juce::jmax (quakeBoost * 0.5f, signals[skyRumble] * juce::jlimit (0.0f, 1.4f, raw.get (Slot::quakeLevel) + offsets.quakeLevel))),
                       juce::jlimit (0.0f, 1.0f, juce::jmax (quakeBoost > 0.05f ? 0.55f : 0.0f, signals[skyRumbleHi])));

    auxPlayer.setParameters (juce::jmax (0.0f, raw.get (Slot::auxLevel) + offsets.auxLevel), raw.get (Slot::auxTone));
}

void CorvaneProcessor::countDownWorldEvents (int n)
{
    const double fs = sampleRate.load (std::memory_order_relaxed);
    const float quakeLevel = raw.get (Slot::quakeLevel);

    for (auto& slot : worldEvents.slots)
    {
        const int64_t countdown = slot.countdown.load (std::memory_order_acquire);
        if (countdown < 0)
            continue;
        if (countdown > n)
        {
            slot.countdown.exchange (countdown - n);
            continue;
        }

        // The event sounds now. A full thump bank still swells the rumble.
        const float magnitude = slot.magnitude.load();
        for (auto& thump : thumps)
            if (! thump.active)
            {
                thump.start (magnitude, quakeLevel, fs);
                break;
            }
        rumbleBoost = juce::jmin (1.0f, rumbleBoost + ThumpVoice::strengthOf (magnitude) * 0.7f * juce::jmin (quakeLevel, 1.0f));
        slot.countdown.exchange (-1, std::memory_order_release);
    }
}

void CorvaneProcessor::renderWorldLayers (juce::AudioBuffer<float>& buffer)
{
    const double fs = sampleRate.load (std::memory_order_relaxed);
    rumble.render (buffer);
    for (auto& thump : thumps)
        thump.render (buffer, fs, rumble.thumpAttackCoefficient);
    rain.render (buffer);
    strikes.render (buffer);
    auxPlayer.render (buffer, auxTextures.acquire());
    auxTextures.release();
}

//==============================================================================
// The render path has already turned the block's notes into hits in drum
// mode and chosen the buffer the synth row plays into.
void CorvaneProcessor::runSequencer (int n, bool /*drumMode*/, juce::MidiBuffer& synthMidi, DrumHit* blockHits, int& blockHitCount)
{
    StepSequencer::Block block;
    block.numSamples = n;
    block.sampleRate = sampleRate.load (std::memory_order_relaxed);
    block.on = raw.get (Slot::seqOn) > 0.5f;
    block.bpm = raw.get (Slot::seqBpm);
    block.swing = raw.get (Slot::seqSwing);
    block.root = raw.get (Slot::seqRoot);
    block.readPlayHead (getPlayHead());
    sequencer.runSequencer (block, recorder, synthMidi, blockHits, blockHitCount);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new CorvaneProcessor();
}
