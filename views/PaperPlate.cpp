/*
 * Paints the plate back to front; a drag flag, once set, outlasts the pointer's return until the
 * next press.
 */
#include "views/PaperPlate.h"

#include "toolkit/Theme.h"

void PaperPlate::drawPlate (juce::Graphics& g, juce::Rectangle<float> r)
{
    const auto& p = getPalette();

    g.setColour (p[2]);
    g.fillRect (r.translated (0.0f, 1.5f));

    g.setColour (p[1]);
    g.fillRect (r);

    g.setColour (p[5]);
    g.drawRect (juce::Rectangle<float> (r.getX() + 2.0f, r.getY() + 2.0f,
                                        juce::jmax (0.0f, r.getWidth() - 4.0f), juce::jmax (0.0f, r.getHeight() - 4.0f)), 0.5f);

    g.setColour (p[3]);
    g.drawRect (r, 0.8f);
}

void PaperPlate::mouseDown (const juce::MouseEvent&)
{
    dragged = false;
}

void PaperPlate::mouseDrag (const juce::MouseEvent& e)
{
    // The distance is in whole pixels: 3 still counts as a click, 4 as a drag.
    if (e.getDistanceFromDragStart() > dragThreshold)
        dragged = true;
}
