/*
 * Paints a plate with a pin on its left and two lines of text beside it, and passes on clicks that
 * were not drags. paint() works from the current size and reads placeName, latitude and longitude
 * afresh each time. mouseUp() does nothing while onClick is empty.
 */
#include "views/LocationPlate.h"

#include "toolkit/Theme.h"
#include "views/SkyReadouts.h"

void LocationPlate::paint (juce::Graphics& g)
{
    const auto& p = getPalette();
    const float W = juce::jmax (0.0f, (float) getWidth());
    const float H = juce::jmax (0.0f, (float) getHeight() - 2.0f);

    drawPlate (g, { 0.0f, 1.0f, W, H });

    // The pin: a ring round a dot with a needle standing up from it.
    const float t = H * 0.5f + 1.0f;
    g.setColour (p[6]);
    g.drawEllipse (9.5f, t - 6.5f, 13.0f, 13.0f, 0.9f);
    g.fillEllipse (14.0f, t - 2.0f, 4.0f, 4.0f);

    juce::Path needle;
    needle.startNewSubPath (16.0f, t - 12.0f);
    needle.lineTo (18.5f, t - 4.0f);
    needle.lineTo (16.0f, t - 6.0f);
    needle.lineTo (13.5f, t - 4.0f);
    needle.closeSubPath();
    g.fillPath (needle);

    juce::Rectangle<int> text (32, 1, juce::jmax (0, juce::jmax (0, getWidth() - 32) - 6), juce::roundToInt (H));
    // removeFromTop() also shrinks text to what is left below. At a height of 44, H is 42, so the
    // name gets 22 and the coordinates 20.
    const auto nameArea = text.removeFromTop (text.getHeight() / 2 + 1);
    const float h = (float) getHeight();

    g.setColour (p[3]);
    g.setFont (makeRomanFont (juce::jlimit (12.0f, 16.0f, h * 0.34f)));
    // A name too long for its line ends in an ellipsis; the coordinates below are drawn without
    // one.
    g.drawText (placeName.isEmpty() ? juce::String ("somewhere") : placeName, nameArea, juce::Justification::centredLeft, true);

    g.setColour (p[4]);
    g.setFont (makeTextFont (juce::jlimit (11.0f, 13.5f, h * 0.29f)));
    g.drawText (formatDegreesMinutes (latitude, "N", "S") + "  " + juce::String::fromUTF8 ("\xc2\xb7") + "  "
                    + formatDegreesMinutes (longitude, "E", "W"),
                text, juce::Justification::centredLeft, false);
}

void LocationPlate::mouseUp (const juce::MouseEvent&)
{
    if (! wasDragged() && onClick)
        onClick();
}
