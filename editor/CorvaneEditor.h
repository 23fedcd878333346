#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class CorvaneProcessor;

// The instrument's window on its 1300 x 960 design canvas.
class CorvaneEditor : public juce::AudioProcessorEditor
{
public:
    explicit CorvaneEditor (CorvaneProcessor& processor);
    ~CorvaneEditor() override;

    void paint (juce::Graphics&) override;

private:
    CorvaneProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvaneEditor)
};
