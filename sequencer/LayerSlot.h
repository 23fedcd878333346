#pragma once

#include "sequencer/LoopLayer.h"

#include <atomic>

// One of the recorder's four loop slots. Stand-in until the loop recorder is
// built: only what the render path reads of a slot.
struct LayerSlot
{
    std::atomic<LoopLayer*> published { nullptr };
    std::atomic<bool> muted { false };
    std::atomic<bool> midiMode { false };
    std::atomic<float> gain { 0.8f };
    LoopLayer* current = nullptr;
};
