#pragma once

// A voice's unison mix for groups of five to eight slots in eight lanes at
// once, for processors with 256-bit float registers (AVX2), chosen at run
// time. Each slot pair's term and gain is the arithmetic of the four-lane mix,
// lane for lane, and each sample's slots are summed in its order (the two
// halves' products first, then across the four lanes), so the mix is the
// same to the last bit.
namespace UnisonMixWide
{
// Whether this processor (and its operating system) runs the eight lanes.
bool available() noexcept;

// Adds to length samples of left and right, for each sample i, the sum over
// the eight slots k of term (a[i * 8 + k] levelA[i], b[i * 8 + k]
// levelB[i]) times the slot's gain, where term (x, y) is the ring crossfade
// x + y + ring (4 x y - (x + y)); the right side reads aRight and bRight (the
// left rows where both sides are the same) and gainR. The gains are eight
// floats each, 0 for the slots past the group.
void add (const float* aLeft, const float* aRight, const float* bLeft, const float* bRight, const float* gainL, const float* gainR,
          const float* levelA, const float* levelB, float ring, float* left, float* right, int length) noexcept;

// The same for groups of four or fewer slots that rendered in one pass
// (OscillatorLanes::renderPair): row i of pairLeft holds sample i of the
// first group's slots in its first four floats and of the second group's in
// its last four; pairRight is the right side (pairLeft where both sides are
// the same). Two samples go through the eight lanes at once, and each
// sample's slots are summed as the four-lane mix sums them.
void addPaired (const float* pairLeft, const float* pairRight, const float* gainL, const float* gainR, const float* levelA,
                const float* levelB, float ring, float* left, float* right, int length) noexcept;
}
