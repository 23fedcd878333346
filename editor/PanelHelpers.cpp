/*
 * Draws the shared card background with its frame and the ruled group headings, and clamps layout
 * sizes, all from the arguments and the current palette, with no state kept between calls.
 */
#include "editor/PanelHelpers.h"

#include "toolkit/FontCompat.h"
#include "toolkit/Theme.h"

void drawPanelCard (juce::Graphics& g, const juce::Component& panel, const juce::String& title)
{
    g.fillAll (getPalette()[0]);
    drawTitledFrame (g, (float) panel.getWidth(), (float) panel.getHeight(), title);
}

void drawGroupHeading (juce::Graphics& g, const juce::String& title, juce::Rectangle<float> area)
{
    const auto& p = getPalette();
    const auto text = title.toLowerCase();
    const auto font = makeCapsFont (11.5f).withExtraKerningFactor (0.1f);
    const float textWidth = fontcompat::getStringWidth (font, text);

    g.setColour (p[6]);
    g.setFont (font);
    g.drawText (text, area, juce::Justification::centred, false);

    if (area.getWidth() <= textWidth + 40.0f)
        return;

    const float y = area.getCentreY() + 1.0f;
    const float cx = area.getCentreX();
    // Each rule stops 8 px short of the centred text. With an area 120 wide and text 60, gap is 38
    // and each rule is 60 - 6 - 38 = 16 px long.
    const float gap = textWidth * 0.5f + 8.0f;

    g.setColour (p[5]);
    g.drawLine (area.getX() + 6.0f, y, cx - gap, y, 0.5f);
    g.drawLine (cx + gap, y, area.getRight() - 6.0f, y, 0.5f);
}

juce::Rectangle<int> nonNegative (int x, int y, int width, int height)
{
    return { x, y, juce::jmax (width, 0), juce::jmax (height, 0) };
}
