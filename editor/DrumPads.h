#pragma once

#include <array>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

// The strip of seven drum pads the editor shows in place of the on-screen
// keyboard while the engine plays drums. A pad plays its drum note on MIDI
// channel 10 into the processor's keyboard state, the one the on-screen
// keyboard plays into, so that a tap reaches the audio thread exactly like a
// key. The higher up a pad is struck, the louder: velocity 1.0 at the top
// edge, 0.35 at the bottom.
//
// Each mouse or touch source (16 at most) holds one pad at a time. Sliding
// onto another pad strikes it (the first note ends); sliding off every pad
// keeps the note until the finger lifts. Hiding the strip ends every note.
//
// Message thread only.
class DrumPads : public juce::Component
{
public:
    static constexpr int numPads = 7;
    static constexpr int numSources = 16;
    static constexpr int midiChannel = 10;

    struct Pad
    {
        const char* name;
        int note;
    };

    static const std::array<Pad, numPads> pads;

    explicit DrumPads (juce::MidiKeyboardState& keyboardState);
    ~DrumPads() override;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void visibilityChanged() override;

    // The pad under a point of the strip, or -1.
    int padAt (juce::Point<float> position) const;

    // Strikes the pad under the event's position for the event's source.
    void press (const juce::MouseEvent& e);

    // The same for a source by its index (clamped to 0..15) at a position.
    void press (int source, juce::Point<float> position);

    // The source moved: strikes the pad under it when that is another pad.
    void slide (int source, juce::Point<float> position);

    // Ends the note the source holds, if any.
    void release (int source);

    // The pad a source holds, or -1.
    int heldPad (int source) const;

    static int sourceIndexOf (const juce::MouseEvent& e);

private:
    void releaseAll();
    void paintIcon (juce::Graphics& g, int pad, juce::Rectangle<float> box) const;

    juce::MidiKeyboardState& keyboardState;
    std::array<int, numSources> held;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DrumPads)
};
