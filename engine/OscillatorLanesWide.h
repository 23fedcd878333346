#pragma once

#include "engine/OscillatorLaneState.h"

// OscillatorLanes' loops in eight lanes at once, for processors with 256-bit
// float registers (AVX2), chosen at run time; the lanes' arithmetic is that
// of the four-lane loops, operation for operation. All eight lanes of the
// state run from lane 0; the output is laid out as OscillatorLanes lays it.
namespace OscillatorLanesWide
{
// Whether this processor (and its operating system) runs the eight lanes.
bool available() noexcept;

void curvature (OscillatorLaneState& state, bool pulse, int length, float* left) noexcept;
void sine (OscillatorLaneState& state, int length, float* left) noexcept;

// The Sky wave from each lane's left rows of the active and the fading table
// (SkyWavetable::BandRows; the right pieces follow the left ones in each
// entry), all rows within one table set.
void sky (OscillatorLaneState& state, const float* const* active, const float* const* fading, float crossfade, int length, float* left,
          float* right) noexcept;
}
