/*
 * Checks a panel of two toggles and three knobs against the choice parameter "rain_mode" and the
 * parameters behind the knobs. Automation enters through the host side of a parameter and reaches
 * the toggles when timerCallback runs, which the tests call themselves instead of waiting for the
 * timer. Clicks travel the other way, from a headless window through a toggle into the parameter.
 * The layout test also sizes a second panel on the same parameters, apart from the one on the
 * editor's canvas.
 */
#include "editor/RainPanel.h"
#include "tests/editor/EditorHarness.h"
#include "tests/support/HeadlessWindow.h"

using editorharness::EditorTest;
using editorharness::GestureCount;

namespace
{
// Indexed by the mode number, 0 to 3. Only failure messages read it, so a wrong order would
// misname a mode but fail no check.
const char* const modeNames[] { "Resonant", "Noise", "Both", "Off" };
} // namespace

class RainPanelTest : public EditorTest
{
protected:
    RainPanel& panel() { return *findOnCanvas<RainPanel>(); }

    // The cast is to a reference, so a parameter of another type throws here instead of giving a
    // meaningless index.
    int mode() { return dynamic_cast<juce::AudioParameterChoice&> (parameter ("rain_mode")).getIndex(); }
    // Automation works on the normalised value: with four modes, index 2 goes in as 2/3.
    void setMode (int m) { automate ("rain_mode", parameter ("rain_mode").convertTo0to1 ((float) m)); }
};

TEST_F (RainPanelTest, TheTogglesShowTheModeWithinOneRefresh)
{
    // The interval bounds how long a toggle can lag behind automation; 166 ms is about six
    // refreshes a second.
    EXPECT_EQ (panel().getTimerInterval(), RainPanel::refreshMs);
    EXPECT_EQ (RainPanel::refreshMs, 166);

    // The default "Noise".
    EXPECT_FALSE (panel().getResonantToggle().getToggleState());
    EXPECT_TRUE (panel().getNoiseToggle().getToggleState());

    // Starting from mode 1, each row changes at least one toggle, so a refresh that did nothing
    // would fail on every row.
    const struct { int mode; bool resonant, noise; } table[] {
        { 2, true, true }, { 3, false, false }, { 0, true, false }, { 1, false, true }, { 2, true, true },
    };

    for (const auto& row : table)
    {
        setMode (row.mode);
        panel().timerCallback();
        EXPECT_EQ (panel().getResonantToggle().getToggleState(), row.resonant) << modeNames[row.mode];
        EXPECT_EQ (panel().getNoiseToggle().getToggleState(), row.noise) << modeNames[row.mode];
        // A refresh that set the toggles as if they had been clicked could write a half-updated
        // mode over the automated one.
        EXPECT_EQ (mode(), row.mode) << "showing the mode writes nothing back";
    }

    // Even while the panel is not on screen.
    editor->showPage (synthPage);
    EXPECT_TRUE (panel().isTimerRunning());
}

TEST_F (RainPanelTest, ClickingTheTogglesSetsTheModeAsOneGesture)
{
    // The clicks go through the window at positions in the editor, so the panel's page has to be
    // the one shown.
    editor->showPage (worldPage);
    HeadlessWindow window (*editor);
    GestureCount gestures (parameter ("rain_mode"));

    auto click = [&] (juce::ToggleButton& toggle)
    {
        // The window holds the whole editor, so the toggle's centre is converted from its own
        // coordinates to the editor's.
        window.click (editor->getLocalPoint (&toggle, toggle.getLocalBounds().getCentre().toFloat()));
        window.pause (400);
        widgetharness::deliverMessages();
    };

    auto& resonant = panel().getResonantToggle();
    auto& noise = panel().getNoiseToggle();

    // From "Noise": both on, noise off, resonant off (nothing), noise on.
    click (resonant);
    EXPECT_EQ (mode(), 2);
    click (noise);
    EXPECT_EQ (mode(), 0);
    click (resonant);
    EXPECT_EQ (mode(), 3) << "both off is Off";
    EXPECT_FALSE (resonant.getToggleState());
    EXPECT_FALSE (noise.getToggleState());
    click (noise);
    EXPECT_EQ (mode(), 1);
    click (resonant);
    click (noise);
    EXPECT_EQ (mode(), 0);

    // Six clicks were made above. A click that wrote without a gesture, or that opened one for
    // each toggle, would upset these counts.
    EXPECT_EQ (gestures.begun, 6);
    EXPECT_EQ (gestures.ended, 6);

    // modeOf must undo resonantIn and noiseIn for each index: 0 gives (true, false) and comes back
    // as 0, 3 gives (false, false) and comes back as 3.
    for (int m = 0; m < 4; ++m)
    {
        EXPECT_EQ (RainPanel::modeOf (RainPanel::resonantIn (m), RainPanel::noiseIn (m)), m);
    }
}

