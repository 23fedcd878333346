#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Adds events to a MIDI buffer in time order, each at the end: the buffer's
// own addEvent walks from its first event to find the place of every new
// one, so that a block of n events costs n squared. It writes only into the
// room the caller reserved in the buffer (ensureSize) and never takes more:
// an event that does not fit is left out and counted. An event earlier than
// the last one written still goes to its place, through the buffer's own
// addEvent.
//
// The writer keeps the time of the last event; it starts after whatever the
// buffer holds, which it walks once to find.
class TimeOrderedMidiWriter
{
public:
    TimeOrderedMidiWriter (juce::MidiBuffer& bufferToWriteTo, int reservedBytes) noexcept;

    // The message's bytes as the buffer's addEvent takes them (a status byte
    // first; the length its status gives, a system-exclusive message up to
    // its end byte, at most maxBytes). False when it was left out for want of
    // room.
    bool add (const juce::uint8* data, int maxBytes, int sampleNumber) noexcept;

    // Events left out for want of room.
    int dropped() const noexcept { return droppedCount; }

private:
    juce::MidiBuffer& buffer;
    const int room;
    int lastTime;
    int droppedCount = 0;
};
