#pragma once

// PartialLaneKernels::terms in eight lanes at once, for processors with
// 256-bit float registers (AVX2), chosen at run time; each lane's arithmetic
// is that of the four lanes, operation for operation.
namespace PartialLanesWide
{
// Whether this processor (and its operating system) runs the eight lanes.
bool available() noexcept;

// As PartialLaneKernels::terms, padded a multiple of eight.
void terms (float* phase, const float* step, const float* level, int padded, const float* sineTable, int length, float* terms,
            int stride) noexcept;
}
