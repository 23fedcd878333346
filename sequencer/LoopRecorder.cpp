#include "sequencer/LoopRecorder.h"

#include "sequencer/FreeLoopFit.h"
#include "sequencer/FullScaleReaderSource.h"
#include "sequencer/LoopAudioFile.h"
#include "sequencer/LoopLayerEdit.h"
#include "sequencer/RecorderCommandDrain.h"
#include "sequencer/StagedFile.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

LoopRecorder::LoopRecorder()
{
    writerThread.startThread();
}

LoopRecorder::~LoopRecorder()
{
    takePlayer.setSource (nullptr, 0, nullptr, 0.0);

    // A take still running when the instrument goes is kept: its file is
    // closed and put in place with its MIDI, as a stop would.
    activeTakeWriter = nullptr;
    if (takeWriter != nullptr)
    {
        if (takeMidi != nullptr)
            takeNotes.closeHangingNotes (*takeMidi, takeSamples.load());
        takeState.store (takeStopped);
        finishTake();
    }
    takeWriter.reset();
    writerThread.stopThread (5000);
    takeReaderSource.reset();
    takeMidi.reset();
    ownedLayers.clear();
}

//==============================================================================
bool LoopRecorder::postCommand (const RecorderCommand& command)
{
    if (auto* layer = command.layer; layer != nullptr && ! layer->order.isBuilt())
        layer->order.build (layer->midi, layer->timing(), layer->usedLength());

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

    // Peaks the audio thread could not rebuild for a layer it has finished
    // writing: a layer is only freed here, so a published one stays alive
    // while they are computed.
    for (auto& slot : slots)
        if (auto* layer = slot.published.load(); layer != nullptr && layer->peaksStale.exchange (false))
            layer->computePeakOverview();

    switch (refusedFreeLoop.exchange (freeLoopKept))
    {
        case freeLoopNoTempo:   statusText = freeLoopNoTempoText; break;
        case freeLoopUnderABar: statusText = freeLoopUnderABarText; break;
        default: break;
    }

    if (takeState.load() == takeStopped)
        finishTake();
}

void LoopRecorder::finishTake()
{
    // The audio thread has let go of the writer. The keeper goes first (it
    // uses the writer); destroying the writer then writes what is left in
    // its queue and closes the file.
    takeKeeper.reset();
    takeWriter.reset();

    // The audio is complete only when the file holds every sample the queue
    // took and it is in place; the status says what happened otherwise.
    TakeWavFile::Finished finished;
    finished.written = WriteOutcome::failure (noRecordingText);
    juce::File midiWhileRecording;
    if (takeWav != nullptr)
    {
        midiWhileRecording = takeWav->getMidiWhileRecording();
        finished = takeWav->finish();
        takeWav.reset();
    }
    const bool complete = finished.written && finished.inPlace && finished.frames == takeWrittenSamples.load();
    const auto& audioFile = finished.audio;
    if (audioFile != juce::File())
        lastTakeFile = audioFile;

    // The take's MIDI beside it; when that cannot be written, what was kept
    // while it recorded takes its place.
    const auto midiFile = audioFile.withFileExtension (".mid");
    const auto midiWritten = takeMidi == nullptr || audioFile == juce::File()
                           ? WriteOutcome::failure (WriteOutcome::nothingText)
                           : takeMidi->writeMidiFile (midiFile, takeSampleRate, takeBpm);
    if (midiWhileRecording != juce::File() && midiWhileRecording != midiFile)
    {
        if (! midiWritten && audioFile != juce::File() && midiWhileRecording.existsAsFile() && ! midiFile.exists())
            midiWhileRecording.moveFileTo (midiFile);
        midiWhileRecording.deleteFile();
    }
    takeState.store (takeIdle);

    if (audioFile == juce::File() && finished.written && finished.frames == 0)
        statusText = emptyTakeText;
    else if (audioFile == juce::File())
        statusText = juce::String (noRecordingWrittenText) + ": " + finished.written.problem + ".";
    else if (! finished.written && finished.inPlace)
        statusText = juce::String (recordingCutShortText) + ": " + finished.written.problem + ". " + audioFile.getFileName()
                   + " keeps its first " + juce::String ((double) finished.frames / std::max (takeSampleRate, 1.0), 1) + " s.";
    else if (! complete && finished.inPlace)
        statusText = incompleteRecordingText;
    else if (! complete)
        statusText = "Could not save the recording under its name; it is kept as " + audioFile.getFileName() + ".";
    else if (! midiWritten)
        statusText = juce::String (midiNotWrittenText).dropLastCharacters (1) + ": " + midiWritten.problem + ".";
    else if (takeMidi->overflow.load())
        statusText = midiLimitText;
    else if (takeDroppedAudio.load())
        statusText = droppedAudioText;
    else
        statusText = "Saved " + audioFile.getFileName();
}

bool LoopRecorder::holdsUnsavedLoops() const noexcept
{
    bool anyLayer = false;
    for (const auto& slot : slots)
        anyLayer = anyLayer || slot.published.load() != nullptr;
    // A session being loaded counts as held from the start: the loops it
    // replaces were given up when it was chosen.
    return anyLayer && changeCount.load() > sessionChangeCount;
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

namespace
{
// A 24-bit WAV writer without metadata on the stream, which it then owns.
// Null, with the stream deleted, when the format refuses the settings.
std::unique_ptr<juce::AudioFormatWriter> makeWavWriter (std::unique_ptr<juce::OutputStream> stream, double rate, int numChannels)
{
    if (stream == nullptr || ! (rate > 0.0 && std::isfinite (rate)) || numChannels < 1)
        return {};

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, (unsigned int) numChannels, 24, {}, 0));
    if (writer != nullptr)
        stream.release();
    return writer;
}
} // namespace

