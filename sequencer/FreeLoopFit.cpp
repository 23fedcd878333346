/*
 * Turns the length of a finished capture into frames, bars and tempo by one of two routes, whose
 * result applyTo copies into the layer. A refused fit leaves frames at 0, and applyTo does not
 * look at outcome, so the caller has to.
 */
#include "sequencer/FreeLoopFit.h"

#include "sequencer/LoopLayer.h"
#include "sequencer/LoopTempo.h"

#include <algorithm>
#include <cmath>

FreeLoopFit FreeLoopFit::alone (int capturedCount, double sampleRate) noexcept
{
    FreeLoopFit fit;
    const auto tempo = pickLoopTempo (capturedCount / sampleRate);
    if (! tempo.fits)
    {
        fit.outcome = noTempo;
        return fit;
    }
    fit.frames = capturedCount;
    fit.bars = tempo.bars;
    fit.bpm = tempo.bpm;
    return fit;
}

FreeLoopFit FreeLoopFit::amongOthers (int capturedCount, int capacity, int64_t captureStart, double sessionBpm, double sampleRate,
                                      double layerRate) noexcept
{
    FreeLoopFit fit;
    fit.setsTempo = false;

    const double bpm = std::max (usableTempo (sessionBpm), 20.0);
    const double bar = sampleRate * 60.0 / bpm * 4.0;
    // At 120 bpm and 48000 Hz a bar is 96000 samples: a capture of 250000 is 2.6 bars and becomes
    // 3, or 2 when capacity is also 250000.
    auto bars = std::max<int64_t> (std::llround (capturedCount / bar), 1);

    // Rounded up past what the buffer holds: whole bars of what it holds,
    // so that the length in beats matches the audio that plays.
    if (std::llround ((double) bars * bar) > capacity)
        bars = (int64_t) std::floor (capacity / bar);
    if (bars < 1)
    {
        fit.outcome = underABar;
        return fit;
    }

    fit.bars = (int32_t) bars;
    fit.bpm = bpm;
    fit.frames = (int32_t) std::min<int64_t> (std::llround ((double) bars * bar), capacity);
    // Rounded in session samples, then converted: with that bar, a start at 100000 snaps to 96000,
    // which is 88200 at a layer rate of 44100.
    fit.origin = std::round ((double) captureStart / bar) * bar * layerRate / sampleRate;
    return fit;
}

void FreeLoopFit::applyTo (LoopLayer& layer) const noexcept
{
    layer.frames = frames;
    layer.bars = bars;
    layer.bpm = bpm;
    if (! setsTempo)
        layer.origin = origin;
}
