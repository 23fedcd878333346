#include "sequencer/TimeOrderedMidiWriter.h"

#include <cstdint>
#include <cstring>
#include <limits>

namespace
{
// Each event in the buffer's data: its time (int32), its length (uint16),
// its bytes.
constexpr int headerBytes = (int) (sizeof (int32_t) + sizeof (uint16_t));

// The length the buffer gives a message that starts with these bytes: what
// its status byte says, a system-exclusive message up to and with its end
// byte, a meta event by its own length; 0 for a data byte.
int messageLength (const juce::uint8* data, int maxBytes) noexcept
{
    const auto status = (unsigned int) data[0];

    if (status == 0xF0 || status == 0xF7)
    {
        int i = 1;
        while (i < maxBytes)
            if (data[i++] == 0xF7)
                break;
        return i;
    }

    if (status == 0xFF)
    {
        if (maxBytes == 1)
            return 1;
        const auto length = juce::MidiMessage::readVariableLengthValue (data + 1, maxBytes - 1);
        return juce::jmin (maxBytes, length.value + 2 + length.bytesUsed);
    }

    if (status >= 0x80)
        return juce::jmin (maxBytes, juce::MidiMessage::getMessageLengthFromFirstByte ((juce::uint8) status));

    return 0;
}
} // namespace

TimeOrderedMidiWriter::TimeOrderedMidiWriter (juce::MidiBuffer& bufferToWriteTo, int reservedBytes) noexcept
    : buffer (bufferToWriteTo), room (reservedBytes), lastTime (std::numeric_limits<int>::min())
{
    for (const auto event : buffer)
        lastTime = event.samplePosition;
}

bool TimeOrderedMidiWriter::add (const juce::uint8* data, int maxBytes, int sampleNumber) noexcept
{
    if (data == nullptr || maxBytes < 1)
        return true;

    const int length = messageLength (data, maxBytes);
    if (length <= 0)
        return true;
    if (length > (int) std::numeric_limits<uint16_t>::max())
        return false;

    auto& bytes = buffer.data;
    const int used = bytes.size();
    if (used + headerBytes + length > room)
    {
        ++droppedCount;
        return false;
    }

    if (sampleNumber < lastTime)
        return buffer.addEvent (data, length, sampleNumber);

    // Inside the reserved room the array grows without a new allocation.
    bytes.resize (used + headerBytes + length);
    auto* at = bytes.getRawDataPointer() + used;
    const auto time = (int32_t) sampleNumber;
    const auto size = (uint16_t) length;
    std::memcpy (at, &time, sizeof (time));
    std::memcpy (at + sizeof (time), &size, sizeof (size));
    std::memcpy (at + headerBytes, data, (size_t) length);
    lastTime = sampleNumber;
    return true;
}