WriteOutcome LoopRecorder::writeLayerToWav (const juce::File& file, const LoopLayer& layer)
{
    StagedFile staged (file, StagedFile::Naming::hidden);
    const int numSamples = (int) std::clamp<int64_t> (layer.usedLength(), 0, layer.audio.getNumSamples());
    const int sourceChannels = layer.audio.getNumChannels();

    if (auto stream = staged.openStream())
    {
        auto writer = makeWavWriter (std::move (stream), layer.sampleRate, 2);
        if (writer == nullptr)
            return WriteOutcome::failure (noWavRateText);

        // Both channels from the layer's own, the first twice when it has
        // one; a layer without audio gives an empty file. Whether it all
        // reached the disk the stream tells once the writer is gone.
        if (numSamples > 0 && sourceChannels > 0)
        {
            const float* channels[2] { layer.audio.getReadPointer (0), layer.audio.getReadPointer (std::min (1, sourceChannels - 1)) };
            writer->writeFromFloatArrays (channels, 2, numSamples);
        }
    }
    return staged.commit();
}

//==============================================================================
namespace
{
constexpr int64_t waitingForFirstNote = std::numeric_limits<int64_t>::max();

bool validSlot (int slot) noexcept { return slot >= 0 && slot < LoopRecorder::numSlots; }

bool waitsForFirstNoteOrSound (const LoopLayer& layer) noexcept { return layer.freeLength || layer.startOnFirstNote; }

// The samples of a layer that can be read: its used length, never past its
// buffer.
int64_t playableLength (const LoopLayer& layer) noexcept
{
    return std::min<int64_t> (layer.usedLength(), layer.audio.getNumSamples());
}

bool isNoteOnWithVelocity (const uint8_t* data, int size) noexcept
{
    return size >= 3 && (data[0] & 0xF0) == 0x90 && data[2] > 0;
}
} // namespace

void LoopRecorder::processCommands (double beatPosition) noexcept
{
    RecorderCommandDrain (*this).drain (beatPosition);

    int32_t beatsLeft = 0;
    if (captureLayer != nullptr && captureStart != waitingForFirstNote)
    {
        const double fs = sampleRate.load();
        const double samplesLeft = (double) std::max<int64_t> (captureStart - transportPosition, 0);
        beatsLeft = (int32_t) std::ceil (usableTempo (sessionBpm.load()) * samplesLeft / (fs * 60.0));
    }
    countInBeats.store (beatsLeft);
}

// The slot's new current layer; the old one becomes the undo layer (keepUndo)
// or is dropped, and the old undo layer is handed back either way.
void LoopRecorder::putIntoSlot (LayerSlot& slot, LoopLayer* layer, bool keepUndo) noexcept
{
    if (slot.undo != layer)
        retireLayer (slot.undo);
    slot.undo = keepUndo && slot.current != layer ? slot.current : nullptr;
    slot.current = layer;
    slot.published.store (layer);
}

void LoopRecorder::armCaptureOf (LoopLayer* layer, int slotIndex, double beatPosition) noexcept
{
    // A tail still being captured is folded now: the new capture may need
    // the recording bus for another source.
    if (tailFold.capturing())
        beginTailFold (true);

    const bool wasRunning = tempoSet.load() && transportRunning.load();

    if (captureLayer != layer)
        retireLayer (captureLayer);
    ++armCount;
    savedFreezeDrums = freezeDrums.load();
    savedFreezeSynth = freezeSynth.load();
    savedFreezeWorld = freezeWorld.load();

    captureLayer = layer;
    captureSlotAudio = slotIndex;
    capturedCount = 0;
    captureNotes.follow (layer->midi);
    if (layer->midi.size() == 0)
        layer->order.beginCapture();
    captureSlot.store (slotIndex);
    captureHeldNotesWritten = false;
    finishRequested = false;

    const double fs = sampleRate.load();

    // The first loop takes the tempo it was armed with, and the transport
    // stands at the sequencer's beat.
    if (! tempoSet.load())
    {
        const double bpm = usableTempo (layer->bpm);
        const double beat = std::isfinite (beatPosition) ? std::max (beatPosition, 0.0) : 0.0;
        sessionBpm.store (bpm);
        transportPosition = (int64_t) std::llround (fs * beat * 60.0 / bpm);
        tempoSet.store (true);
    }

    // The bar line the transport stands on, else the next; a wait for the
    // next bar from a standing transport gives a full bar of count-in.
    const double bar = fs * 240.0 / usableTempo (sessionBpm.load());
    const auto barLineFrom = [bar] (double position)
    {
        return (int64_t) std::llround (std::ceil (position / bar - 1.0e-9) * bar);
    };
    captureStart = barLineFrom ((double) transportPosition);
    if (waitsForFirstNoteOrSound (*layer))
        captureStart = waitingForFirstNote;
    else if (layer->waitNextBar)
        captureStart = barLineFrom ((double) transportPosition + (wasRunning ? 1.0 : bar));

    if (captureStart != waitingForFirstNote)
        layer->origin = (double) captureStart * layer->sampleRate / fs;

    publishedCapture.store (layer);
    transportRunning.store (true);

    // What is being recorded sounds while it is recorded.
    const int source = layer->source;
    if (source == 2)
        freezeWorld.store (false);
    if (source == 0 || source == 2 || source == 3)
        freezeDrums.store (false);
    if (source == 1 || source == 2 || source == 3)
        freezeSynth.store (false);
}

