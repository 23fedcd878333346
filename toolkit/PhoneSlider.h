#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The slider every knob and slider of the interface is made from. It is the
// framework's slider, drawn by the instrument's look and feel; callers set
// style, range, text box and callbacks, or attach a parameter.
//
// What is typed into its value box is checked here, the one place every
// value box passes. Text without a digit ("nan", "inf", "abc", nothing at
// all) is no number and leaves the value as it was, as does text the
// slider's own rule (the parameter's, when one is attached) reads as no
// finite number; a number beyond the range is held to its end. The box then
// shows the value in force. The framework's rules would take a NaN as the
// value, show "nan" from then on and start every later drag from no number,
// or read junk as 0.
class PhoneSlider : public juce::Slider
{
public:
    using juce::Slider::Slider;

    double getValueFromText (const juce::String& text) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PhoneSlider)
};
