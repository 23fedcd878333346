#pragma once

#include <array>
#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "toolkit/ModalCard.h"

// A modal card for choosing one note, or a rest, with big buttons: one octave
// of twelve notes at a time, "<" and ">" to step the octave, "Rest" and
// "Done". The allowed notes are lowest ... lowest + range (MIDI note numbers).
//
// A note button passes onPick the note's distance above the lowest note (the
// MIDI note itself when lowest is 0, as the loop page opens it), taken from
// the octave shown when the button is pressed; "Rest" passes -1. "Done" or a
// click beside the card close it without calling onPick. The picker has no
// key handling of its own.
class PhoneNotePicker : public ModalCard
{
public:
    static constexpr const char* componentId = "phone-note-picker";

    static void show (juce::Component& anchor, int lowestNote, int noteRange, int currentNote,
                      std::function<void (int)> onPick);

    // Brings the octave label and every button up to date with the octave
    // shown.
    void refresh();

    void resized() override;

private:
    PhoneNotePicker (int lowestNote, int noteRange, int currentNote, std::function<void (int)> onPick);

    void pick (int value);

    int lowestNote = 0;
    int noteRange = 127;
    int currentNote = 60;
    int shownOctave = 5;
    std::function<void (int)> onPick;
    juce::Label title, octaveLabel;
    juce::TextButton octaveDown { "<" }, octaveUp { ">" }, rest { "Rest" }, done { "Done" };
    std::array<juce::TextButton, 12> notes;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PhoneNotePicker)
};