void LoopRecorder::clearAllLayers() noexcept
{
    cancelCapture();
    resetTailFold();
    for (auto& slot : slots)
    {
        retireLayer (slot.current);
        if (slot.undo != slot.current)
            retireLayer (slot.undo);
        slot.current = slot.undo = nullptr;
        slot.published.store (nullptr);
        slot.muted.store (false);
        slot.muteFade = 1.0f;
        slot.gain.store (0.8f);
        slot.midiMode.store (false);
    }
    transportPosition = 0;
    tempoSet.store (false);
    transportRunning.store (false);
    freezeDrums.store (false);
    freezeSynth.store (false);
    freezeWorld.store (false);
    changeCount.fetch_add (1);
}

bool LoopRecorder::captureArmedInto (int slot) const noexcept
{
    return captureLayer != nullptr && captureSlotAudio == slot;
}

bool LoopRecorder::otherSlotsHoldLayers (int slot) const noexcept
{
    for (int i = 0; i < numSlots; ++i)
        if (i != slot && slots[i].current != nullptr)
            return true;
    return false;
}

//==============================================================================
void LoopRecorder::captureMidi (const juce::MidiBuffer& midi, int synthFlag, int numSamples) noexcept
{
    const int64_t p = transportPosition;
    const double fs = sampleRate.load();
    const bool synth = synthFlag == 1;
    const auto notDrum = (uint8_t) (synth ? 1 : 0);
    LoopLayer* layer = captureLayer;
    const bool takesThis = layer != nullptr && transportRunning.load()
                        && (layer->source == synthFlag || layer->source == 2 || layer->source == 3);
    MidiEventStore* take = activeTakeWriter != nullptr ? takeMidi.get() : nullptr;
    const int64_t takeAt = takeSamples.load();
    const auto drumNoteLength = (int64_t) (fs * 0.08);

    if (synth && take != nullptr && ! takeHeldNotesWritten)
    {
        captureHeldNotesIntoTake (takeAt);
        takeHeldNotesWritten = true;
    }

    for (const auto event : midi)
    {
        const int g = event.samplePosition;
        const int size = event.numBytes;
        const uint8_t* data = event.data;
        const int64_t at = p + g;
        const bool noteOn = isNoteOnWithVelocity (data, size);

        // The next phrase ends the tail of the last loop.
        if (noteOn && tailFold.endsWith (synthFlag))
            tailFold.endPosition = std::min (tailFold.endPosition, at);

        if (takesThis)
        {
            // Only the first note starts a capture that waits for one: a
            // later note of the same block must not move the start past it.
            if (noteOn && waitsForFirstNoteOrSound (*layer) && captureStart == waitingForFirstNote)
            {
                captureStart = at;
                layer->origin = (double) at * layer->sampleRate / fs;
            }

            if (synth && ! captureHeldNotesWritten && captureStart <= at && captureStart < p + numSamples)
            {
                captureHeldNotesIntoCapture();
                captureHeldNotesWritten = true;
            }

            const int64_t n = layer->usedLength();
            if (captureStart <= at && at - captureStart < n)
            {
                const int64_t position = at - captureStart;
                addToCapture (synth ? LayerEventOrder::synthEvents : LayerEventOrder::drumEvents, position, data, size, notDrum);
                if (! synth && noteOn)
                {
                    const uint8_t off[3] { 0x89, data[1], 0 };
                    addToCapture (LayerEventOrder::drumNoteOffs, std::min (position + drumNoteLength, n - 1), off, 3, 0);
                }
            }
        }

        if (take != nullptr)
        {
            takeNotes.add (*take, takeAt + g, data, size, notDrum);
            if (! synth && noteOn)
            {
                const uint8_t off[3] { 0x89, data[1], 0 };
                takeNotes.add (*take, takeAt + g + drumNoteLength, off, 3, 0);
            }
        }

        if (synth)
            heldNotes.track (data, size);
    }

    // A capture that started before or within this block without a synth
    // event after its start still gets the notes held at its start.
    if (synth && takesThis && ! captureHeldNotesWritten && captureStart <= p + numSamples - 1)
    {
        captureHeldNotesIntoCapture();
        captureHeldNotesWritten = true;
    }
}

// Every event of the capture goes into the layer's store, its order and the
// ledger of its notes.
void LoopRecorder::addToCapture (LayerEventOrder::Stream stream, int64_t position, const uint8_t* bytes, int numBytes, uint8_t notDrum) noexcept
{
    auto& layer = *captureLayer;
    if (captureNotes.add (layer.midi, position, bytes, numBytes, notDrum))
        layer.order.append (stream, layer.midi, layer.midi.size() - 1);
}

