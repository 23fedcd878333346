#pragma once

// The real processor as the render tests drive it: prepared for offline
// blocks, no audio device, and parameters set straight into their handles.
#include "core/CorvaneProcessor.h"

#include <memory>

// A processor prepared for offline blocks, its engine thread stopped so that
// nothing but the test publishes a sky.
inline std::unique_ptr<CorvaneProcessor> preparedProcessor (double fs = 48000.0, int blockSize = 512)
{
    auto p = std::make_unique<CorvaneProcessor>();
    p->astro.shutdown();
    p->setRateAndBufferSizeDetails (fs, blockSize);
    p->prepareToPlay (fs, blockSize);
    return p;
}

// A raw parameter value, as the host would leave it in the handle.
inline void setRaw (CorvaneProcessor& p, int slot, float value) { p.raw.handle (slot)->store (value); }
