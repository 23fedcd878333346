#include "sequencer/LoopRecorder.h"

#include <algorithm>
#include <cmath>
#include <new>

LoopRecorder::LoopRecorder()
{
    writerThread.startThread();
}

LoopRecorder::~LoopRecorder()
{
    takePlayer.setSource (nullptr);
    activeTakeWriter = nullptr;
    takeWriter.reset();
    writerThread.stopThread (5000);
    takeReaderSource.reset();
    takeMidi.reset();
    ownedLayers.clear();
}

//==============================================================================
bool LoopRecorder::postCommand (const RecorderCommand& command)
{
    if (commandQueue.push (command))
        return true;

    statusText = queueFullText;
    return false;
}

void LoopRecorder::performHousekeeping()
{
    // Every layer the audio thread handed back; a pointer that is no longer
    // owned (handed back twice) finds nothing to free.
    LoopLayer* retired = nullptr;
    for (int i = 0; i < ringSize && retireQueue.pop (retired); ++i)
        discardLayer (retired);

    // A take the audio thread stopped is finished here once takes are
    // written; until then nothing is open to close.
}

int64_t LoopRecorder::ownedLoopBytes() const noexcept
{
    int64_t bytes = 0;
    for (const auto& layer : ownedLayers)
        bytes += (int64_t) layer->audio.getNumSamples() * bytesPerLoopSample;
    return bytes;
}

bool LoopRecorder::loopMemoryAllows (int64_t numSamples) const noexcept
{
    if (numSamples < 0 || numSamples > loopMemoryBudget / bytesPerLoopSample)
        return false;
    return numSamples * bytesPerLoopSample + ownedLoopBytes() <= loopMemoryBudget;
}

LoopLayer* LoopRecorder::createOwnedLayer (int64_t numSamples, const juce::String& memoryFullText, const juce::String& noMemoryText)
{
    if (! loopMemoryAllows (numSamples))
    {
        statusText = memoryFullText;
        return nullptr;
    }

    try
    {
        auto layer = makeLoopLayer();
        layer->sampleRate = sampleRate.load();
        layer->audio.setSize (2, (int) numSamples);
        layer->audio.clear();
        ownedLayers.push_back (std::move (layer));
        return ownedLayers.back().get();
    }
    catch (const std::bad_alloc&)
    {
        statusText = noMemoryText;
        return nullptr;
    }
}

LoopLayer* LoopRecorder::adoptLayer (std::unique_ptr<LoopLayer> layer, const juce::String& memoryFullText)
{
    if (layer == nullptr)
        return nullptr;

    if (! loopMemoryAllows (layer->audio.getNumSamples()))
    {
        statusText = memoryFullText;
        return nullptr;
    }

    try
    {
        ownedLayers.push_back (std::move (layer));
        return ownedLayers.back().get();
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

void LoopRecorder::discardLayer (LoopLayer* layer)
{
    const auto found = std::find_if (ownedLayers.begin(), ownedLayers.end(),
                                     [layer] (const std::unique_ptr<LoopLayer>& owned) { return owned.get() == layer; });
    if (found != ownedLayers.end())
        ownedLayers.erase (found);
}

//==============================================================================
void LoopRecorder::processCommands (double beatPosition) noexcept
{
    RecorderCommand command;
    while (commandQueue.pop (command))
        carryOut (command, beatPosition);
}

// Stand-in until capture and playback are built: a command is taken off the
// ring and has no effect, and the layer it carries stays owned.
void LoopRecorder::carryOut (const RecorderCommand&, double) noexcept {}

void LoopRecorder::clearHeldNotes() noexcept
{
    for (auto& channel : heldNotes)
        std::fill (std::begin (channel), std::end (channel), 0.0f);
}

void LoopRecorder::cancelCapture() noexcept
{
    if (captureLayer != nullptr)
    {
        freezeDrums.store (savedFreezeDrums);
        freezeSynth.store (savedFreezeSynth);
        freezeWorld.store (savedFreezeWorld);
    }
    if (captureLayer != nullptr && captureLayer == tailFold.layer)
        resetTailFold();

    freeCaptureArmed.store (false);
    finishRequested = false;
    retireLayer (captureLayer);
    captureLayer = nullptr;
    publishedCapture.store (nullptr);
    captureSlot.store (-1);
    captureProgress.store (0.0f);
}

void LoopRecorder::retireLayer (LoopLayer* layer) noexcept
{
    if (layer == nullptr)
        return;

    if (layer == tailFold.layer)
        resetTailFold();

    // A full ring: the layer stays owned (and counted) until the recorder
    // goes, which is better than freeing what may still be reachable.
    retireQueue.push (layer);
}

void LoopRecorder::prepare (double newSampleRate, int blockSize)
{
    const double previousRate = sampleRate.load();
    if (previousRate > 0.0)
        transportPosition = (int64_t) std::llround ((double) transportPosition * newSampleRate / previousRate);

    cancelCapture();
    resetTailFold();

    if (activeTakeWriter != nullptr)
    {
        if (takeMidi != nullptr)
            takeMidi->closeHangingNotes (takeSamples.load());
        activeTakeWriter = nullptr;
        takeState.store (takeStopped);
    }

    sampleRate.store (newSampleRate);
    takePlayer.prepareToPlay (blockSize, newSampleRate);
}