void LoopRecorder::captureHeldNotesIntoCapture() noexcept
{
    heldNotes.writeNoteOns ([this] (const uint8_t* bytes, int numBytes)
                            { addToCapture (LayerEventOrder::synthEvents, 0, bytes, numBytes, 1); });
}

void LoopRecorder::captureHeldNotesIntoTake (int64_t position) noexcept
{
    heldNotes.writeNoteOns ([this, position] (const uint8_t* bytes, int numBytes)
                            { takeNotes.add (*takeMidi, position, bytes, numBytes, 1); });
}

// The notes the capture leaves on end on its last sample, and what lies past
// its used length (a free loop's last block) is left out of its order.
void LoopRecorder::closeCaptureNotes (LoopLayer& layer, int64_t end) noexcept
{
    const int before = layer.midi.size();
    captureNotes.closeHangingNotes (layer.midi, end);
    for (int i = before; i < layer.midi.size(); ++i)
        layer.order.append (LayerEventOrder::closingEvents, layer.midi, i);
    layer.order.endCapture (layer.midi, layer.usedLength());
}

void LoopRecorder::captureHeldNotes (MidiEventStore& store, int64_t position) noexcept
{
    heldNotes.writeNoteOns ([&store, position] (const uint8_t* bytes, int numBytes) { store.add (position, bytes, numBytes, 1); });
}

//==============================================================================
void LoopRecorder::processAudio (juce::AudioBuffer<float>& mainOut, juce::AudioBuffer<float>& recordBus) noexcept
{
    if (! transportRunning.load())
        return;

    blockRate = sampleRate.load();
    blockBpm = usableTempo (sessionBpm.load());
    slotMixer.beginBlock (blockRate);
    transportBeats.store ((double) transportPosition / blockRate * blockBpm / 60.0);

    const int numSamples = mainOut.getNumSamples();
    if (waitingFolds.foldBlock (tailFold, numSamples))
        resetTailFold();

    const int numChannels = mainOut.getNumChannels();
    float* const* out = numChannels > 0 ? mainOut.getArrayOfWritePointers() : nullptr;

    // The two channels of a signal, the first twice when it is mono; null
    // when it has none.
    const auto channelsOf = [] (const juce::AudioBuffer<float>& b, int which) -> const float*
    {
        if (b.getNumChannels() == 0)
            return nullptr;
        return b.getReadPointer (std::min (which, b.getNumChannels() - 1));
    };
    const float* bus[2] { channelsOf (recordBus, 0), channelsOf (recordBus, 1) };
    const float* mix[2] { channelsOf (mainOut, 0), channelsOf (mainOut, 1) };
    const int busLength = recordBus.getNumSamples();

    for (int k = 0; k < numSamples; ++k)
    {
        if (tailFold.capturing())
        {
            const bool fromMix = tailFold.source == 2;
            const float* const* source = fromMix ? mix : bus;
            if (fromMix || k < busLength)
                tailFold.capture (transportPosition, source[0] != nullptr ? source[0][k] : 0.0f,
                                  source[1] != nullptr ? source[1][k] : 0.0f, blockRate);
        }

        if (LoopLayer* layer = captureLayer; layer != nullptr)
        {
            const bool fromMix = layer->source == 2;
            const float* const* source = fromMix ? mix : bus;
            const bool readable = source[0] != nullptr && (fromMix || k < busLength);
            captureSample (*layer, readable ? source[0][k] : 0.0f, readable ? source[1][k] : 0.0f);
        }

        if (out != nullptr)
            slotMixer.addSample (slots, numSlots, silentSlots(), (double) transportPosition / blockRate * blockBpm / 60.0,
                                 tailFold, waitingFolds, out, numChannels, k);

        ++transportPosition;
        completedSlot = -1;
    }
}

// One sample of the capture at the transport: a capture that waits for its
// first note also starts on the first sound; once started, the sample is
// stored and its peak bin kept, and the capture completes when full or when
// a free loop was asked to end.
void LoopRecorder::captureSample (LoopLayer& layer, float left, float right) noexcept
{
    const float loudest = std::max (std::abs (left), std::abs (right));
    if (waitsForFirstNoteOrSound (layer) && transportPosition < captureStart && loudest > 0.01f)
    {
        captureStart = transportPosition;
        layer.origin = (double) transportPosition * layer.sampleRate / blockRate;
    }

    if (transportPosition < captureStart)
        return;

    const int capacity = layer.audio.getNumSamples();
    if (capturedCount < capacity)
    {
        layer.audio.getWritePointer (0)[capturedCount] = left;
        if (layer.audio.getNumChannels() > 1)
            layer.audio.getWritePointer (1)[capturedCount] = right;
    }

    const int64_t n = std::max<int64_t> (layer.usedLength(), 1);
    const auto bin = (int) std::min<int64_t> ((int64_t) capturedCount * LoopLayer::numPeaks / n, LoopLayer::numPeaks - 1);
    auto& peak = layer.peaks[bin];
    if (loudest > peak.load (std::memory_order_relaxed))
        peak.store (loudest, std::memory_order_relaxed);
    ++capturedCount;

    if (capturedCount >= capacity || (layer.freeLength && finishRequested && capturedCount > 0))
        completeCapture();
    else
        captureProgress.store ((float) capturedCount / (float) std::max (capacity, 1), std::memory_order_relaxed);
}

