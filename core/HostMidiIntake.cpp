#include "core/HostMidiIntake.h"

#include "engine/EveryPageWritten.h"

#include <cstring>

namespace
{
// A MidiBuffer keeps each event as its time, its length and its bytes.
constexpr int eventHeaderBytes = (int) (sizeof (juce::int32) + sizeof (juce::uint16));

// Appends an event at the end of a buffer whose events all come before it or
// at its time, as addEvent would place it, without searching for its place.
void appendInOrder (juce::MidiBuffer& buffer, const juce::MidiMessageMetadata& event) noexcept
{
    juce::uint8 header[eventHeaderBytes];
    const auto position = (juce::int32) event.samplePosition;
    const auto length = (juce::uint16) event.numBytes;
    std::memcpy (header, &position, sizeof (position));
    std::memcpy (header + sizeof (position), &length, sizeof (length));
    buffer.data.addArray (static_cast<const juce::uint8*> (header), eventHeaderBytes);
    buffer.data.addArray (event.data, event.numBytes);
}

bool sameEvent (const juce::MidiMessageMetadata& a, const juce::MidiMessageMetadata& b) noexcept
{
    return a.samplePosition == b.samplePosition && a.numBytes == b.numBytes && std::memcmp (a.data, b.data, (size_t) a.numBytes) == 0;
}
} // namespace

void HostMidiIntake::prepare()
{
    writeEveryPage (block, capacity());
    writeEveryPage (keyboardEvents, capacity());
    writeEveryPage (played, addedBytes / 2);
}

bool HostMidiIntake::isForKeyboard (const juce::uint8* data, int numBytes) noexcept
{
    if (numBytes < 3)
        return false;
    const int type = data[0] & 0xF0;
    return type == 0x80 || type == 0x90 || (type == 0xB0 && data[1] == 123);
}

void HostMidiIntake::add (const juce::uint8* data, int numBytes, int position) noexcept
{
    if (block.data.size() + eventHeaderBytes + numBytes > capacity())
    {
        dropped.fetch_add (1, std::memory_order_relaxed);
        return;
    }
    block.addEvent (data, numBytes, position);
}

void HostMidiIntake::take (const juce::MidiBuffer& host, juce::MidiKeyboardState& keyboard, int n) noexcept
{
    // The host's events as they stand, up to the last whole event that fits.
    int keep = 0, events = 0;
    for (const auto event : host)
    {
        const int bytes = eventHeaderBytes + event.numBytes;
        if (keep + bytes > hostBytes)
            break;
        keep += bytes;
        ++events;
    }
    if (const int left = host.getNumEvents() - events; left > 0)
        dropped.fetch_add (left, std::memory_order_relaxed);

    block.data.clearQuick();
    block.data.addArray (host.data.begin(), keep);

    // The notes for the keyboard state, which merges in the notes played on
    // it (its one short lock); what it added is what the host did not send.
    keyboardEvents.data.clearQuick();
    hostKeyboardEvents = 0;
    for (const auto event : block)
        if (isForKeyboard (event.data, event.numBytes))
        {
            appendInOrder (keyboardEvents, event);
            ++hostKeyboardEvents;
        }

    keyboard.processNextMidiBuffer (keyboardEvents, 0, n, true);

    if (keyboardEvents.getNumEvents() == hostKeyboardEvents)
        return;

    // The keyboard's notes sit after every host note of the same time or
    // earlier, so walking both in step finds them: an event that is not the
    // next host note is one of the keyboard's.
    auto next = block.begin();
    const auto nextHostNote = [&]
    {
        while (next != block.end() && ! isForKeyboard ((*next).data, (*next).numBytes))
            ++next;
    };
    nextHostNote();
    played.data.clearQuick();
    for (const auto event : keyboardEvents)
    {
        if (next != block.end() && sameEvent (event, *next))
        {
            ++next;
            nextHostNote();
        }
        else if (played.data.size() + eventHeaderBytes + event.numBytes <= addedBytes / 2)
        {
            played.addEvent (event.data, event.numBytes, event.samplePosition);
        }
        else
        {
            dropped.fetch_add (1, std::memory_order_relaxed);
        }
    }

    for (const auto event : played)
        add (event.data, event.numBytes, event.samplePosition);
}
