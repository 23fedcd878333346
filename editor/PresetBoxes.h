#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

#include "toolkit/PhoneComboBox.h"

class CorvaneProcessor;

// The factory presets in the editor: "Presets" in the top bar loads a whole
// preset (its arrows step through the bank), "Sound only" on the SYNTH page
// just the synth voice and "Kit only" on the DRUMS page just the drum kit.
// Each box lists the bank's categories under their headings ("Kit only" the
// drum kits, "Sound only" every other); an item's ID is the preset's index
// in the bank + 1. The editor places the boxes and buttons on its canvas.
//
// Message thread only.
class PresetBoxes
{
public:
    // What a partial load says, on the sky page's status line.
    using StatusSink = std::function<void (const juce::String&)>;

    PresetBoxes (CorvaneProcessor& processor, StatusSink showStatus);

    // The whole preset chosen in "Presets", with the sky moment and place.
    void loadFullPreset();
    // The synth voice of the preset chosen in "Sound only".
    void loadPresetSound();
    // The kit of the preset chosen in "Kit only".
    void loadPresetKit();

    // The same for a preset by its index in the bank; an index outside it
    // loads nothing and says nothing.
    void loadPresetSound (int index);
    void loadPresetKit (int index);

    // The next (+1) or previous (-1) preset of the bank, wrapping at either
    // end, loaded whole through "Presets" from the message loop; the first
    // one while nothing is chosen yet.
    void stepPreset (int delta);

    PhoneComboBox presets, soundOnly, kitOnly;
    juce::TextButton previous { "<" }, next { ">" };

private:
    CorvaneProcessor& processor;
    StatusSink showStatus;

    JUCE_DECLARE_NON_COPYABLE (PresetBoxes)
};
