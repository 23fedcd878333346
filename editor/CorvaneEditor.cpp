#include "editor/CorvaneEditor.h"

#include "core/CorvaneProcessor.h"
#include "toolkit/Theme.h"

CorvaneEditor::CorvaneEditor (CorvaneProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p)
{
    setLookAndFeel (&lookAndFeel);

    // The framework resolves a font that names no typeface through the
    // process-wide default look and feel, not the component's: while this
    // editor is open, ours is the default, so plain text (text editors, labels,
    // the keyboard's key names) is drawn in the text face.
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    applyTheme (processor.parameters.state.getProperty ("nightTheme", true));
    setSize (1300, 960);
}

CorvaneEditor::~CorvaneEditor()
{
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &lookAndFeel)
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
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