// The length and tempo of a free loop that just ended; false, with the
// reason for the message thread, when it cannot be played in time.
bool LoopRecorder::fitFreeLoop (LoopLayer& layer, double fs) noexcept
{
    const bool alone = ! otherSlotsHoldLayers (captureSlotAudio);
    const auto fit = alone ? FreeLoopFit::alone (capturedCount, fs)
                           : FreeLoopFit::amongOthers (capturedCount, layer.audio.getNumSamples(), captureStart, sessionBpm.load(), fs, layer.sampleRate);
    if (fit.outcome != FreeLoopFit::kept)
    {
        refusedFreeLoop.store (fit.outcome);
        return false;
    }

    fit.applyTo (layer);
    if (alone)
    {
        sessionBpm.store (fit.bpm);
        tempoSet.store (true);

        // The sample loop advances the transport past this sample, which is
        // where the loop's first sample plays again.
        transportPosition = captureStart + capturedCount - 1;
    }
    return true;
}

void LoopRecorder::completeCapture() noexcept
{
    LoopLayer& layer = *captureLayer;
    const double fs = blockRate;

    if (layer.freeLength)
    {
        finishRequested = false;
        if (! fitFreeLoop (layer, fs))
        {
            cancelCapture();
            return;
        }
        blockBpm = usableTempo (sessionBpm.load());
    }

    const int source = layer.source;
    layer.hasTail = source == 1 || source == 3;

    // Edge fades over the captured audio that plays (a free loop fitted to
    // fewer bars than it captured ends at its used length).
    const int end = (int) std::min<int64_t> (capturedCount, playableLength (layer));
    const int m = std::min (end / 8, 128);
    if (m >= 1 && layer.audio.getNumChannels() > 0)
        for (int ch = 0; ch < layer.audio.getNumChannels(); ++ch)
        {
            auto* a = layer.audio.getWritePointer (ch);
            for (int i = 0; i < m; ++i)
                a[i] *= (float) i / (float) m;
            if (! layer.hasTail)
                for (int i = 0; i < m; ++i)
                    a[end - m + i] *= 1.0f - (float) i / (float) m;
        }

    const bool tailFollows = layer.hasTail && layer.tail.getNumSamples() > 0;
    if (tailFollows)
    {
        // One tail is captured at a time: an earlier one gives way and goes
        // on folding over the next blocks, its loop sounding whole meanwhile.
        if (tailFold.layer != nullptr)
        {
            if (tailFold.capturing())
                beginTailFold (true);
            waitingFolds.keepFolding (tailFold);
        }
        tailFold = TailFoldState::after (layer, capturedCount, fs);
    }

    closeCaptureNotes (layer, end);

    // A free loop's peaks were binned against its capacity; with no tail to
    // fold (whose end marks them too) they are stale now.
    if (layer.freeLength && ! tailFollows)
        layer.peaksStale.store (true);

    auto& slot = slots[captureSlotAudio];
    putIntoSlot (slot, &layer, true);
    slot.muted.store (false);
    slot.muteFade = 1.0f;
    slot.midiMode.store (false);

    // The live parts the loop now holds fall silent, so they are not heard
    // twice.
    if (source == 0 || source == 2 || source == 3)
        freezeDrums.store (true);
    if (source == 1 || source == 2 || source == 3)
        freezeSynth.store (true);
    if (source == 2)
        freezeWorld.store (true);

    captureLayer = nullptr;
    publishedCapture.store (nullptr);
    captureSlot.store (-1);
    captureProgress.store (1.0f);
    changeCount.fetch_add (1);
    freeCaptureArmed.store (false);
    completedSlot = captureSlotAudio;
}

void LoopRecorder::beginTailFold (bool capped) noexcept
{
    tailFold.beginFold (capped, sampleRate.load());
}

void LoopRecorder::foldTail (int64_t maxSamples) noexcept
{
    if (TailFolder::fold (tailFold, maxSamples))
        resetTailFold();
}

void LoopRecorder::resetTailFold() noexcept
{
    if (tailFold.layer != nullptr)
        tailFold.layer->peaksStale.store (true);
    tailFold = TailFoldState {};
}

// The slots that do not play their audio at this sample: the one a capture
// just completed into (its loop starts with the next sample), and the one a
// capture records into once it has started (or while it waits for its first
// note).
unsigned LoopRecorder::silentSlots() const noexcept
{
    unsigned silent = completedSlot >= 0 ? 1u << completedSlot : 0u;
    if (captureLayer != nullptr && (transportPosition >= captureStart || waitsForFirstNoteOrSound (*captureLayer)))
        silent |= 1u << captureSlotAudio;
    return silent;
}

//==============================================================================
void LoopRecorder::replayLayerMidi (int slotIndex, juce::MidiBuffer& out, int numSamples, bool evenWhenNotMidi, bool chase) noexcept
{
    out.clear();
    if (! validSlot (slotIndex) || numSamples <= 0 || ! transportRunning.load())
        return;

    const auto& slot = slots[slotIndex];
    const LoopLayer* layer = slot.current;
    if (layer == nullptr || slot.muted.load() || captureArmedInto (slotIndex) || (! evenWhenNotMidi && ! slot.midiMode.load()))
        return;

    ReplayBlock block;
    block.transportPosition = transportPosition;
    block.sampleRate = sampleRate.load();
    block.bpm = usableTempo (sessionBpm.load());
    block.numSamples = numSamples;
    TimeOrderedMidiWriter writer (out, LayerReplayCursor::bufferBytes);
    replayCursors[slotIndex].replay (*layer, block, chase, writer);
}

