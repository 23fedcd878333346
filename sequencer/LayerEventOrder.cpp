#include "sequencer/LayerEventOrder.h"

#include <algorithm>
#include <cstring>

namespace
{
// A capture ends with at most a note-off for every note and a pedal-off on
// every channel.
constexpr int closingCapacity = LayerEventOrder::numNotes + 16;
constexpr int numChasePoints = MidiEventStore::capacity / LayerEventOrder::chaseSpacing;

std::atomic<uint32_t> serialsGiven { 0 };
} // namespace

void LayerEventOrder::takeSerial() noexcept
{
    do
        serialNumber = serialsGiven.fetch_add (1, std::memory_order_relaxed) + 1;
    while (serialNumber == 0);
}

// Everything is written once here, on the message thread, so that the
// audio thread, which fills the order of a layer it captures, never meets a
// page the system has yet to give it.
LayerEventOrder::LayerEventOrder()
{
    for (int s = 0; s < numStreams; ++s)
    {
        capacity[s] = s == closingEvents ? closingCapacity : MidiEventStore::capacity;
        streams[s].reset (new int32_t[(size_t) capacity[s]]());
    }
    chasePoints.reset (new uint8_t[(size_t) numChasePoints * numNotes]());
}

int LayerEventOrder::totalSize() const noexcept
{
    int total = 0;
    for (const int n : playable)
        total += n;
    return total;
}

void LayerEventOrder::apply (HeldNotes& state, const MidiEvent& event) noexcept
{
    const int kind = event.data[0] & 0xF0;
    if (event.size < 3 || event.notDrum == 0 || (kind != 0x80 && kind != 0x90))
        return;
    state[event.data[0] & 0x0F][event.data[1] & 0x7F] = kind == 0x90 ? (uint8_t) (event.data[2] & 0x7F) : (uint8_t) 0;
}

void LayerEventOrder::takeChasePoint() noexcept
{
    const int point = count[synthEvents] / chaseSpacing - 1;
    if (point >= 0 && point < numChasePoints)
        std::memcpy (chasePoints.get() + (size_t) point * numNotes, running, numNotes);
}

void LayerEventOrder::build (const MidiEventStore& store, const LoopTiming& timing, int64_t usedLength) noexcept
{
    for (auto& n : count)
        n = 0;

    const int used = store.size();
    for (int i = 0; i < used; ++i)
    {
        const auto& event = store[i];
        if (event.size == 0 || event.position >= usedLength)
            continue;
        const int s = event.notDrum != 0 ? synthEvents : drumEvents;
        streams[s][(size_t) count[s]++] = i;
    }

    // By beat in the loop, equal beats in stored order.
    if (timing.plays())
        for (const int s : { synthEvents, drumEvents })
            std::sort (streams[s].get(), streams[s].get() + count[s], [&] (int32_t a, int32_t b)
            {
                const double beatA = timing.beatOf (store[a].position), beatB = timing.beatOf (store[b].position);
                return beatA < beatB || (beatA == beatB && a < b);
            });

    for (auto& channel : running)
        std::fill (std::begin (channel), std::end (channel), (uint8_t) 0);
    for (int j = 0; j < count[synthEvents]; ++j)
    {
        apply (running, store[streams[synthEvents][(size_t) j]]);
        if ((j + 1) % chaseSpacing == 0)
        {
            const int point = (j + 1) / chaseSpacing - 1;
            std::memcpy (chasePoints.get() + (size_t) point * numNotes, running, numNotes);
        }
    }

    for (int s = 0; s < numStreams; ++s)
        playable[s] = count[s];
    built = true;
    takeSerial();
}

void LayerEventOrder::beginCapture() noexcept
{
    for (int s = 0; s < numStreams; ++s)
        count[s] = playable[s] = 0;
    for (auto& channel : running)
        std::fill (std::begin (channel), std::end (channel), (uint8_t) 0);
    built = true;
    takeSerial();
}

void LayerEventOrder::append (Stream stream, const MidiEventStore& store, int index) noexcept
{
    if (count[stream] >= capacity[stream])
        return;

    streams[stream][(size_t) count[stream]++] = index;
    playable[stream] = count[stream];
    if (stream == synthEvents)
    {
        apply (running, store[index]);
        if (count[synthEvents] % chaseSpacing == 0)
            takeChasePoint();
    }
}

void LayerEventOrder::endCapture (const MidiEventStore& store, int64_t usedLength) noexcept
{
    // Each stream is in time order, so what lies past the end is its tail.
    for (int s = 0; s < numStreams; ++s)
    {
        int n = count[s];
        while (n > 0 && store[streams[s][(size_t) (n - 1)]].position >= usedLength)
            --n;
        playable[s] = n;
    }
}

void LayerEventOrder::heldBefore (const MidiEventStore& store, const LoopTiming& timing, double loopBeat, HeldNotes& velocity) const noexcept
{
    const auto before = [loopBeat] (double beat) { return beat >= loopBeat; };
    const int synthBefore = firstWhere (synthEvents, store, timing, before);

    // From the chase point at or before it, then event by event.
    const int point = synthBefore / chaseSpacing;
    if (point > 0)
        std::memcpy (velocity, chasePoints.get() + (size_t) (point - 1) * numNotes, numNotes);
    else
        for (auto& channel : velocity)
            std::fill (std::begin (channel), std::end (channel), (uint8_t) 0);
    for (int j = point * chaseSpacing; j < synthBefore; ++j)
        apply (velocity, store[eventIndex (synthEvents, j)]);

    // A capture's closing events come after every other of their beat.
    const int closingBefore = firstWhere (closingEvents, store, timing, before);
    for (int j = 0; j < closingBefore; ++j)
        apply (velocity, store[eventIndex (closingEvents, j)]);
}
