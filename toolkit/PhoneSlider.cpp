/*
 * Turns typed text into a value within the slider's range.
 */
#include "toolkit/PhoneSlider.h"

#include <cmath>

double PhoneSlider::getValueFromText (const juce::String& text)
{
    if (! text.containsAnyOf ("0123456789"))
        return getValue();

    const double read = juce::Slider::getValueFromText (text);
    // Tested before limiting, since jlimit would hand a NaN back.
    if (! std::isfinite (read))
        return getValue();

    return juce::jlimit (getMinimum(), getMaximum(), read);
}
