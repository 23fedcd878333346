#include "targets/standalone/StandaloneApp.h"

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
}

void StandaloneApp::shutdown()
{
    mainWindow = nullptr;
    appProperties.saveIfNeeded();
}

void StandaloneApp::systemRequestedQuit()
{
    requestQuit();
}

void StandaloneApp::requestQuit()
{
    if (mainWindow != nullptr)
        mainWindow->getPluginHolder().savePluginState();

    // A modal dialog (the device settings, a file chooser, an alert) is closed
    // first; its loop ends on a later message, after which quitting is tried
    // again.
    if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        juce::Timer::callAfterDelay (100, []
        {
            if (auto* app = StandaloneApp::getInstance())
                app->requestQuit();
        });
        return;
    }

    quit();
}

StandaloneApp* StandaloneApp::getInstance()
{
    return dynamic_cast<StandaloneApp*> (juce::JUCEApplicationBase::getInstance());
}

// The framework's standalone client starts the program through this.
JUCE_CREATE_APPLICATION_DEFINE (StandaloneApp)
