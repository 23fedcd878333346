/*
 * Sets up a lower-case, click-transparent label whose text colour is looked up again from the
 * palette on each look-and-feel change.
 */
#include "editor/PanelCaption.h"

#include "toolkit/Theme.h"

PanelCaption::PanelCaption (const juce::String& text, const juce::Font& textFont,
                            juce::Justification placement, int index)
    : paletteIndex (index)
{
    setText (text.toLowerCase(), juce::dontSendNotification);
    setFont (textFont);
    setJustificationType (placement);
    setInterceptsMouseClicks (false, false);
    // Gives the label its first colour; paletteIndex is already set by the initialiser list.
    lookAndFeelChanged();
}

void PanelCaption::lookAndFeelChanged()
{
    juce::Label::lookAndFeelChanged();
    setColour (textColourId, getPalette()[(size_t) paletteIndex]);
}

juce::Font PanelCaption::captionFont()
{
    return makeCapsFont (11.5f).withExtraKerningFactor (0.06f);
}
