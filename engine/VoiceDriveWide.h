#pragma once

// VoiceDrive::run for both channels of a voice at once in eight lanes, for
// processors with 256-bit float registers (AVX2), chosen at run time: four
// samples of the left channel beside the same four of the right in each
// vector. Each lane's arithmetic is that of the four-lane run, operation for
// operation, so each channel comes out as its own run gives it.
namespace VoiceDriveWide
{
// Whether this processor (and its operating system) runs the eight lanes.
bool available() noexcept;

// VoiceDrive::run (left, length, gain, comp, previousLeft) and the same for
// right with previousRight.
void runPair (float* left, float* right, int length, float gain, float comp, float& previousLeft, float& previousRight) noexcept;

// The same, with e^-2|p| of each channel's previous input p carried from run
// to run in previousPowers (left, right; negative where the run before did
// not work it out), so that a run need not work out again what the run
// before it did: a voice cut into short stretches did that on every one.
void runPair (float* left, float* right, int length, float gain, float comp, float& previousLeft, float& previousRight,
              float* previousPowers) noexcept;

// The same with the driven samples written to outLeft and outRight (which
// may be left and right themselves) instead of in place.
void runPair (const float* left, const float* right, float* outLeft, float* outRight, int length, float gain, float comp, float& previousLeft,
              float& previousRight, float* previousPowers) noexcept;
}
