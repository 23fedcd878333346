#pragma once

#include "sequencer/LoopLayer.h"

#include <juce_core/juce_core.h>

#include <memory>

class LoopRecorder;

// A take file made into a loop: its first bars of four beats at the tempo,
// played as a full mix. A take shorter than that leaves the rest silent; the
// loop's ends get a short linear fade (an eighth of its length, at most 128
// samples), and the take's MIDI sidecar, when there is one, is cut at the
// loop's end, where notes still held end.
//
// Null when the take cannot be opened or read or its loop would break the
// recorder's loop memory budget. Message thread.
std::unique_ptr<LoopLayer> makeTakeLoop (const juce::File& take, int bars, double bpm, const LoopRecorder& recorder);

// The length of the fades at a loop's two ends: length / 8, at most 128.
int64_t takeLoopFadeLength (int64_t length) noexcept;
