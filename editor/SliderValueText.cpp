/*
 * Walks a component tree from the root down and switches sliders with long fractions to a compact
 * formatter.
 */
#include "editor/SliderValueText.h"

#include "toolkit/FormatCompactValue.h"

namespace
{
bool hasLongFraction (const juce::String& text)
{
    const int point = text.indexOfChar ('.');
    // Counts everything after the point, unit included: "261.6256 Hz" has 7 characters there,
    // "0.350" only 3.
    return point >= 0 && text.length() - point - 1 > 3;
}
} // namespace

void compactLongSliderTexts (juce::Component& root)
{
    if (auto* slider = dynamic_cast<juce::Slider*> (&root))
    {
        slider->updateText();

        if (hasLongFraction (slider->getTextFromValue (slider->getValue())))
        {
            slider->textFromValueFunction = [] (double v) { return formatCompactValue (v); };
            slider->updateText();
        }
    }

    for (auto* child : root.getChildren())
        compactLongSliderTexts (*child);
}
