/*
 * Reduces a layer's audio to peaks for display, sizes the buffer for what rings on past its end,
 * and carries settings from one layer to another.
 */
#include "sequencer/LoopLayer.h"

#include <algorithm>
#include <cmath>

// The used length comes along too, so a layer with a different length must set frames again
// afterwards.
void LoopLayer::copySettingsFrom (const LoopLayer& other) noexcept
{
    sampleRate = other.sampleRate;
    bpm = other.bpm;
    origin = other.origin;
    bars = other.bars;
    source = other.source;
    sequenceSlot = other.sequenceSlot;
    sequenceSteps = other.sequenceSteps;
    frames = other.frames;
    waitNextBar = other.waitNextBar;
    hasTail = other.hasTail;
    freeLength = other.freeLength;
    startOnFirstNote = other.startOnFirstNote;
}

void LoopLayer::computePeakOverview() noexcept
{
    // Never past the buffer, whatever frames says.
    const int64_t n = std::min<int64_t> (usedLength(), audio.getNumSamples());
    const bool silent = audio.getNumChannels() == 0 || audio.hasBeenCleared();

    for (int bin = 0; bin < numPeaks; ++bin)
    {
        // Each bin ends where the next starts, so no sample is missed: 1000 samples give 0 to 1, 1
        // to 3, 3 to 5. Under 512 samples some bins are empty and store 0.
        const int64_t start = n * bin / numPeaks;
        const int64_t end = n * (bin + 1) / numPeaks;
        float peak = 0.0f;
        if (! silent && end > start)
            for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            {
                const auto range = audio.findMinMax (ch, (int) start, (int) (end - start));
                peak = std::max ({ peak, std::abs (range.getStart()), std::abs (range.getEnd()) });
            }
        peaks[bin].store (peak);
    }
}

void LoopLayer::prepareTailBuffer (int maxLength)
{
    if (source != 1 && source != 3)
        return;

    const int length = std::max (0, std::min ((int) std::lround (sampleRate * 8.0), maxLength));
    if (tail.getNumChannels() != 2 || tail.getNumSamples() != length)
        tail.setSize (2, length);
    // Needed after a resize as well, since setSize does not zero the samples by default.
    tail.clear();
}

std::unique_ptr<LoopLayer> makeLoopLayer()
{
    return std::make_unique<LoopLayer>();
}
