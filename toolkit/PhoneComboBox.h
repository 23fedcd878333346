#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The combo box every box of the interface is made from: the framework's box
// with an empty name. showPopup() opens the standard menu of the box's items;
// a subclass may override it to offer its items another way (a sheet).
class PhoneComboBox : public juce::ComboBox
{
public:
    PhoneComboBox();

    void showPopup() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PhoneComboBox)
};