void LoopRecorder::copyLayerMidiToTake (const juce::MidiBuffer& buffer, int slot) noexcept
{
    MidiEventStore* take = activeTakeWriter != nullptr ? takeMidi.get() : nullptr;
    if (take == nullptr || ! validSlot (slot))
        return;

    const int64_t at = takeSamples.load();
    for (const auto event : buffer)
    {
        if (event.numBytes < 1 || event.numBytes > 3)
            continue;
        uint8_t bytes[3] { event.data[0], event.numBytes > 1 ? event.data[1] : (uint8_t) 0, event.numBytes > 2 ? event.data[2] : (uint8_t) 0 };
        const bool channelMessage = bytes[0] >= 0x80 && bytes[0] < 0xF0;
        const bool drum = channelMessage && (bytes[0] & 0x0F) == 9;
        if (channelMessage && ! drum)
            bytes[0] = (uint8_t) ((bytes[0] & 0xF0) | (slot + 1));
        takeNotes.add (*take, at + event.samplePosition, bytes, event.numBytes, drum ? 0 : 1);
    }
}

void LoopRecorder::clearHeldNotes() noexcept
{
    heldNotes.clear();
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
    waitingFolds.drop (layer);

    // A full ring: the layer stays owned (and counted) until the recorder
    // goes, which is better than freeing what may still be reachable.
    retireQueue.push (layer);
}

void LoopRecorder::prepare (double newSampleRate, int blockSize)
{
    // What was posted for the blocks at the rate that ends here: a capture
    // armed or a take started for them is ended below like a running one,
    // rather than carried on at a rate its layer or its file was not made for.
    processCommands (0.0);

    const double previousRate = sampleRate.load();
    if (previousRate > 0.0)
        transportPosition = (int64_t) std::llround ((double) transportPosition * newSampleRate / previousRate);

    dropCaptureAndTake();

    sampleRate.store (newSampleRate);
    takePlayer.prepareToPlay (blockSize, newSampleRate);
    audioRunning.store (true);
}

// The capture and the tail dropped (folds that had to give way to a newer
// tail are finished), and a running take stopped where it stands, its
// hanging notes ended there.
void LoopRecorder::dropCaptureAndTake() noexcept
{
    cancelCapture();
    resetTailFold();
    waitingFolds.finishAll();
    for (auto& cursor : replayCursors)
        cursor.forget();

    if (activeTakeWriter != nullptr)
    {
        if (takeMidi != nullptr)
            takeNotes.closeHangingNotes (*takeMidi, takeSamples.load());
        activeTakeWriter = nullptr;
        takeState.store (takeStopped);
    }
}

void LoopRecorder::release() noexcept
{
    audioRunning.store (false);

    // What was posted for the next block; a take started just now is
    // attached here, so that it is stopped below like any other.
    processCommands (0.0);
    dropCaptureAndTake();

    transportRunning.store (false);
    takePlayer.release();
}

//==============================================================================
bool LoopRecorder::readyForLoopOperation()
{
    performHousekeeping();
    if (captureSlot.load() >= 0)
    {
        statusText = captureBusyText;
        return false;
    }
    return true;
}

bool LoopRecorder::refusedWithoutAudio()
{
    if (audioRunning.load())
        return false;
    statusText = noAudioText;
    return true;
}

bool LoopRecorder::postLayer (RecorderCommandType type, int slot, LoopLayer* layer)
{
    RecorderCommand command;
    command.type = type;
    command.slot = slot;
    command.layer = layer;
    if (postCommand (command))
        return true;

    discardLayer (layer);
    return false;
}

bool LoopRecorder::armLayer (LoopLayer* layer, int slot, bool freeLoop)
{
    // A synth loop's tail may be half as long as the loop can be.
    try
    {
        layer->prepareTailBuffer (layer->audio.getNumSamples() / 2);
    }
    catch (const std::bad_alloc&)
    {
        discardLayer (layer);
        statusText = freeLoop ? noFreeLoopMemoryText : noLoopMemoryText;
        return false;
    }

    // Set before the post, so that a second arm is refused at once; the
    // audio thread resets it.
    captureSlot.store (slot);
    captureProgress.store (0.0f);

    if (! postLayer (cmdArmCapture, slot, layer))
    {
        captureSlot.store (-1);
        publishedCapture.store (nullptr);
        return false;
    }

    if (freeLoop)
        freeCaptureArmed.store (true);
    statusText = freeLoop ? freeLoopArmedText : captureArmedText;
    return true;
}

