#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>
// The framework's plug-in holder, which the framework's own standalone
// window uses as well.
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <functional>
#include <memory>

#include "targets/standalone/StandaloneConstrainer.h"
#include "targets/standalone/WindowPlacement.h"

class StandaloneContent;

// The standalone program's one window: the instrument's editor under a title
// bar with an "Options" menu on its left (audio and MIDI settings, saving and
// loading the state as a file, back to the default state) and the minimise
// and close buttons on its right. It owns the framework's plug-in holder,
// which makes the processor, runs it on the audio and MIDI devices and keeps
// the devices and the instrument's state in the settings given.
//
// The close button asks the application to quit (onQuitRequested), which
// saves the state. The window's place is kept in the settings when the
// window goes and given back, on its screen, when it is made
// (WindowPlacement).
//
// Message thread only.
class StandaloneWindow : public juce::DocumentWindow,
                         private juce::Button::Listener
{
public:
    // The settings are not owned and must outlive the window.
    StandaloneWindow (const juce::String& title, juce::Colour backgroundColour,
                      juce::PropertySet* settings, std::function<void()> onQuitRequested);
    ~StandaloneWindow() override;

    juce::StandalonePluginHolder& getPluginHolder() noexcept { return *pluginHolder; }
    juce::AudioProcessor* getAudioProcessor() const noexcept { return pluginHolder->processor.get(); }
    juce::AudioDeviceManager& getDeviceManager() const noexcept { return pluginHolder->deviceManager; }

    // Makes the processor anew, with its default state and without the state
    // saved in the settings.
    void resetToDefaultState();

    void closeButtonPressed() override;
    void resized() override;
    void paint (juce::Graphics&) override;
    void visibilityChanged() override;

    // The "Options" menu's items.
    enum MenuItem
    {
        audioSettingsItem = 1,
        saveStateItem,
        loadStateItem,
        resetStateItem
    };
    void handleMenuResult (int result);

private:
    void buttonClicked (juce::Button*) override;
    void updateContent();

    std::function<void()> onQuitRequested;
    juce::TextButton optionsButton { "Options" };
    StandaloneConstrainer constrainer { *this };
    std::unique_ptr<juce::StandalonePluginHolder> pluginHolder;
    WindowPlacement placement;

    JUCE_DECLARE_NON_COPYABLE (StandaloneWindow)
};
