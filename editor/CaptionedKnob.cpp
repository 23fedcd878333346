/*
 * Builds a rotary knob bound to a parameter, and adds and places it together with its caption.
 */
#include "editor/CaptionedKnob.h"

#include "toolkit/FormatCompactValue.h"

CaptionedKnob::CaptionedKnob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId,
                              const juce::String& captionText, const juce::String& tooltip)
    : knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow),
      caption (captionText, PanelCaption::captionFont())
{
    constexpr float pi = juce::MathConstants<float>::pi;

    knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 52, 14);
    // Clockwise from the top, the sweep runs from 225 to 495 degrees: 270 degrees with the gap at
    // the bottom. The last argument stops a drag at either end.
    knob.setRotaryParameters (1.25f * pi, 2.75f * pi, true);
    knob.setComponentID (parameterId);
    knob.setTooltip (tooltip);

    if (state.getParameter (parameterId) != nullptr)
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (state, parameterId, knob);

    // After the attachment, which installs the parameter's own long text.
    knob.textFromValueFunction = [] (double v) { return formatCompactValue (v); };
    // The attachment has already filled the box with the parameter's own text, so it is written
    // again through the new function.
    knob.updateText();
}

void CaptionedKnob::addTo (juce::Component& panel)
{
    panel.addAndMakeVisible (knob);
    panel.addAndMakeVisible (caption);
}

void CaptionedKnob::place (juce::Rectangle<int> knobArea, int gap, int captionHeight)
{
    knob.setBounds (knobArea);
    caption.setBounds (knobArea.getX(), knobArea.getBottom() + gap, knobArea.getWidth(), captionHeight);
}
