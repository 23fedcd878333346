#pragma once

#include <memory>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/CaptionedKnob.h"

// The kit designer on the DRUMS page: eleven knobs over the drum kit's sound,
// kick, snare and hat in the upper row and the drum bus's character in the
// lower one. Every knob is bound to its parameter (its component ID). The
// drum sound itself is the sound engine's. Message thread only.
class DrumPanel : public juce::Component
{
public:
    struct Knob
    {
        const char* caption;
        const char* parameterId;
        const char* tooltip;
    };

    static constexpr int numKnobs = 11;
    static constexpr int upperRowKnobs = 6;
    static const Knob knobTable[numKnobs];

    explicit DrumPanel (juce::AudioProcessorValueTreeState& state);
    ~DrumPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void layOutRow (juce::Rectangle<int> row, int first, int count);

    std::vector<std::unique_ptr<CaptionedKnob>> knobs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DrumPanel)
};
