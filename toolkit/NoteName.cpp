/*
 * Turns a MIDI note number into its shown name, giving none outside the range.
 */
#include "toolkit/NoteName.h"

#include <juce_audio_basics/juce_audio_basics.h>

juce::String noteName (int note)
{
    if (note < 0 || note > 127)
        return {};

    return juce::MidiMessage::getMidiNoteName (note, true, true, middleCOctave);
}
