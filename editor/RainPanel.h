#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/CaptionedKnob.h"
#include "editor/PanelCaption.h"
#include "toolkit/FrameTimer.h"

// The "rain" card on the WORLD page: how the rain layer sounds. Two toggles
// choose its voices, the resonant drops and the noise bed, and are a second
// view of the choice parameter rain_mode:
//
//   Resonant  Noise  rain_mode
//   on        off    0 "Resonant"
//   off       on     1 "Noise"
//   on        on     2 "Both"
//   off       off    3 "Off"
//
// Three knobs set the colour, how far the colour follows the rain, and the
// drive. A timer brings the toggles up to date every 166 ms, so host
// automation, presets and undo show within a sixth of a second.
// Message thread only.
class RainPanel : public juce::Component,
                  public FrameTimer
{
public:
    static constexpr int refreshMs = 166;

    explicit RainPanel (juce::AudioProcessorValueTreeState& state);
    ~RainPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    // Sets both toggles from rain_mode without notifications.
    void syncModeButtons();

    // The mode of the two toggle states, and the toggle states of a mode.
    static int modeOf (bool resonant, bool noise);
    static bool resonantIn (int mode) { return mode == 0 || mode == 2; }
    static bool noiseIn (int mode) { return mode == 1 || mode == 2; }

    juce::ToggleButton& getResonantToggle() noexcept { return resonantToggle; }
    juce::ToggleButton& getNoiseToggle() noexcept { return noiseToggle; }

private:
    void toggleClicked();

    juce::AudioProcessorValueTreeState& state;

    juce::ToggleButton resonantToggle, noiseToggle;
    PanelCaption resonantLabel, noiseLabel;

    CaptionedKnob colour, tracking, drive;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RainPanel)
};
