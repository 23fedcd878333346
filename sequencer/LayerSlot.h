#pragma once

#include "sequencer/LoopLayer.h"

#include <atomic>

// One of the recorder's four loop slots: the layer that plays, the one UNDO
// brings back, and how the slot sounds.
struct LayerSlot
{
    std::atomic<LoopLayer*> published { nullptr };  // the current layer, for the message thread (audio thread writes)
    std::atomic<bool> muted { false };              // silent (panel; audio thread on completion and NEW)
    std::atomic<bool> midiMode { false };           // played from its MIDI through the slot's own voices and kit
    std::atomic<float> gain { 0.8f };               // target playback gain (panel; audio thread on NEW)
    float muteFade = 1.0f;                          // audio thread: follows muted over 250 ms
    float smoothedGain = -1.0f;                     // audio thread: gain with a 40 ms time constant; below 0 not started
    LoopLayer* current = nullptr;                   // audio thread: the layer that plays
    LoopLayer* undo = nullptr;                      // audio thread: the previous layer, for UNDO
};
