#pragma once

#include <cstdint>

// RandomDraws' bipolar pairs eight draws at a time, for processors with
// 256-bit registers (AVX2), chosen at run time: each of eight 64-bit lanes
// runs the 48-bit generator eight steps at once (the steps' product and sum
// worked out beforehand), so that the lanes give the sequence's draws in
// turn, and each draw becomes its float with the one-draw arithmetic,
// operation for operation.
namespace RandomDrawsWide
{
// Whether this processor (and its operating system) runs the lanes.
bool available() noexcept;

// For each i below count, a multiple of 4: left[i] += (2u - 1) gain, then
// right[i] += (2u' - 1) gain, u and u' the generator's next two draws from
// seed; seed moves on past the last draw.
void addBipolarPairs (uint64_t& seed, float* left, float* right, int count, float gain) noexcept;
}