TEST_F (RainPanelTest, AKnobWritesOnlyItsOwnParameter)
{
    // With both toggles on, the checks at the end of the loop notice a knob that switches either
    // of them off.
    setMode (2);
    panel().timerCallback();

    const struct { const char* id; const char* caption; } knobs[] { { "rain_color", "color" }, { "rain_track", "rain>color" }, { "rain_drive", "rain>level" } };

    for (const auto& k : knobs)
    {
        auto* knob = dynamic_cast<PhoneSlider*> (panel().findChildWithID (k.id));
        ASSERT_NE (knob, nullptr) << k.id;
        EXPECT_EQ (knob->getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        EXPECT_EQ (knob->getTextBoxWidth(), 52);
        EXPECT_EQ (knob->getTextBoxHeight(), 14);

        // The snapshot includes "rain_mode" and "rain_level", which belong to none of the three
        // knobs. The knob captioned "rain>level" has the id "rain_drive", so it must leave
        // "rain_level" alone.
        std::map<juce::String, float> before;
        for (const auto* id : { "rain_color", "rain_track", "rain_drive", "rain_mode", "rain_level" })
            before[id] = parameter (id).getValue();

        // The value is taken at 90 % of the knob's travel, so the parameter reads 0.9 only if knob
        // and parameter share the same range and skew. The synchronous notification has the
        // parameter written before it is read below.
        knob->setValue (knob->proportionOfLengthToValue (0.9), juce::sendNotificationSync);

        for (const auto& [id, value] : before)
        {
            if (id == k.id)
                EXPECT_NEAR (parameter (id).getValue(), 0.9f, 1.0e-4f);
            else
                EXPECT_EQ (parameter (id).getValue(), value) << k.id << " moved " << id;
        }

        EXPECT_TRUE (panel().getResonantToggle().getToggleState());
        EXPECT_TRUE (panel().getNoiseToggle().getToggleState());

        // Its caption under it.
        auto* label = editorharness::labelWithText (panel(), k.caption);
        ASSERT_NE (label, nullptr) << k.caption;
        EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (knob->getX(), knob->getBottom() + 4, knob->getWidth(), 14));
    }
}

TEST_F (RainPanelTest, LayoutOnItsPageAndInAShortOrNarrowPanel)
{
    // The figures below hold for this size only, so another size ends the test here.
    ASSERT_EQ (panel().getBounds(), juce::Rectangle<int> (8, 534, 718, 352));

    auto labelled = [] (RainPanel& p, const char* text)
    {
        auto* label = editorharness::labelWithText (p, text);
        EXPECT_NE (label, nullptr) << text;
        return label != nullptr ? label->getBounds() : juce::Rectangle<int>();
    };
    auto knob = [] (RainPanel& p, const char* id) { return p.findChildWithID (id)->getBounds(); };

    // 694 x 328 of content: a left column of 173 and knobs of 116 centred in
    // the 304 below the title.
    auto& placed = panel();
    // Two rows of 38 with 6 between them need 82. Centred in the 304 that start at y = 36, they
    // begin at 36 + 111 = 147, and a toggle of 30 sits 4 lower in its row.
    EXPECT_EQ (labelled (placed, "resonant"), juce::Rectangle<int> (16, 147, 101, 38));
    EXPECT_EQ (placed.getResonantToggle().getBounds(), juce::Rectangle<int> (121, 151, 56, 30));
    EXPECT_EQ (labelled (placed, "noise"), juce::Rectangle<int> (16, 191, 101, 38));
    EXPECT_EQ (placed.getNoiseToggle().getBounds(), juce::Rectangle<int> (121, 195, 56, 30));
    // The knobs share 694 - 173 = 521 as 173, 173 and the remaining 175, each less 4 on both
    // sides, hence the widths 165, 165 and 167. A knob with its caption takes 116 + 18 = 134, so
    // it starts at 36 + (304 - 134) / 2 = 121.
    EXPECT_EQ (knob (placed, "rain_color"), juce::Rectangle<int> (189, 121, 165, 116));
    EXPECT_EQ (knob (placed, "rain_track"), juce::Rectangle<int> (362, 121, 165, 116));
    EXPECT_EQ (knob (placed, "rain_drive"), juce::Rectangle<int> (535, 121, 167, 116));

    // Shorter than 24 + 134 + 24: the knobs shrink to what is left less 18.
    RainPanel loose (processor.parameters);
    // A height of 150 leaves 150 - 24 - 24 = 102 under the title, and 102 - 18 = 84 for a knob.
    // The toggle rows need 82 and still fit, so they are only centred anew.
    loose.setSize (718, 150);
    EXPECT_EQ (knob (loose, "rain_color"), juce::Rectangle<int> (189, 36, 165, 84));
    EXPECT_EQ (loose.getResonantToggle().getBounds(), juce::Rectangle<int> (121, 50, 56, 30));
    EXPECT_EQ (loose.getNoiseToggle().getBounds(), juce::Rectangle<int> (121, 94, 56, 30));

    // Narrow: no room for the labels; the toggles keep their size.
    loose.setSize (200, 352);
    EXPECT_EQ (labelled (loose, "resonant").getWidth(), 0);
    // The column is 176 / 4 = 44 wide, 36 within its gaps. The toggle of 56 stays centred on x =
    // 34 and therefore starts at 6, outside the margin of 12.
    EXPECT_EQ (loose.getResonantToggle().getBounds(), juce::Rectangle<int> (6, 151, 56, 30));
    EXPECT_EQ (knob (loose, "rain_drive").getRight(), 200 - 16);
}

TEST_F (RainPanelTest, LabelsAreRightAlignedLowerCaseInTheSecondaryInk)
{
    for (const auto* text : { "resonant", "noise" })
    {
        auto* label = editorharness::labelWithText (panel(), text);
        ASSERT_NE (label, nullptr) << text;
        EXPECT_EQ (label->getJustificationType(), juce::Justification::centredRight);
        // The colour is compared with the current palette instead of a fixed value, so the check
        // does not depend on the theme in use.
        EXPECT_EQ (label->findColour (juce::Label::textColourId), getPalette()[4]);
        EXPECT_NEAR (label->getFont().getHeight(), 12.5f, 0.01f);
        EXPECT_NEAR (label->getFont().getExtraKerningFactor(), 0.08f, 1.0e-4f);
    }
}
