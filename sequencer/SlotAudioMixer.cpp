/*
 * Mixes looping audio layers into the output one transport sample at a time. beginBlock turns the
 * device rate into per-sample steps and has to run before addSample, because both steps start at 0
 * and would leave the fades standing still. The fade and the smoothed gain live in the slots, so
 * they carry on from block to block. Samples are added to what the output already holds.
 */
#include "sequencer/SlotAudioMixer.h"

#include <algorithm>
#include <cmath>

void SlotAudioMixer::beginBlock (double sampleRate) noexcept
{
    muteStep = 1.0 / (sampleRate * 0.25);
    gainCoefficient = 1.0 - std::exp (-1.0 / (sampleRate * 0.04));
}

void SlotAudioMixer::addSample (LayerSlot* slots, int numSlots, unsigned silentSlots, double transportBeat, const TailFoldState& tail,
                                const TailFolder& waitingFolds, float* const* out, int numChannels, int k) noexcept
{
    for (int s = 0; s < numSlots; ++s)
    {
        auto& slot = slots[s];
        const bool muted = slot.muted.load (std::memory_order_relaxed);
        // Fade and gain move before the skips below, so a slot that makes no sound still follows
        // its settings.
        slot.muteFade = (float) std::clamp ((double) slot.muteFade + (muted ? -muteStep : muteStep), 0.0, 1.0);
        const float target = slot.gain.load (std::memory_order_relaxed);
        // A negative value means no gain was taken yet: the first target applies at once instead
        // of gliding in.
        if (slot.smoothedGain < 0.0f)
            slot.smoothedGain = target;
        else
            slot.smoothedGain += (float) ((target - slot.smoothedGain) * gainCoefficient);

        const LoopLayer* layer = slot.current;
        if (layer == nullptr || slot.muteFade <= 0.0f || slot.midiMode.load (std::memory_order_relaxed) || (silentSlots & (1u << s)) != 0)
            continue;

        const int64_t n = std::min<int64_t> (layer->usedLength(), layer->audio.getNumSamples());
        const int layerChannels = layer->audio.getNumChannels();
        const double lengthInBeats = layer->lengthInBeats();
        if (n <= 0 || layerChannels == 0 || ! (lengthInBeats > 0.0))
            continue;

        const double originBeat = layer->origin / layer->sampleRate * layer->bpm / 60.0;
        // fmod keeps the sign: 2 beats before the origin of an 8-beat loop gives -0.25 n, which
        // the next step turns into 0.75 n.
        double j = std::fmod ((transportBeat - originBeat) / lengthInBeats, 1.0) * (double) n;
        if (j < 0.0)
            j += (double) n;
        // Put as a negation so that a NaN position is skipped too.
        if (! (j >= 0.0 && j <= (double) n))
            continue;

        // j can round to exactly n (a phase a hair below 0): that is sample 0
        // again, never the one past the buffer.
        auto i = (int64_t) j;
        const auto f = (float) (j - (double) i);
        if (i >= n)
            i -= n;
        const int64_t i2 = i + 1 < n ? i + 1 : 0;

        const float fade = slot.muteFade;
        // The curve is flat at both ends of the fade: 0.25 gives 2.5 x 0.0625, about 0.16.
        const float gain = (3.0f - 2.0f * fade) * fade * fade * slot.smoothedGain;
        const auto* fold = waitingFolds.inProgressOf (tail, layer);
        for (int m = 0; m < numChannels; ++m)
        {
            const int channel = std::min (m, std::min (layerChannels - 1, 1));
            const float* a = layer->audio.getReadPointer (channel);
            if (fold == nullptr)
            {
                out[m][k] += gain * (a[i] + (a[i2] - a[i]) * f);
                continue;
            }
            const float x = TailFolder::foldedSample (*fold, a, channel, i), y = TailFolder::foldedSample (*fold, a, channel, i2);
            out[m][k] += gain * (x + (y - x) * f);
        }
    }
}