bool LoopRecorder::armCapture (int slot, int source, int bars, double bpm, int sequenceSlot, int sequenceSteps,
                               bool waitNextBar, bool startOnFirstNote)
{
    if (! readyForLoopOperation() || refusedWithoutAudio() || ! validSlot (slot) || source < 0 || source > 3)
        return false;

    const double tempo = tempoSet.load() ? usableTempo (sessionBpm.load()) : usableTempo (bpm);
    const int steps = std::clamp (sequenceSteps, 0, 32);
    const int barCount = std::clamp (bars, 1, 8);
    const double beats = steps > 0 ? steps * 0.25 : barCount * 4.0;
    const double rate = sampleRate.load();
    const auto length = (int64_t) std::llround (rate * 60.0 / tempo * beats);

    auto* layer = createOwnedLayer (length, loopMemoryFullText, noLoopMemoryText);
    if (layer == nullptr)
        return false;

    layer->bpm = tempo;
    layer->bars = barCount;
    layer->source = source;
    layer->sequenceSlot = sequenceSlot;
    layer->sequenceSteps = steps;
    layer->waitNextBar = waitNextBar;
    layer->startOnFirstNote = startOnFirstNote;
    layer->frames = (int32_t) length;
    return armLayer (layer, slot, false);
}

bool LoopRecorder::armFreeLoop (int slot, int source, double seconds)
{
    if (! readyForLoopOperation() || refusedWithoutAudio() || ! validSlot (slot) || source < 0 || source > 3)
        return false;

    const double rate = sampleRate.load();
    const double limited = std::isfinite (seconds) ? std::clamp (seconds, 2.0, 120.0) : 120.0;
    const auto capacity = (int64_t) std::llround (limited * rate);

    auto* layer = createOwnedLayer (capacity, freeLoopMemoryFullText, noFreeLoopMemoryText);
    if (layer == nullptr)
        return false;

    layer->source = source;
    layer->freeLength = true;
    layer->frames = 0;
    return armLayer (layer, slot, true);
}

bool LoopRecorder::trimLoop (int slot, double a, double b)
{
    performHousekeeping();
    if (! validSlot (slot) || captureSlot.load() >= 0 || ! std::isfinite (a) || ! std::isfinite (b))
        return false;
    const auto* source = slots[slot].published.load();
    if (source == nullptr)
        return false;

    const auto span = LoopLayerEdit::trimSpan (*source, a, b);
    if (! span.changes)
        return false;

    auto* trimmed = createOwnedLayer (span.length, freeLoopMemoryFullText, noResizeMemoryText);
    if (trimmed == nullptr)
        return false;
    LoopLayerEdit::fillTrimmed (*source, span, *trimmed);

    const double seconds = (double) span.length / std::max (source->sampleRate, 1.0);
    if (! postLayer (cmdTrimLayer, slot, trimmed))
        return false;
    statusText = "Loop is now " + juce::String (seconds, 2) + "s. UNDO restores it.";
    return true;
}

bool LoopRecorder::editMidiNote (int slot, int noteOn, int noteOff, int pitch, int64_t shift)
{
    performHousekeeping();
    if (! validSlot (slot) || captureSlot.load() >= 0)
        return false;
    const auto* source = slots[slot].published.load();
    if (source == nullptr)
        return false;
    const int count = source->midi.size();
    if (noteOn < 0 || noteOn >= count)
        return false;

    auto* edited = createOwnedLayer (source->audio.getNumSamples(), freeLoopMemoryFullText, noLoopMemoryText);
    if (edited == nullptr)
        return false;
    LoopLayerEdit::fillNoteEdited (*source, noteOn, noteOff, pitch, shift, *edited);

    if (! postLayer (cmdEditLayer, slot, edited))
        return false;
    statusText = noteEditedText;
    return true;
}

bool LoopRecorder::replaceLayer (int slot, std::unique_ptr<LoopLayer> layer)
{
    if (layer == nullptr || ! readyForLoopOperation() || ! validSlot (slot))
        return false;

    auto* adopted = adoptLayer (std::move (layer), freeLoopMemoryFullText);
    return adopted != nullptr && postLayer (cmdReplaceLayer, slot, adopted);
}

