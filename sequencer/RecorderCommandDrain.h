#pragma once

#include "sequencer/RecorderCommand.h"

class LoopRecorder;
struct LayerSlot;
struct LoopLayer;

// Carries out what the message thread posted to the recorder, at the start
// of an audio block, in the order it was posted (audio thread only). A
// command costs what it changes and never waits: layers are swapped as
// pointers, and those no slot needs any more go back to the message thread.
class RecorderCommandDrain
{
public:
    explicit RecorderCommandDrain (LoopRecorder& owner) noexcept : recorder (owner) {}

    // Every waiting command; beatPosition is the sequencer's beat while it
    // plays, else 0 (where a first capture puts the transport).
    void drain (double beatPosition) noexcept;

private:
    void carryOut (const RecorderCommand& command, double beatPosition) noexcept;
    void seek (double beats) noexcept;
    void clear (LayerSlot& slot) noexcept;
    void undo (LayerSlot& slot) noexcept;
    void replace (LayerSlot& slot, LoopLayer* layer) noexcept;
    void edit (LayerSlot& slot, LoopLayer* layer) noexcept;
    void trim (int slotIndex, LoopLayer* layer) noexcept;
    void startTake() noexcept;
    void stopTake() noexcept;
    void finishCapture() noexcept;

    LoopRecorder& recorder;
};
