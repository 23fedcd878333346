#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "toolkit/CorvaneLookAndFeel.h"

class CorvaneProcessor;

// The instrument's window on its 1300 x 960 design canvas.
class CorvaneEditor : public juce::AudioProcessorEditor
{
public:
    explicit CorvaneEditor (CorvaneProcessor& processor);
    ~CorvaneEditor() override;

    void paint (juce::Graphics&) override;

    // Switches between the night and day palettes and remembers the choice in
    // the processor's state.
    void applyTheme (bool night);

private:
    CorvaneProcessor& processor;
    CorvaneLookAndFeel lookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvaneEditor)
};
