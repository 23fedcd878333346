#include "core/CorvaneProcessor.h"

#include "core/CrashReport.h"
#include "core/ParameterLayout.h"
#include "core/ProcessLog.h"
#include "core/UpdateCheck.h"
#include "editor/CorvaneEditor.h"
#include "engine/SkyPartial.h"
#include "world/AstroState.h"
#include "world/SkyDerivations.h"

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

    mtsClient = MTS_RegisterClient();

    raw.bind (parameters);

    parameters.addParameterListener ("astro_live", this);

    astro.onQuakeEvents = [this] (const AstroEngine::QuakeEvents& events) { handleQuakeEvents (events); };
    astro.onState = [this] (const AstroState& state) { handleSkyState (state); };

    for (auto& length : pattern.pageLength)
        length.store (16);
    for (auto& page : pattern.probability)
        for (auto& row : page)
            for (auto& step : row)
                step.store (100);

    parameters.state.addListener (this);

    // Last, once everything the engine's results reach is in place.
    astro.start();
}

CorvaneProcessor::~CorvaneProcessor()
{
    parameters.removeParameterListener ("astro_live", this);
    parameters.state.removeListener (this);

    // The world-data engine feeds the sound members declared after it, so it
    // stops (thread and callbacks) before any of them is destroyed.
    astro.shutdown();

    if (mtsClient != nullptr)
    {
        MTS_DeregisterClient (mtsClient);
        mtsClient = nullptr;
    }
}

//==============================================================================
const juce::String CorvaneProcessor::getName() const { return "Meridane"; }

void CorvaneProcessor::prepareToPlay (double newSampleRate, int /*samplesPerBlock*/)
{
    sampleRate.store (newSampleRate, std::memory_order_relaxed);
}

void CorvaneProcessor::releaseResources() {}

void CorvaneProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& /*midi*/)
{
    juce::ScopedNoDenormals noDenormals;
    buffer.clear();
}

double CorvaneProcessor::getTailLengthSeconds() const { return 4.0; }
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
// Until the full state (pattern, place, sky and masks) is kept, the blob holds
// the parameter values in the framework's binary XML form.
void CorvaneProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = parameters.copyState();
    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void CorvaneProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (parameters.state.getType()))
        return;

    parameters.replaceState (juce::ValueTree::fromXml (*xml));
    parameters.state.addListener (this);
    undoManager.clearUndoHistory();
}

void CorvaneProcessor::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) {}

void CorvaneProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID == "astro_live")
        astro.liveMode.store (newValue > 0.5f);
}

//==============================================================================
void CorvaneProcessor::setParameterValue (const juce::String& parameterId, float plainValue)
{
    if (auto* parameter = parameters.getParameter (parameterId))
    {
        const auto& range = parameter->getNormalisableRange();
        parameter->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (plainValue)));
    }
}

void CorvaneProcessor::handleSkyState (const AstroState& state)
{
    skyWavetable.build (skyToPartials (state));

    SkyModRecord record;
    computeBodyBrightness (record, state, nullptr);
    skyMod.publish (record);

    skyGeneration.fetch_add (1);

    auto& tree = parameters.state;
    tree.setProperty ("astroSnapshotJson", state.toJson(), nullptr);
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

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new CorvaneProcessor();
}
