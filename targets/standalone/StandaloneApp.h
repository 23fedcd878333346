#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_data_structures/juce_data_structures.h>

#include <memory>

#include "targets/standalone/StandaloneWindow.h"

// The standalone program: one window holding the instrument, run on the
// device settings file "Meridane.settings" in ~/.config (the audio and MIDI
// devices, the instrument's state, the window's place). Several copies may
// run at once; they share that file.
//
// Quitting, from the window's close button or from the system, goes through
// requestQuit: it saves the instrument's state into the settings file, closes
// whatever modal dialog is open (trying again a moment later until none is
// left) and then quits; shutdown destroys the window, which saves its place,
// and writes the settings file.
//
// Message thread only.
class StandaloneApp : public juce::JUCEApplication
{
public:
    StandaloneApp();
    ~StandaloneApp() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;

    // Saves the instrument's state and quits once no modal dialog is left.
    void requestQuit();

    // The running program's application, or nullptr (in a test, say).
    static StandaloneApp* getInstance();

    StandaloneWindow* getMainWindow() const noexcept { return mainWindow.get(); }
    juce::ApplicationProperties& getAppProperties() noexcept { return appProperties; }

private:
    juce::ApplicationProperties appProperties;
    std::unique_ptr<StandaloneWindow> mainWindow;

    JUCE_DECLARE_NON_COPYABLE (StandaloneApp)
};
