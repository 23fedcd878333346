#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The instrument's engraved look for every framework control: flat grounds in
// the palette's colours, hairline outlines with a faint inner rule, hatching
// in place of gradients, small-capital lettering and ticked dials.
//
// The editor owns one instance and installs it on itself; its children
// inherit it. It keeps no state: every override reads the palette in force
// and the embedded fonts when it draws, so a theme switch needs a repaint and
// one call of applyPalette() for the colours the framework keeps in the look
// and feel's colour table.
//
// Styles chosen by component ID:
//   "tab"      (TextButton)  page tab: no ground, accent bar under the selected tab
//   "strike"   (TextButton)  a lightning bolt left of the text
//   "demo"     (TextButton)  the update notice: accent outline and text while not pressed
//   "valuebox" (Label)       the value box of every slider (set by createSliderTextBox)
//   "readout"  (Label)       lines of figures: each line of the text on a row of its own,
//                            narrowed (down to 0.6) rather than wrapped when it is too wide
class CorvaneLookAndFeel : public juce::LookAndFeel_V4
{
public:
    static constexpr const char* tabId = "tab";
    static constexpr const char* strikeId = "strike";
    static constexpr const char* updateNoticeId = "demo";
    static constexpr const char* valueBoxId = "valuebox";
    static constexpr const char* readoutId = "readout";

    CorvaneLookAndFeel();

    // Refills the framework colour IDs from the palette in force, the
    // framework's own dialogs included; the editor calls it after every
    // setNightTheme().
    void applyPalette();

    // Button
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&,
                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    // TextEditor
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    // The caret blinks on its window's refreshes, and only while its box has the focus (TextCaret).
    juce::CaretComponent* createCaretComponent (juce::Component* keyFocusOwner) override;

    // PopupMenu
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    juce::Font getPopupMenuFont() override;

    // ComboBox
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    // Label
    void drawLabel (juce::Graphics&, juce::Label&) override;

    // Slider
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;

    // TooltipWindow
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

private:
    void drawReadout (juce::Graphics&, juce::Label&);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvaneLookAndFeel)
};
