#pragma once

#include "engine/OscillatorLaneState.h"

#include <cstdint>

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

// One oscillator's saw or pulse over time, eight samples at a time
// (OscillatorLaneKernels::curvatureOverTime).
void curvatureOverTime (const float* phases, const float* previous, const float* stepsBefore, bool pulse,
                        const OscillatorLaneState::OverTime& o, int length, float* out) noexcept;

// The Sky wave from each lane's band (held to the table's bands) of the
// active and the fading table, given the left rows of band 0 of each
// (SkyWavetable::BandRows; a band's rows lie SkyWavetable::bandStride floats
// after the band below, the right pieces follow the left ones in each entry),
// both tables within one table set.
void sky (OscillatorLaneState& state, const float* active, const float* fading, const int32_t* bands, float crossfade, int length, float* left,
          float* right) noexcept;
}
