#include "sequencer/MidiEventStore.h"

#include <algorithm>

MidiEventStore::MidiEventStore()
    : events (new MidiEvent[capacity])
{
}

void MidiEventStore::add (int64_t position, const uint8_t* bytes, int numBytes, uint8_t notDrum) noexcept
{
    if (numBytes < 1 || numBytes > 3 || bytes == nullptr)
        return;

    const int used = count.load (std::memory_order_relaxed);
    if (used >= capacity)
    {
        overflow.store (true);
        return;
    }

    auto& event = events[(size_t) used];
    event.position = position;
    event.data[0] = bytes[0];
    event.data[1] = numBytes > 1 ? bytes[1] : 0;
    event.data[2] = numBytes > 2 ? bytes[2] : 0;
    event.size = (uint8_t) numBytes;
    event.notDrum = notDrum;
    count.store (used + 1, std::memory_order_release);
}

void MidiEventStore::add (int64_t position, const juce::MidiMessage& message, uint8_t notDrum) noexcept
{
    add (position, message.getRawData(), message.getRawDataSize(), notDrum);
}

void MidiEventStore::closeHangingNotes (int64_t endPosition) noexcept
{
    // Per channel and note: 0 never seen or off, 1 on; and the notDrum value
    // of its last event.
    uint8_t on[16][128] {};
    uint8_t notDrumOf[16][128] {};

    const int used = count.load (std::memory_order_relaxed);
    for (int i = 0; i < used; ++i)
    {
        const auto& event = events[(size_t) i];
        if (event.size < 3)
            continue;
        const int kind = event.data[0] & 0xF0;
        if (kind != 0x80 && kind != 0x90)
            continue;
        const int channel = event.data[0] & 0x0F;
        const int note = event.data[1] & 0x7F;
        on[channel][note] = (kind == 0x90 && event.data[2] > 0) ? 1 : 0;
        notDrumOf[channel][note] = event.notDrum;
    }

    const int64_t at = std::max<int64_t> (endPosition - 1, 0);
    for (int channel = 0; channel < 16; ++channel)
        for (int note = 0; note < 128; ++note)
            if (on[channel][note] != 0)
            {
                const uint8_t off[3] { (uint8_t) (0x80 + channel), (uint8_t) note, 0 };
                add (at, off, 3, notDrumOf[channel][note]);
            }

    for (int channel = 0; channel < 16; ++channel)
    {
        const uint8_t sustainOff[3] { (uint8_t) (0xB0 + channel), 64, 0 };
        add (at, sustainOff, 3, 1);
    }
}

bool MidiEventStore::hasNoteOns() const noexcept
{
    const int used = size();
    for (int i = 0; i < used; ++i)
    {
        const auto& event = events[(size_t) i];
        if (event.size >= 3 && (event.data[0] & 0xF0) == 0x90 && event.data[2] > 0)
            return true;
    }
    return false;
}

void MidiEventStore::clear() noexcept
{
    count.store (0, std::memory_order_release);
    overflow.store (false);
}

void MidiEventStore::copyFrom (const MidiEventStore& other) noexcept
{
    const int used = other.size();
    std::copy (other.events.get(), other.events.get() + used, events.get());
    count.store (used, std::memory_order_release);
    overflow.store (other.overflow.load());
}

std::unique_ptr<MidiEventStore> makeMidiEventStore()
{
    return std::make_unique<MidiEventStore>();
}
