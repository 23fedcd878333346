#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The slider every knob and slider of the interface is made from. It is the
// framework's slider as it stands, drawn by the instrument's look and feel;
// callers set style, range, text box and callbacks, or attach a parameter.
class PhoneSlider : public juce::Slider
{
public:
    using juce::Slider::Slider;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PhoneSlider)
};
