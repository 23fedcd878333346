#include "sequencer/LayerReplayCursor.h"

#include "sequencer/LoopLayer.h"

#include <algorithm>
#include <cmath>

int LayerReplayCursor::eventsPerBlock (int numSamples) noexcept
{
    return std::clamp (numSamples / 2, 256, maxEventsPerBlock);
}

LayerReplayCursor::LayerReplayCursor() : placed (new Placed[(size_t) maxEventsPerBlock])
{
}

LayerReplayCursor::Head LayerReplayCursor::head (const LoopLayer& layer) const noexcept
{
    const auto& order = layer.order;
    const auto& store = layer.midi;
    const auto timing = layer.timing();

    Head best;
    for (int s = 0; s < LayerEventOrder::numStreams; ++s)
    {
        if (next[s] >= order.size (s))
            continue;
        const int index = order.eventIndex (s, next[s]);
        const double beat = timing.beatOf (store[index].position);
        if (best.stream < 0 || beat < best.beat || (beat == best.beat && index < best.index))
            best = { s, index, beat };
    }
    return best;
}

// The first repetition of an event at or after the block's beat h is the
// smallest k with k x length + beat >= h (less a billionth of a loop, so that
// a beat that lands on h by rounding is not put a loop later): those of a
// beat below h's place in the loop come in the next repetition.
void LayerReplayCursor::seek (const LoopLayer& layer, double h) noexcept
{
    const double length = layer.lengthInBeats();
    const double firstOfNext = std::ceil (h / length - 1.0e-9);
    repetition = firstOfNext - 1.0;
    for (int s = 0; s < LayerEventOrder::numStreams; ++s)
        next[s] = layer.order.firstWhere (s, layer.midi, layer.timing(), [&] (double beat)
        {
            return std::ceil ((h - beat) / length - 1.0e-9) < firstOfNext;
        });
}

void LayerReplayCursor::replay (const LoopLayer& layer, const ReplayBlock& block, bool chase, TimeOrderedMidiWriter& out) noexcept
{
    const auto timing = layer.timing();
    if (block.numSamples <= 0 || ! timing.plays() || ! (block.sampleRate > 0.0) || ! (block.bpm > 0.0))
        return;

    const double length = timing.lengthInBeats;
    const double originBeat = layer.origin / layer.sampleRate * layer.bpm / 60.0;
    const double h = (double) block.transportPosition / block.sampleRate * block.bpm / 60.0 - originBeat;
    const double samplesPerBeat = block.sampleRate * 60.0 / block.bpm;
    const double e = block.numSamples / samplesPerBeat + h;
    if (! std::isfinite (h) || ! std::isfinite (e))
        return;

    if (chase)
    {
        double loopBeat = std::fmod (h, length);
        if (loopBeat < 0.0)
            loopBeat += length;
        layer.order.heldBefore (layer.midi, timing, loopBeat, held);
        for (int channel = 0; channel < 16; ++channel)
            for (int note = 0; note < 128; ++note)
                if (const uint8_t velocity = held[channel][note]; velocity > 0)
                {
                    const uint8_t on[3] { (uint8_t) (0x90 + channel), (uint8_t) note, velocity };
                    out.add (on, 3, 0);
                }
    }

    const bool follows = ! chase && following != 0 && following == layer.order.serial() && block.transportPosition == nextPosition
                      && block.sampleRate == rate && block.bpm == bpm;
    if (! follows)
        seek (layer, h);
    else if (const auto first = head (layer); first.stream >= 0 && repetition * length + first.beat < h - length)
        seek (layer, h);    // a whole loop behind: what it missed is dropped

    following = layer.order.serial();
    nextPosition = block.transportPosition + block.numSamples;
    rate = block.sampleRate;
    bpm = block.bpm;

    if (layer.order.totalSize() == 0)
        return;

    const int budget = eventsPerBlock (block.numSamples);
    int numPlaced = 0;
    while (numPlaced < budget)
    {
        const auto first = head (layer);
        if (first.stream < 0)
        {
            // This repetition is over: the next begins.
            repetition += 1.0;
            std::fill (std::begin (next), std::end (next), 0);
            continue;
        }

        const double u = repetition * length + first.beat;
        if (! (u < e))
            break;
        const auto w = (int64_t) std::llround ((u - h) * samplesPerBeat);
        if (w >= block.numSamples)
            break;      // it belongs to the next block's first sample

        placed[(size_t) numPlaced++] = { (int) std::max<int64_t> (w, 0), first.index, repetition, w < 0 };
        ++next[first.stream];
    }

    write (layer, numPlaced, out);
}

void LayerReplayCursor::write (const LoopLayer& layer, int numPlaced, TimeOrderedMidiWriter& out) noexcept
{
    // Events on one sample in stored order (then by repetition), as a walk
    // through the store placing each would leave them; those that waited
    // from an earlier block keep their place ahead.
    for (int from = 0; from < numPlaced;)
    {
        int to = from + 1;
        while (to < numPlaced && placed[(size_t) to].sample == placed[(size_t) from].sample && placed[(size_t) to].late == placed[(size_t) from].late)
            ++to;
        if (to - from > 1 && ! placed[(size_t) from].late)
            std::sort (placed.get() + from, placed.get() + to, [] (const Placed& a, const Placed& b)
            {
                return a.index < b.index || (a.index == b.index && a.repetition < b.repetition);
            });
        from = to;
    }

    const auto& store = layer.midi;
    for (int i = 0; i < numPlaced; ++i)
    {
        const auto& event = store[placed[(size_t) i].index];
        uint8_t bytes[3] { event.data[0], event.data[1], event.data[2] };
        if (event.notDrum == 0 && bytes[0] >= 0x80 && bytes[0] < 0xF0)
            bytes[0] = (uint8_t) ((bytes[0] & 0xF0) | 9);
        out.add (bytes, event.size, placed[(size_t) i].sample);
    }
}
