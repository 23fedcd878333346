#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Storage that a preparation sizes for the audio thread is memory the system
// hands out only as it is first written to: the framework's buffers take it
// without clearing it (an audio buffer cleared once counts as clear and is
// not written again, a MIDI buffer's reserve is not written at all), so that
// a block, often the first, would take a page fault for each page it reaches
// first, a trip into the system that can wait there for another thread's
// memory work. These write every page once, in the preparation, and leave
// the contents as a block expects them: an audio buffer silent and marked
// clear, a MIDI buffer empty with its reserve kept. Not on the audio thread.

// Every sample of every channel.
inline void writeEveryPage (juce::AudioBuffer<float>& buffer) noexcept
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        juce::FloatVectorOperations::clear (buffer.getWritePointer (ch), buffer.getNumSamples());
    buffer.clear();
}

// The first reservedBytes of the buffer's storage, which it then holds
// without growing.
inline void writeEveryPage (juce::MidiBuffer& buffer, int reservedBytes)
{
    buffer.ensureSize ((size_t) reservedBytes);
    buffer.data.resize (reservedBytes);
    buffer.data.clearQuick();
}
