#include "sequencer/RecorderCommandDrain.h"

#include "sequencer/LoopRecorder.h"

#include <cmath>
#include <utility>

void RecorderCommandDrain::drain (double beatPosition) noexcept
{
    RecorderCommand command;
    while (recorder.commandQueue.pop (command))
        carryOut (command, beatPosition);
}

void RecorderCommandDrain::carryOut (const RecorderCommand& command, double beatPosition) noexcept
{
    const int slotIndex = command.slot;
    LoopLayer* layer = command.layer;
    const bool carriesLayer = command.type == cmdArmCapture || command.type == cmdReplaceLayer
                           || command.type == cmdEditLayer || command.type == cmdTrimLayer;
    const bool needsSlot = carriesLayer || command.type == cmdClearLayer || command.type == cmdUndoLayer;

    // A command for no slot changes nothing; a layer it carried goes back to
    // be freed rather than stay owned for ever.
    if (needsSlot && ! (slotIndex >= 0 && slotIndex < LoopRecorder::numSlots))
    {
        if (carriesLayer)
            recorder.retireLayer (layer);
        return;
    }
    if (carriesLayer && layer == nullptr)
        return;

    switch (command.type)
    {
        case cmdSeekTransport:  seek (command.beats); return;
        case cmdArmCapture:     recorder.armCaptureOf (layer, slotIndex, beatPosition); return;
        case cmdCancelCapture:  recorder.cancelCapture(); return;
        case cmdClearLayer:     clear (recorder.slots[slotIndex]); return;
        case cmdUndoLayer:      undo (recorder.slots[slotIndex]); return;
        case cmdClearAllLayers: recorder.clearAllLayers(); return;
        case cmdReplaceLayer:   replace (recorder.slots[slotIndex], layer); return;
        case cmdEditLayer:      edit (recorder.slots[slotIndex], layer); return;
        case cmdTrimLayer:      trim (slotIndex, layer); return;
        case cmdStartTake:      startTake(); return;
        case cmdStopTake:       stopTake(); return;
        case cmdFinishCapture:  finishCapture(); return;
        default:                return;
    }
}

// The transport moves to the beat, unless a capture or a take runs.
void RecorderCommandDrain::seek (double beats) noexcept
{
    if (recorder.captureLayer != nullptr || recorder.takeState.load() != LoopRecorder::takeIdle || ! std::isfinite (beats))
        return;
    const double fs = recorder.sampleRate.load();
    const double bpm = usableTempo (recorder.sessionBpm.load());
    recorder.transportPosition = (int64_t) std::llround (fs * beats * 60.0 / bpm);
    recorder.transportBeats.store ((double) recorder.transportPosition / fs * bpm / 60.0);
    recorder.seekCount.fetch_add (1);
}

// The slot falls silent; UNDO brings its layer back.
void RecorderCommandDrain::clear (LayerSlot& slot) noexcept
{
    if (slot.current != nullptr && slot.current == recorder.tailFold.layer)
        recorder.resetTailFold();
    recorder.retireLayer (slot.undo);
    slot.undo = slot.current;
    slot.current = nullptr;
    slot.published.store (nullptr);
    recorder.changeCount.fetch_add (1);
}

void RecorderCommandDrain::undo (LayerSlot& slot) noexcept
{
    std::swap (slot.current, slot.undo);
    slot.published.store (slot.current);
    recorder.changeCount.fetch_add (1);
}

// A layer in place of the slot's current and undo layers; its tempo becomes
// the session's.
void RecorderCommandDrain::replace (LayerSlot& slot, LoopLayer* layer) noexcept
{
    if (slot.current != layer)
        recorder.retireLayer (slot.current);
    slot.current = nullptr;
    recorder.putIntoSlot (slot, layer, false);
    recorder.sessionBpm.store (usableTempo (layer->bpm));
    recorder.tempoSet.store (true);
    recorder.changeCount.fetch_add (1);
}

// An edited layer plays from its MIDI; the one before is kept for UNDO.
void RecorderCommandDrain::edit (LayerSlot& slot, LoopLayer* layer) noexcept
{
    recorder.putIntoSlot (slot, layer, true);
    slot.midiMode.store (true);
    recorder.changeCount.fetch_add (1);
}

// A trimmed layer, kept for UNDO as an edit is; alone, it sets the session's
// tempo and plays from its start.
void RecorderCommandDrain::trim (int slotIndex, LoopLayer* layer) noexcept
{
    recorder.putIntoSlot (recorder.slots[slotIndex], layer, true);
    recorder.changeCount.fetch_add (1);
    if (! recorder.otherSlotsHoldLayers (slotIndex))
    {
        recorder.sessionBpm.store (usableTempo (layer->bpm));
        recorder.tempoSet.store (true);
        recorder.transportPosition = 0;
    }
}

// The writer the message thread opened is attached, and the take's MIDI
// ledger and overview start afresh.
void RecorderCommandDrain::startTake() noexcept
{
    recorder.activeTakeWriter = recorder.takeWriter.get();
    if (recorder.takeMidi != nullptr)
        recorder.takeNotes.follow (*recorder.takeMidi);
    recorder.takeHeldNotesWritten = false;
    recorder.takeOverviewIndex.store (0);
    recorder.takePeak = 0.0f;
    recorder.takePeakCount = 0;
    for (auto& peak : recorder.takeOverview)
        peak.store (0.0f);
}

// The take's hanging notes end where it stands, and the writer is let go of
// for the message thread to finish the take.
void RecorderCommandDrain::stopTake() noexcept
{
    if (recorder.takeMidi != nullptr)
        recorder.takeNotes.closeHangingNotes (*recorder.takeMidi, recorder.takeSamples.load());
    recorder.activeTakeWriter = nullptr;
    recorder.takeState.store (LoopRecorder::takeStopped);
}

// A free loop ends with the next sample it captures; one that has captured
// nothing yet is dropped.
void RecorderCommandDrain::finishCapture() noexcept
{
    if (recorder.captureLayer == nullptr || ! recorder.captureLayer->freeLength)
        return;
    if (recorder.capturedCount > 0)
        recorder.finishRequested = true;
    else
        recorder.cancelCapture();
}
