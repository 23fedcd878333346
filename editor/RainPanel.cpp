/*
 * Binds two toggles and three knobs to the parameter state and lays them out on the card. A click
 * on a toggle folds both toggle states into one mode and writes it as a host gesture. The timer
 * works the other way, unfolding the parameter's value into both toggles without notifications, so
 * the two directions don't feed each other. The knobs attach to their own parameters by ID and
 * take no part in this exchange.
 */
#include "editor/RainPanel.h"

#include "editor/PanelHelpers.h"
#include "toolkit/Theme.h"

namespace
{
const char* const modeParameter = "rain_mode";

juce::Font toggleLabelFont()
{
    return makeCapsFont (12.5f).withExtraKerningFactor (0.08f);
}
} // namespace

RainPanel::RainPanel (juce::AudioProcessorValueTreeState& s)
    : state (s),
      resonantLabel ("Resonant", toggleLabelFont(), juce::Justification::centredRight),
      noiseLabel ("Noise", toggleLabelFont(), juce::Justification::centredRight),
      colour (s, "rain_color", "Color"),
      tracking (s, "rain_track", "Rain>Color"),
      drive (s, "rain_drive", "Rain>Level")
{
    for (auto* toggle : { &resonantToggle, &noiseToggle })
    {
        toggle->onClick = [this] { toggleClicked(); };
        addAndMakeVisible (*toggle);
    }

    addAndMakeVisible (resonantLabel);
    addAndMakeVisible (noiseLabel);

    // Runs before the first timer tick, so the toggles open in the parameter's state and not both
    // off.
    syncModeButtons();
    startTimer (refreshMs);

    colour.addTo (*this);
    tracking.addTo (*this);
    drive.addTo (*this);
}

RainPanel::~RainPanel()
{
    stopTimer();
}

int RainPanel::modeOf (bool resonant, bool noise)
{
    if (resonant)
        return noise ? 2 : 0;

    return noise ? 1 : 3;
}

// The toggle has already flipped its own state.
void RainPanel::toggleClicked()
{
    auto* parameter = state.getParameter (modeParameter);

    if (parameter == nullptr)
        return;

    // Both toggles are read because a click changes just half of the mode: with Resonant on,
    // switching Noise on gives modeOf (true, true) = 2.
    const int mode = modeOf (resonantToggle.getToggleState(), noiseToggle.getToggleState());
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) mode));
    parameter->endChangeGesture();
}

void RainPanel::syncModeButtons()
{
    bool resonant = false, noise = true;

    if (auto* parameter = state.getParameter (modeParameter))
    {
        const int mode = juce::roundToInt (parameter->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter->getValue())));
        resonant = resonantIn (mode);
        noise = noiseIn (mode);
    }

    // A notification here would run onClick and write the mode back to the host as a new gesture
    // on a mere refresh.
    resonantToggle.setToggleState (resonant, juce::dontSendNotification);
    noiseToggle.setToggleState (noise, juce::dontSendNotification);
}

void RainPanel::timerCallback()
{
    syncModeButtons();
}

//==============================================================================
void RainPanel::resized()
{
    const int cw = juce::jmax (getWidth() - 24, 0);
    const int ch = juce::jmax (getHeight() - 24, 0);
    const int t = juce::jmin (24, ch);
    const int a = ch - t;

    // The toggles, each right of its label, in the left quarter.
    const int c = juce::jmin (cw / 4, cw);
    const int i = c - 8;
    const int l = juce::jmax (juce::jmin (i, c - 72), 0);
    // Two label rows 38 high and 44 apart make a block of 82, centred below the title strip.
    const int b = t + (a - 82) / 2;
    const int toggleX = 16 + l + (i - l - 56) / 2;

    resonantLabel.setBounds (nonNegative (16, b + 12, l, 38));
    resonantToggle.setBounds (toggleX, b + 16, 56, 30);
    noiseLabel.setBounds (nonNegative (16, b + 56, l, 38));
    noiseToggle.setBounds (toggleX, b + 60, 56, 30);

    // The knobs in columns of a quarter each, the last one taking the rest;
    // a knob block of 116 + 18 centred when it fits, else the knob shrinks.
    const int columnWidth = cw / 4;
    const bool fits = a >= 134;
    const int offset = fits ? (a - 134) / 2 : 0;
    const int knobHeight = fits ? 116 : a - 18;
    CaptionedKnob* knobs[] { &colour, &tracking, &drive };

    for (int k = 0; k < 3; ++k)
    {
        // With cw = 402 a column is 100 wide, so the third knob's column starts at 312 and is 102
        // wide, ending at the right margin, 414.
        const int x = 12 + c + k * columnWidth;
        const int width = k == 2 ? 12 + cw - x : columnWidth;
        knobs[k]->place (nonNegative (x + 4, 12 + t + offset, width - 8, knobHeight), 4, 14);
    }
}

void RainPanel::paint (juce::Graphics& g)
{
    drawPanelCard (g, *this, "rain");
}
