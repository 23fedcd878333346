#include "editor/CorvaneEditor.h"

#include "core/CorvaneProcessor.h"
#include "toolkit/Theme.h"

CorvaneEditor::CorvaneEditor (CorvaneProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p)
{
    setLookAndFeel (&lookAndFeel);
    applyTheme (processor.parameters.state.getProperty ("nightTheme", true));
    setSize (1300, 960);
}

CorvaneEditor::~CorvaneEditor()
{
    setLookAndFeel (nullptr);
}

void CorvaneEditor::applyTheme (bool night)
{
    setNightTheme (night);
    lookAndFeel.applyPalette();
    processor.parameters.state.setProperty ("nightTheme", night, nullptr);
    sendLookAndFeelChange();
    repaint();
}

void CorvaneEditor::paint (juce::Graphics& g)
{
    g.fillAll (getPalette()[2]);
    drawGrainTexture (g, getLocalBounds());
}
