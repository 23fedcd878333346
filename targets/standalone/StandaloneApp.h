#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_data_structures/juce_data_structures.h>

#include <memory>

#include "targets/standalone/QuitSignals.h"
#include "targets/standalone/StandaloneWindow.h"

class CorvaneEditor;

// The standalone program: one window holding the instrument, run on the
// device settings file "Meridane.settings" in ~/.config (the audio and MIDI
// devices, the instrument's state, the window's place). Several copies may
// run at once; they share that file.
//
// Quitting, from the window's close button, from the system, or by Ctrl-C
// or SIGTERM (QuitSignals), goes through requestQuit. When loops that no
// session holds would go with the program, it first asks whether to save
// them as a session, to quit without them or to stay; asked to quit again
// while that question stands (another Ctrl-C), it saves them. Then it saves
// the instrument's state into the settings file, closes whatever modal
// dialog is open (trying again a moment later until none is left) and quits;
// shutdown destroys the window, which saves its place, and writes the
// settings file.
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

    // Asks about loops no session holds, then saves the instrument's state
    // and quits once no modal dialog is left.
    void requestQuit();

    // The question's answers, as its buttons return them: "Save session"
    // (key s), "Discard loops" (key d), "Stay" (Escape).
    enum QuitAnswer { stayAnswer = 0, saveLoopsAnswer = 1, discardLoopsAnswer = 2 };
    static constexpr const char* quitQuestionTitle = "Quit Meridane";
    static constexpr const char* quitQuestionText = "The loops you recorded are not saved in a session, and they go when "
                                                    "Meridane quits. Save them as a session first?";

    // The running program's application, or nullptr (in a test, say).
    static StandaloneApp* getInstance();

    StandaloneWindow* getMainWindow() const noexcept { return mainWindow.get(); }
    juce::ApplicationProperties& getAppProperties() noexcept { return appProperties; }

private:
    CorvaneEditor* findEditor() const;
    bool closeModalDialogsFirst();
    void askAboutLoops (CorvaneEditor& editor);
    void answerQuitQuestion (int answer);

    juce::ApplicationProperties appProperties;
    std::unique_ptr<StandaloneWindow> mainWindow;
    std::unique_ptr<QuitSignals> quitSignals;

    // The question about the loops while it is open; once it is answered
    // with save or discard, quitting asks no more.
    juce::Component::SafePointer<juce::Component> quitQuestion;
    bool loopsSettled = false;

    JUCE_DECLARE_NON_COPYABLE (StandaloneApp)
};
