#pragma once

#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/PanelCaption.h"
#include "toolkit/PhoneSlider.h"

// One knob of an instrument panel: a rotary knob (horizontal and vertical
// drag) bound to its parameter, its editable value box below it (52 x 14) in
// the compact value text, and its caption. The knob's component ID is the
// parameter ID. A parameter the tree does not hold leaves the knob unbound.
class CaptionedKnob
{
public:
    CaptionedKnob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId,
                   const juce::String& captionText, const juce::String& tooltip = {});

    // Makes the knob and its caption visible children of the panel.
    void addTo (juce::Component& panel);

    // The knob over the area and its caption in the band of the given height
    // `gap` px below it.
    void place (juce::Rectangle<int> knobArea, int gap, int captionHeight);

    PhoneSlider knob;
    PanelCaption caption;

private:
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CaptionedKnob)
};
