#pragma once

// The double-buffered stereo sky waveform that every voice reads. Empty until the sky wavetable is built.
class SkyWavetable
{
public:
    SkyWavetable() = default;
};
