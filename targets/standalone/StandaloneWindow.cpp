/*
 * Builds the program's window and drives the plug-in holder behind it. The holder has to exist
 * before updateContent(), which needs its processor, and the content gives the window its size
 * before the placement is restored. The paint and visibility overrides tell the placement when it
 * may start correcting the window's position.
 */
#include "targets/standalone/StandaloneWindow.h"

#include "targets/standalone/StandaloneContent.h"

StandaloneWindow::StandaloneWindow (const juce::String& title, juce::Colour backgroundColour,
                                    juce::PropertySet* settings, std::function<void()> quitRequested)
    : DocumentWindow (title, backgroundColour, DocumentWindow::minimiseButton | DocumentWindow::closeButton),
      onQuitRequested (std::move (quitRequested)),
      placement (*this, settings)
{
    setConstrainer (&constrainer);
    setTitleBarButtonsRequired (DocumentWindow::minimiseButton | DocumentWindow::closeButton, false);

    Component::addAndMakeVisible (optionsButton);
    optionsButton.addListener (this);
    optionsButton.setTriggeredOnMouseDown (true);

    // Without audio input, the holder never mutes an input; its own default
    // device is opened, MIDI devices only when the user picks them.
    pluginHolder = std::make_unique<juce::StandalonePluginHolder> (settings, false, juce::String(), nullptr,
                                                                   juce::Array<juce::StandalonePluginHolder::PluginInOuts>(), false);
    updateContent();
    placement.restore();

    // A generic editor is not the processor's active editor, so setResizable() is not called for
    // it.
    if (auto* processor = getAudioProcessor())
        if (auto* editor = processor->getActiveEditor())
            setResizable (editor->isResizable(), false);
}

StandaloneWindow::~StandaloneWindow()
{
    // Saved first, while the native window whose position is read still exists.
    placement.save();
    pluginHolder->stopPlaying();
    // The content's destructor calls the processor, so it must run before the holder deletes it.
    clearContentComponent();
    pluginHolder = nullptr;
}

void StandaloneWindow::resetToDefaultState()
{
    pluginHolder->stopPlaying();
    clearContentComponent();
    pluginHolder->deletePlugin();

    // Left in place, the old state could be loaded again from the settings at a later start.
    if (auto* settings = pluginHolder->settings.get())
        settings->removeValue ("filterState");

    pluginHolder->createPlugin();
    updateContent();
    pluginHolder->startPlaying();
}

void StandaloneWindow::closeButtonPressed()
{
    if (onQuitRequested)
        onQuitRequested();
}

void StandaloneWindow::resized()
{
    DocumentWindow::resized();
    // A title bar 26 high gives a button 18 high, with 2 left below it.
    optionsButton.setBounds (8, 6, 60, getTitleBarHeight() - 8);
}

void StandaloneWindow::paint (juce::Graphics& g)
{
    DocumentWindow::paint (g);
    placement.windowPainted();
}

void StandaloneWindow::visibilityChanged()
{
    DocumentWindow::visibilityChanged();

    // Hiding the window comes through here too, and must not restart the placement's timer.
    if (isVisible())
        placement.windowShown();
}

void StandaloneWindow::handleMenuResult (int result)
{
    switch (result)
    {
        case audioSettingsItem: pluginHolder->showAudioSettingsDialog(); break;
        case saveStateItem:     pluginHolder->askUserToSaveState(); break;
        case loadStateItem:     pluginHolder->askUserToLoadState(); break;
        case resetStateItem:    resetToDefaultState(); break;
        default: break;
    }
}

void StandaloneWindow::buttonClicked (juce::Button*)
{
    juce::PopupMenu menu;
    menu.addItem (audioSettingsItem, TRANS ("Audio/MIDI Settings..."));
    menu.addSeparator();
    menu.addItem (saveStateItem, TRANS ("Save current state..."));
    menu.addItem (loadStateItem, TRANS ("Load a saved state..."));
    menu.addSeparator();
    menu.addItem (resetStateItem, TRANS ("Reset to default state"));

    // The menu answers after this method has returned, when the window may already be gone, hence
    // the SafePointer. A result of 0 means the menu was dismissed, which is why the items count
    // from 1.
    menu.showMenuAsync (juce::PopupMenu::Options(), [window = SafePointer<StandaloneWindow> (this)] (int result)
    {
        if (window != nullptr && result != 0)
            window->handleMenuResult (result);
    });
}

void StandaloneWindow::updateContent()
{
    auto* content = new StandaloneContent (*getAudioProcessor());
    // The constrainer holds a bare pointer, so it has to be given each new content.
    constrainer.setContent (content);
    setContentOwned (content, true);
}