bool LoopRecorder::handOverLayer (int slot, std::unique_ptr<LoopLayer> layer)
{
    if (layer == nullptr || ! validSlot (slot))
        return false;

    try
    {
        ownedLayers.push_back (std::move (layer));
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    return postLayer (cmdReplaceLayer, slot, ownedLayers.back().get());
}

//==============================================================================
juce::File LoopRecorder::makeTakeFile (const juce::File& productFolder, const juce::String& baseName)
{
    // An invalid product folder would make a path relative to the working
    // directory; the filesystem root is no place for it either.
    const bool usable = productFolder != juce::File() && juce::File::isAbsolutePath (productFolder.getFullPathName())
                     && productFolder.getParentDirectory() != productFolder;
    const auto folder = productFolder.getChildFile ("Recordings");
    if (! usable || folder.createDirectory().failed())
    {
        statusText = recordingsFolderText;
        return {};
    }

    auto name = juce::File::createLegalFileName (baseName).trim();
    if (name.isEmpty())
        name = "Take";
    return folder.getNonexistentChildFile (name, ".wav", true);
}

bool LoopRecorder::startTakeRecording (const juce::File& file, int numChannels, double bpm)
{
    performHousekeeping();
    if (takeState.load() != takeIdle || refusedWithoutAudio())
        return false;

    stopTakePlayer();

    auto wav = std::make_unique<TakeWavFile> (file);
    auto stream = wav->open (takeStreamBufferBytes);
    if (stream == nullptr)
    {
        statusText = noRecordingText;
        return false;
    }

    const double rate = sampleRate.load();
    auto* checkedStream = stream.get();
    auto writer = makeWavWriter (std::move (stream), rate, numChannels);
    if (writer == nullptr)
    {
        statusText = noWavWriterText;
        return false;
    }

    auto* wavWriter = writer.get();
    takeWriter = std::make_unique<juce::AudioFormatWriter::ThreadedWriter> (writer.release(), writerThread, takeQueueSamples);
    takeMidi = makeMidiEventStore();
    takeBpm = bpm > 0.0 && std::isfinite (bpm) ? bpm : 120.0;

    TakeKeeper::Take kept;
    kept.writer = wavWriter;
    kept.stream = checkedStream;
    kept.midi = takeMidi.get();
    kept.samples = &takeSamples;
    kept.midiFile = wav->getMidiWhileRecording();
    kept.sampleRate = rate;
    kept.bpm = takeBpm;
    takeWav = std::move (wav);

    takeNumChannels = numChannels;
    takeSampleRate = rate;
    takeSamples.store (0);
    takeWrittenSamples.store (0);
    takeFile = file;
    takeDroppedAudio.store (false);
    takeState.store (takeRecording);

    RecorderCommand command;
    command.type = cmdStartTake;
    if (postCommand (command))
    {
        takeKeeper = std::make_unique<TakeKeeper> (writerThread, kept);
        statusText = recordingTakeText;
        return true;
    }

    takeWriter.reset();
    takeWav.reset();        // the empty file goes with it
    takeState.store (takeIdle);
    return false;
}

bool LoopRecorder::stopTake()
{
    int32_t expected = takeRecording;
    if (! takeState.compare_exchange_strong (expected, takeStopRequested))
        return expected != takeIdle;

    RecorderCommand command;
    command.type = cmdStopTake;
    if (postCommand (command))
        return true;

    takeState.store (takeRecording);
    return false;
}

bool LoopRecorder::playTakeFile (const juce::File& file, bool start)
{
    if (takeState.load() != takeIdle)
    {
        statusText = stopRecordingFirstText;
        return false;
    }

    if (refusedWithoutAudio())
        return false;

    if (file != playerFile || takeReaderSource == nullptr)
    {
        // At a rate no device runs at, the player's resampler would take a
        // buffer of thousands of samples for each one played, on the audio
        // thread, or play an hour of file in a block. A file the player
        // cannot play is named, so that a take that will not play is not
        // taken for no take at all.
        auto reader = openTakeAudioFile (file);
        if (reader == nullptr || reader->lengthInSamples < 1)
        {
            statusText = file.getFileName() + (reader == nullptr ? notATakeText : noAudioInFileText);
            return false;
        }

        const double fileRate = reader->sampleRate;
        stopTakePlayer();
        takePlayer.setSource (nullptr, 0, nullptr, 0.0);
        auto source = std::make_unique<FullScaleReaderSource> (reader.release());
        takePlayer.setSource (source.get(), playerReadAheadSamples, &writerThread, fileRate);
        takeReaderSource = std::move (source);

        transportRunning.store (false);
        playerFile = file;
        if (start)
            takePlayer.start();
        lastTakeFile = file;
        statusText = "Listening: " + file.getFileName();
        return true;
    }

    if (takePlayer.hasStreamFinished() || takePlayer.getNextReadPosition() >= takePlayer.getTotalLength())
        takePlayer.setPosition (0.0);
    transportRunning.store (false);
    if (start)
        takePlayer.start();
    return true;
}

double LoopRecorder::takePlaybackSeconds() const
{
    if (takeReaderSource == nullptr || lastTakeFile != playerFile)
        return 0.0;
    return takePlayer.getCurrentPosition();
}

void LoopRecorder::stopTakePlayer()
{
    takePlayer.stop();
}

void LoopRecorder::processTakeBlock (juce::AudioBuffer<float>& output, int numSamples) noexcept
{
    // A stop asked for is carried out by the next block: the player fades
    // out, and lets the message thread go on.
    if (takePlayer.isActive())
    {
        juce::AudioSourceChannelInfo info (&output, 0, numSamples);
        takePlayer.getNextAudioBlock (info);
    }

    auto* writer = activeTakeWriter;
    if (writer == nullptr || numSamples <= 0)
        return;

    // The writer reads as many channels as the take has.
    if (output.getNumChannels() < takeNumChannels)
    {
        takeDroppedAudio.store (true);
        takeSamples.fetch_add (numSamples);
        return;
    }

    // The take overview: one peak per sixtieth of a second into a ring of 512.
    const int samplesPerPeak = std::max (1, (int) (sampleRate.load() / 60.0));
    const int numChannels = output.getNumChannels();
    for (int i = 0; i < numSamples; ++i)
    {
        float peak = 0.0f;
        for (int ch = 0; ch < numChannels; ++ch)
            peak = std::max (peak, std::abs (output.getSample (ch, i)));
        takePeak = std::max (takePeak, peak);

        if (++takePeakCount >= samplesPerPeak)
        {
            const int index = takeOverviewIndex.load();
            takeOverview[index % 512].store (takePeak);
            takeOverviewIndex.store (index + 1);
            takePeak = 0.0f;
            takePeakCount = 0;
        }
    }

    if (writer->write (output.getArrayOfReadPointers(), numSamples))
        takeWrittenSamples.fetch_add (numSamples);
    else
        takeDroppedAudio.store (true);
    takeSamples.fetch_add (numSamples);
}
