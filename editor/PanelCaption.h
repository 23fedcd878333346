#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A caption or label of an instrument panel: lower-case text in a font of
// the panel's choosing, in one palette colour that it takes up again
// whenever the theme changes (the editor announces a theme change as a
// look-and-feel change).
class PanelCaption : public juce::Label
{
public:
    PanelCaption (const juce::String& text, const juce::Font& textFont,
                  juce::Justification placement = juce::Justification::centred, int paletteIndex = 4);

    void lookAndFeelChanged() override;

    // Small caps at 11.5, extra kerning 0.06: the captions under knobs.
    static juce::Font captionFont();

private:
    int paletteIndex;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelCaption)
};
