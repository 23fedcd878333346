#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// What the sky page's two plates share (the date plate and the place plate):
// the look of a paper plate, a tooltip, and telling a click from the release
// of a drag. Message thread only.
class PaperPlate : public juce::Component,
                   public juce::SettableTooltipClient
{
public:
    PaperPlate() = default;

    // A paper plate in a rectangle: a shadow 1.5 px below it, the face, a
    // faint inner rule 2 px in and the outline, in the palette in force.
    static void drawPlate (juce::Graphics&, juce::Rectangle<float> r);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;

protected:
    // Whether the pointer moved since the press (more than the 3 px a hand
    // shakes), so that its release ends a drag rather than a click.
    bool wasDragged() const noexcept { return dragged; }

private:
    static constexpr float dragThreshold = 3.0f;

    bool dragged = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PaperPlate)
};
