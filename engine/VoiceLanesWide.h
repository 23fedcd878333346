#pragma once

#include "engine/VoiceLanes.h"

// VoiceLanes' loop in eight lanes at once, for processors with 256-bit float
// registers (AVX2), chosen at run time: eight voices from two groups, each
// lane's arithmetic that of the four-lane loop, operation for operation.
namespace VoiceLanesWide
{
// Whether this processor (and its operating system) runs the eight lanes.
bool available() noexcept;

// VoiceLanes::finishTwo's work for count (at most eight) voices.
void finish (VoiceLanes::Group* groups, SynthVoice* const* voices, int count, int n, float* left, float* right) noexcept;
}
