#include "targets/standalone/StandaloneApp.h"

#include "editor/CorvaneEditor.h"
#include "editor/MessageNotice.h"

StandaloneApp::StandaloneApp()
{
    // Where the framework's own standalone application kept its settings, so
    // that the devices, the state and the place saved by an earlier version
    // are found again.
    juce::PropertiesFile::Options options;
    options.applicationName = getApplicationName();
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
   #if JUCE_LINUX || JUCE_BSD
    options.folderName = "~/.config";
   #else
    options.folderName = "";
   #endif
    appProperties.setStorageParameters (options);
}

StandaloneApp::~StandaloneApp() = default;

const juce::String StandaloneApp::getApplicationName()
{
    return juce::CharPointer_UTF8 (JucePlugin_Name);
}

const juce::String StandaloneApp::getApplicationVersion()
{
    return JucePlugin_VersionString;
}

bool StandaloneApp::moreThanOneInstanceAllowed()
{
    return true;
}

void StandaloneApp::anotherInstanceStarted (const juce::String&)
{
}

void StandaloneApp::initialise (const juce::String&)
{
    mainWindow = std::make_unique<StandaloneWindow> (getApplicationName(),
                                                     juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                                                     appProperties.getUserSettings(),
                                                     [this] { requestQuit(); });
    mainWindow->setVisible (true);

    // Set up once the message loop exists: in place of the framework's own
    // Ctrl-C handling, which quit without saving.
    quitSignals = std::make_unique<QuitSignals> ([this] { requestQuit(); });
}

void StandaloneApp::shutdown()
{
    quitSignals = nullptr;
    mainWindow = nullptr;
    appProperties.saveIfNeeded();
}

void StandaloneApp::systemRequestedQuit()
{
    requestQuit();
}

void StandaloneApp::requestQuit()
{
    // Asked again while the question stands: the loops are kept.
    if (quitQuestion != nullptr)
    {
        quitQuestion->exitModalState (saveLoopsAnswer);
        return;
    }

    if (auto* editor = findEditor(); editor != nullptr && ! loopsSettled && editor->getLoopPanel().getRecorder().holdsUnsavedLoops())
    {
        if (! closeModalDialogsFirst())
            askAboutLoops (*editor);
        return;
    }

    if (mainWindow != nullptr)
        mainWindow->getPluginHolder().savePluginState();

    if (! closeModalDialogsFirst())
        quit();
}

// A modal dialog (the device settings, a file chooser, an alert) is closed
// first; its loop ends on a later message, after which quitting is tried
// again. False when none was open.
bool StandaloneApp::closeModalDialogsFirst()
{
    if (! juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        return false;

    juce::Timer::callAfterDelay (100, []
    {
        if (auto* app = StandaloneApp::getInstance())
            app->requestQuit();
    });
    return true;
}

CorvaneEditor* StandaloneApp::findEditor() const
{
    auto* processor = mainWindow != nullptr ? mainWindow->getAudioProcessor() : nullptr;
    return processor != nullptr ? dynamic_cast<CorvaneEditor*> (processor->getActiveEditor()) : nullptr;
}

void StandaloneApp::askAboutLoops (CorvaneEditor& editor)
{
    // In the editor's look, over the editor.
    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::QuestionIcon)
                                      .withTitle (quitQuestionTitle)
                                      .withMessage (quitQuestionText)
                                      .withButton ("Save session")
                                      .withButton ("Discard loops")
                                      .withButton ("Stay")
                                      .withAssociatedComponent (&editor),
                                  [] (int answer)
                                  {
                                      if (auto* app = StandaloneApp::getInstance())
                                          app->answerQuitQuestion (answer);
                                  });
    quitQuestion = juce::Component::getCurrentlyModalComponent();
}

void StandaloneApp::answerQuitQuestion (int answer)
{
    quitQuestion = nullptr;

    if (answer == saveLoopsAnswer)
    {
        auto* editor = findEditor();
        if (editor == nullptr)
            return;

        auto& panel = editor->getLoopPanel();
        if (! panel.saveSession())
        {
            // What went wrong stands on the LOOPS page as well; nothing is
            // lost, since the program stays.
            showMessageNotice (editor, quitQuestionTitle, "The loops could not be saved: "
                                                          + panel.getRecorder().statusText
                                                          + " Meridane stays open.");
            return;
        }
    }
    else if (answer != discardLoopsAnswer)
    {
        return;
    }

    loopsSettled = true;
    requestQuit();
}

StandaloneApp* StandaloneApp::getInstance()
{
    return dynamic_cast<StandaloneApp*> (juce::JUCEApplicationBase::getInstance());
}

// The framework's standalone client starts the program through this.
JUCE_CREATE_APPLICATION_DEFINE (StandaloneApp)
