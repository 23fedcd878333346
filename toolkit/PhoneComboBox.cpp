/*
 * Leaves both construction and the menu to the framework's combo box.
 */
#include "toolkit/PhoneComboBox.h"

PhoneComboBox::PhoneComboBox() : juce::ComboBox (juce::String())
{
}

void PhoneComboBox::showPopup()
{
    juce::ComboBox::showPopup();
}
