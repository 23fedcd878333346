/*
 * Mixes the captured tails of loops into the start of their layers' audio, a limited number of
 * samples per block. foldBlock spends its budget on the waiting folds first, oldest to newest, and
 * gives the current one what is left. foldPosition marks how far the audio already contains the
 * tail, so foldedSample can add the missing part for playback.
 */
#include "sequencer/TailFolder.h"

#include "sequencer/LoopLayer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// The samples a fold adds to: no further than its layer's audio and tail.
int foldLength (const TailFoldState& fold) noexcept
{
    return std::min ({ fold.count, fold.layer->audio.getNumSamples(), fold.layer->tail.getNumSamples() });
}

// (cos (angle) + 1) / 2 for an angle of 0 to pi, as sin (pi / 2 - angle) by
// its series to the 17th power, which is within 1e-13 there: a function of
// the sample alone, so that playing a sample before its fold gives what the
// fold then stores, and a few times faster than the library's cosine.
double raisedCosine (double angle) noexcept
{
    const double y = juce::MathConstants<double>::halfPi - angle;
    const double y2 = y * y;
    double series = 1.0 / 355687428096000.0;                 // 1 / 17!
    for (const double d : { -1.0 / 1307674368000.0, 1.0 / 6227020800.0, -1.0 / 39916800.0, 1.0 / 362880.0,
                            -1.0 / 5040.0, 1.0 / 120.0, -1.0 / 6.0, 1.0 })
        series = series * y2 + d;
    return (y * series + 1.0) * 0.5;
}

// The gain of tail sample i within the fade: a raised cosine from 1 to 0
// over the fade's length.
float fadeGain (const TailFoldState& fold, int64_t i) noexcept
{
    // The span of 1 avoids a division by zero. With 1000 samples and a fade of 400, sample 600 has
    // gain 1 and sample 800 has 0.5.
    const double span = fold.fadeLength < 2 ? 1.0 : (double) fold.fadeLength;
    const double angle = (double) (i + fold.fadeLength - fold.count) * (juce::MathConstants<double>::pi / span);
    return (float) raisedCosine (std::clamp (angle, 0.0, juce::MathConstants<double>::pi));
}
} // namespace

int TailFolder::samplesPerBlock (int numSamples) noexcept
{
    // Eight times the block within fixed limits: 512 gives 4096, while 16 gives 256.
    return (int) std::clamp<int64_t> ((int64_t) numSamples * 8, 256, 16384);
}

bool TailFolder::fold (TailFoldState& fold, int64_t maxSamples) noexcept
{
    if (fold.layer == nullptr || fold.foldPosition < 0)
        return false;

    auto& audio = fold.layer->audio;
    const auto& tail = fold.layer->tail;
    const int count = foldLength (fold);
    const int from = fold.foldPosition;
    // Limited before the cast, since callers pass the largest int64_t to mean everything. The
    // inner max keeps the upper bound from falling below 0, which std::clamp requires.
    const int to = from + (int) std::clamp<int64_t> (maxSamples, 0, std::max (count - from, 0));
    const int fadeStart = fold.count - fold.fadeLength;
    const int numChannels = std::min (audio.getNumChannels(), tail.getNumChannels());

    // Samples before the fade are added at full gain in one vector operation, the rest one by one.
    const int plainEnd = std::clamp (fadeStart, from, to);
    if (plainEnd > from)
        for (int ch = 0; ch < numChannels; ++ch)
            juce::FloatVectorOperations::add (audio.getWritePointer (ch) + from, tail.getReadPointer (ch) + from, plainEnd - from);

    const int fadeChannels = std::min (numChannels, 2);
    for (int i = plainEnd; i < to; ++i)
    {
        const float g = fadeGain (fold, i);
        for (int ch = 0; ch < fadeChannels; ++ch)
            audio.getWritePointer (ch)[i] += g * tail.getReadPointer (ch)[i];
    }

    fold.foldPosition = to;
    return to >= count;
}

float TailFolder::foldedSample (const TailFoldState& fold, const float* audio, int channel, int64_t i) noexcept
{
    if (fold.layer == nullptr || fold.foldPosition < 0 || i < fold.foldPosition || i >= foldLength (fold))
        return audio[i];

    const auto& tail = fold.layer->tail;
    const int numChannels = std::min (fold.layer->audio.getNumChannels(), tail.getNumChannels());
    const bool fading = i >= fold.count - fold.fadeLength;
    // The same channel limits as in fold, or a sample would change once it is folded.
    if (channel >= (fading ? std::min (numChannels, 2) : numChannels))
        return audio[i];

    const float added = tail.getReadPointer (channel)[i];
    return fading ? audio[i] + fadeGain (fold, i) * added : audio[i] + added;
}

// The state must be past beginFold: fold refuses one still capturing, foldWaiting would stop at it
// and finishAll would not end.
void TailFolder::keepFolding (const TailFoldState& fold) noexcept
{
    if (fold.layer == nullptr)
        return;

    // A full queue finishes its oldest fold at once, whatever the block's budget.
    if (numWaiting == maxWaiting)
    {
        TailFolder::fold (waiting[0], std::numeric_limits<int64_t>::max());
        waiting[0].layer->peaksStale.store (true);
        remove (0);
    }
    waiting[numWaiting++] = fold;
}

int64_t TailFolder::foldWaiting (int64_t maxSamples) noexcept
{
    int64_t left = maxSamples;
    while (numWaiting > 0 && left > 0)
    {
        auto& oldest = waiting[0];
        const int before = oldest.foldPosition;
        const bool done = fold (oldest, left);
        // Only samples really folded are charged: an oldest fold lacking 1000 of a budget of 4096
        // leaves 3096 for the next.
        left -= oldest.foldPosition - before;
        if (! done)
            break;
        oldest.layer->peaksStale.store (true);
        remove (0);
    }
    return left;
}

bool TailFolder::foldBlock (TailFoldState& current, int numSamples) noexcept
{
    const bool folding = current.folding();
    if (! folding && numWaiting == 0)
        return false;

    const auto left = foldWaiting (samplesPerBlock (numSamples));
    // True only when the current fold ends in this block. Waiting folds that end are not reported.
    return folding && left > 0 && fold (current, left);
}

const TailFoldState* TailFolder::inProgressOf (const TailFoldState& current, const LoopLayer* layer) const noexcept
{
    if (current.layer == layer && current.foldPosition >= 0)
        return &current;
    return numWaiting == 0 ? nullptr : waitingFoldOf (layer);
}

void TailFolder::drop (const LoopLayer* layer) noexcept
{
    // Runs downward because remove shifts later entries into the gap, where an upward loop would
    // miss one.
    for (int i = numWaiting; --i >= 0;)
        if (waiting[i].layer == layer)
            remove (i);
}

void TailFolder::finishAll() noexcept
{
    while (numWaiting > 0)
        foldWaiting (std::numeric_limits<int64_t>::max());
}

const TailFoldState* TailFolder::waitingFoldOf (const LoopLayer* layer) const noexcept
{
    for (int i = 0; i < numWaiting; ++i)
        if (waiting[i].layer == layer)
            return &waiting[i];
    return nullptr;
}

void TailFolder::remove (int i) noexcept
{
    // Shifting keeps the order, so waiting[0] stays the oldest, and the freed slot keeps no
    // pointer to a layer.
    for (int j = i + 1; j < numWaiting; ++j)
        waiting[j - 1] = waiting[j];
    waiting[--numWaiting] = TailFoldState {};
}
