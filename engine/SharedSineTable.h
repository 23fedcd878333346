#pragma once

// One period of a sine in 2048 steps plus a closing entry, so that linear
// interpolation may read index + 1: entry i = sin(i * 2 pi / 2048). Shared by
// every processor of the process; built on the first call (prepareToPlay
// makes that call, so the audio thread only ever reads it).
struct SharedSineTable
{
    static constexpr int size = 2048;
    static const float* get() noexcept;
};
