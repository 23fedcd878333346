/*
 * Records what sounds past a loop's end into its layer's tail buffer, one sample per call, until
 * beginFold sets the fade and opens the folding.
 */
#include "sequencer/TailFoldState.h"

#include "sequencer/LoopLayer.h"

#include <algorithm>
#include <cmath>

TailFoldState TailFoldState::after (LoopLayer& completed, int capturedCount, double sampleRate) noexcept
{
    TailFoldState tail;
    tail.layer = &completed;
    tail.capacity = std::min ({ completed.tail.getNumSamples(), (int) std::lround (sampleRate * 8.0), capturedCount / 2 });
    tail.source = completed.source;
    return tail;
}

void TailFoldState::beginFold (bool capped, double sampleRate) noexcept
{
    if (layer == nullptr)
        return;

    const int half = count / 2;
    // A full window fades over its second half. Capped at 48000 Hz, 40000 samples fade over 14400
    // instead of 20000.
    fadeLength = capped ? std::min ((int) std::lround (sampleRate * 0.3), half) : half;
    foldPosition = 0;
}

void TailFoldState::capture (int64_t transportPosition, float left, float right, double sampleRate) noexcept
{
    // Tested before storing, so the sample at endPosition is left out.
    if (transportPosition >= endPosition)
        beginFold (true, sampleRate);
    else if (count >= capacity || count >= layer->tail.getNumSamples())
        beginFold (false, sampleRate);
    else
    {
        auto& buffer = layer->tail;
        buffer.getWritePointer (0)[count] = left;
        if (buffer.getNumChannels() > 1)
            buffer.getWritePointer (1)[count] = right;
        ++count;
    }
}
