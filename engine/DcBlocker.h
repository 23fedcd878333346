#pragma once

#include "engine/RingStage.h"

#include <juce_audio_basics/juce_audio_basics.h>

// A high-pass of a few hertz on a stereo stream, so that what a voice bank
// sends on carries no steady offset: a narrow or wide pulse holds one of
// 1 - 2 x its width, a ring-modulated pair of the same pitch one of its own,
// and the drive bends both. Two poles (a Butterworth pair), so that an
// offset an envelope or the amplitude pulse moves slowly leaves no trace of
// itself either. From 20 Hz up everything passes within a fiftieth of a
// decibel.
//
// Audio thread only; nothing allocates.
class DcBlocker
{
public:
    static constexpr double cornerHz = 5.0;

    // What it does with a held sound once it stops (see RingStage): the
    // sound passes, and the offset it was holding back rings out as its poles
    // fall. A tone holds back about the corner over its frequency of its
    // amplitude, so a quarter for the lowest tones, at 20 Hz.
    static RingStage ringStage() noexcept;

    void prepare (double sampleRate) noexcept;

    // Forgets the signal seen so far.
    void reset() noexcept;

    // In place, on samples [start, start + n) of the buffer's first two
    // channels (one channel when that is all it has).
    void process (juce::AudioBuffer<float>& buffer, int start, int n) noexcept;

private:
    // The section's factors and, per channel, its two states (transposed
    // direct form II, in double: the poles lie within a thousandth of 1).
    double b0 = 1.0, b1 = -2.0, b2 = 1.0, a1 = -2.0, a2 = 1.0;
    double state[2][2] {};
};
