#include "editor/CorvaneEditor.h"

#include "core/CorvaneProcessor.h"

CorvaneEditor::CorvaneEditor (CorvaneProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p)
{
    setSize (1300, 960);
}

CorvaneEditor::~CorvaneEditor() = default;

void CorvaneEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff101018));
}
