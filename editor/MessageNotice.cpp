/*
 * Puts up a titled message with one OK button and returns at once.
 */
#include "editor/MessageNotice.h"

void showMessageNotice (juce::Component* concerning, const juce::String& title, const juce::String& message)
{
    // With a null callback nothing is reported back when the user closes the box.
    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::InfoIcon)
                                      .withTitle (title)
                                      .withMessage (message)
                                      .withButton ("OK")
                                      .withAssociatedComponent (concerning),
                                  nullptr);
}
