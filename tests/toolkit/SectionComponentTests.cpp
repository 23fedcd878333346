#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/HeadlessWindow.h"
#include "tests/toolkit/PaintProbe.h"
#include "tests/toolkit/WidgetHarness.h"
#include "toolkit/CorvaneLookAndFeel.h"
#include "toolkit/FontCompat.h"
#include "toolkit/FormatCompactValue.h"
#include "toolkit/SectionComponent.h"
#include "toolkit/Theme.h"

using namespace paintprobe;
using namespace widgetharness;

namespace
{

class SectionComponentTest : public ::testing::Test
{
protected:
    TestParameterTree tree;
    CorvaneLookAndFeel lookAndFeel;

    // The controls of a group in the order they were added, and their
    // captions (a group's children alternate control, caption).
    static juce::Component& control (SectionComponent& group, int index) { return *group.getChildComponent (2 * index); }
    static juce::Label& caption (SectionComponent& group, int index)
    {
        return *dynamic_cast<juce::Label*> (group.getChildComponent (2 * index + 1));
    }

    // Pixels of the area that lie nearer the colour than any of the others
    // (and not more than a quarter of the way to the nearest of them).
    static int countNearest (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour,
                             std::initializer_list<juce::Colour> others)
    {
        auto distance = [] (juce::Colour a, juce::Colour b)
        {
            return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
        };

        return countPixels (image, area, [&] (juce::Colour c)
        {
            for (auto other : others)
                if (distance (c, colour) * 3 >= distance (c, other))
                    return false;

            return true;
        });
    }

    static PhoneSlider& knob (SectionComponent& group, int index)
    {
        return *dynamic_cast<PhoneSlider*> (&control (group, index));
    }
};

TEST (FormatCompactValue, ThousandsHundredsAndTheRest)
{
    const struct { double value; const char* text; } cases[] = {
        { 1500.0, "1.50k" }, { 1234.5, "1.23k" }, { 1100.0, "1.10k" }, { 20000.0, "20.00k" }, { -1500.0, "-1.50k" },
        { 440.0, "440" }, { -150.0, "-150" }, { 999.6, "1000" }, { 100.0, "100" },
        { 99.999, "100.00" }, { -99.999, "-100.00" }, { 0.35, "0.35" }, { 0.5, "0.50" }, { 0.0, "0.00" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (formatCompactValue (c.value), juce::String (c.text)) << c.value;
}

//==============================================================================
TEST_F (SectionComponentTest, ThreeKnobsIn300By200FormOneRow)
{
    SectionComponent group (tree.state, "FILTER");
    group.addKnob ("cutoff", "Cutoff");
    group.addKnob ("resonance", "Res");
    group.addKnob ("drift", "Drift");
    group.setSize (300, 200);

    // 280 px shared by weight: 93, 93, 94; each knob block 123 px high
    // (its 89-px column plus 34) centred in the 166 px below the title.
    EXPECT_EQ (control (group, 0).getBounds(), juce::Rectangle<int> (12, 45, 89, 109));
    EXPECT_EQ (caption (group, 0).getBounds(), juce::Rectangle<int> (12, 154, 89, 14));
    EXPECT_EQ (control (group, 1).getBounds(), juce::Rectangle<int> (105, 45, 89, 109));
    EXPECT_EQ (control (group, 2).getBounds(), juce::Rectangle<int> (198, 45, 90, 110));
}

TEST_F (SectionComponentTest, SixKnobsIn300By230StaggerOverTwoRows)
{
    SectionComponent group (tree.state, "AMP ENV");

    for (auto* id : { "attack", "decay", "sustain", "release", "level", "pan" })
        group.addKnob (id, id);

    group.setSize (300, 230);

    // Knob size 64, step 43, captions 80 wide; row A at 22, row B at 125.
    const int xs[] = { 10, 53, 96, 139, 182, 225 };
    const int captionXs[] = { 10, 45, 88, 131, 174, 210 };

    for (int i = 0; i < 6; ++i)
    {
        SCOPED_TRACE (i);
        const int y = i % 2 == 0 ? 22 : 125;
        EXPECT_EQ (control (group, i).getBounds(), juce::Rectangle<int> (xs[i], y, 64, 80));
        EXPECT_EQ (caption (group, i).getBounds(), juce::Rectangle<int> (captionXs[i], y + 64 + 19, 80, 14));
    }
}

TEST_F (SectionComponentTest, OnlyGroupsWithoutVerticalSlidersStagger)
{
    // Six items in 300 x 230 stagger when five are knobs and the sixth is a
    // choice or a switch, never when it is a vertical slider.
    const struct { const char* sixth; bool staggers; } cases[] = {
        { "choice", true }, { "toggle", true }, { "slider", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sixth);
        SectionComponent group (tree.state, "MIX");

        for (auto* id : { "attack", "decay", "sustain", "release", "drift" })
            group.addKnob (id, id);

        const juce::String sixth (c.sixth);

        if (sixth == "choice")
            group.addChoice ("wave", "Wave");
        else if (sixth == "toggle")
            group.addToggle ("hold", "Hold");
        else
            group.addVSlider ("level", "Level");

        group.setSize (300, 230);
        EXPECT_EQ (control (group, 0).getY() != control (group, 1).getY(), c.staggers);
    }
}

TEST_F (SectionComponentTest, StackedLayoutGivesEachItemABandOfItsWeight)
{
    SectionComponent group (tree.state, "VOICE");
    group.addKnob ("drift", "Drift");
    group.addKnob ("detune", "Detune");
    group.addChoice ("wave", "Wave");
    group.setStackedLayout();
    group.setSize (200, 300);

    // Three bands of 90 px from y = 22 in a 172-px column.
    EXPECT_EQ (control (group, 0).getBounds(), juce::Rectangle<int> (73, 25, 54, 70));
    EXPECT_EQ (caption (group, 0).getBounds(), juce::Rectangle<int> (14, 95, 172, 14));
    EXPECT_EQ (control (group, 1).getBounds(), juce::Rectangle<int> (73, 115, 54, 70));
    EXPECT_EQ (control (group, 2).getBounds(), juce::Rectangle<int> (14, 223, 172, 34));
    EXPECT_EQ (caption (group, 2).getBounds(), juce::Rectangle<int> (14, 275, 172, 14));
}

TEST_F (SectionComponentTest, PreferredHeightCountsKnobsAndSlidersAsTallerThanTheRest)
{
    SectionComponent group (tree.state, "OSC 1");
    group.addKnob ("cutoff", "Cutoff");
    group.addKnob ("resonance", "Res");
    group.addChoice ("wave", "Wave");
    EXPECT_EQ (group.getPreferredHeight(), 186);

    group.addVSlider ("level", "Level");
    group.addToggle ("hold", "Hold");
    group.addButton ("STRIKE", [] {}, CorvaneLookAndFeel::strikeId);
    EXPECT_EQ (group.getPreferredHeight(), 186 + 54 + 50 + 50);
}

//==============================================================================
TEST_F (SectionComponentTest, ControlsCarryTheirParametersBothWays)
{
    SectionComponent group (tree.state, "OSC 1");
    group.addKnob ("cutoff", "Cutoff");
    group.addVSlider ("level", "Level");
    group.addChoice ("wave", "Wave");
    group.addToggle ("hold", "Hold");
    group.setSize (400, 200);

    auto& cutoff = knob (group, 0);
    auto& level = *dynamic_cast<PhoneSlider*> (&control (group, 1));
    auto& wave = *dynamic_cast<PhoneComboBox*> (&control (group, 2));
    auto& hold = *dynamic_cast<juce::ToggleButton*> (&control (group, 3));

    // The parameters' values show in the controls.
    EXPECT_NEAR (cutoff.getValue(), 1200.0, 0.5);
    EXPECT_NEAR (level.getValue(), 0.8, 1.0e-6);
    EXPECT_EQ (wave.getNumItems(), 5);
    EXPECT_EQ (wave.getItemText (3), "Orbit");
    EXPECT_EQ (wave.getSelectedId(), 2);
    EXPECT_FALSE (hold.getToggleState());

    // Moving a control moves its parameter...
    cutoff.setValue (440.0, juce::sendNotificationSync);
    level.setValue (0.25, juce::sendNotificationSync);
    wave.setSelectedId (4, juce::sendNotificationSync);
    hold.setToggleState (true, juce::sendNotificationSync);
    EXPECT_NEAR (tree.parameter ("cutoff").convertFrom0to1 (tree.parameter ("cutoff").getValue()), 440.0f, 0.5f);
    EXPECT_NEAR (tree.parameter ("level").getValue(), 0.25f, 1.0e-6f);
    EXPECT_EQ (tree.parameter ("wave").getCurrentValueAsText(), "Orbit");
    EXPECT_GT (tree.parameter ("hold").getValue(), 0.5f);

    // ... and a host's change of the parameter moves the control.
    tree.parameter ("cutoff").setValueNotifyingHost (tree.parameter ("cutoff").convertTo0to1 (5000.0f));
    tree.parameter ("wave").setValueNotifyingHost (tree.parameter ("wave").convertTo0to1 (0.0f));
    tree.parameter ("hold").setValueNotifyingHost (0.0f);
    EXPECT_NEAR (cutoff.getValue(), 5000.0, 1.0);
    EXPECT_EQ (wave.getSelectedId(), 1);
    EXPECT_FALSE (hold.getToggleState());
}

TEST_F (SectionComponentTest, KnobsShowCompactTextAndParseWhatIsTyped)
{
    SectionComponent group (tree.state, "FILTER");
    group.addKnob ("cutoff", "Cutoff");
    group.addKnob ("detune", "Detune");
    group.addVSlider ("level", "Level");
    group.setSize (300, 200);

    auto& cutoff = knob (group, 0);
    EXPECT_EQ (cutoff.getTextFromValue (cutoff.getValue()), "1.20k");
    EXPECT_EQ (knob (group, 1).getTextFromValue (knob (group, 1).getValue()), "-150");
    auto& level = *dynamic_cast<PhoneSlider*> (&control (group, 2));
    EXPECT_EQ (level.getTextFromValue (level.getValue()), "0.80");

    // The knob's value box: editable, 58 x 16 below the dial, in the
    // instrument's value-box style.
    EXPECT_EQ (cutoff.getTextBoxPosition(), juce::Slider::TextBoxBelow);
    EXPECT_TRUE (cutoff.isTextBoxEditable());
    EXPECT_EQ (cutoff.getTextBoxWidth(), 58);
    EXPECT_EQ (cutoff.getTextBoxHeight(), 16);
    EXPECT_EQ (cutoff.getComponentID(), "cutoff");

    // Typed text still goes through the parameter's own reading.
    cutoff.setValue (cutoff.getValueFromText ("440"), juce::sendNotificationSync);
    EXPECT_NEAR (tree.parameter ("cutoff").convertFrom0to1 (tree.parameter ("cutoff").getValue()), 440.0f, 0.5f);
    EXPECT_EQ (cutoff.getTextFromValue (cutoff.getValue()), "440");
}

TEST_F (SectionComponentTest, AGroupBuiltBeforeItJoinsTheEditorTakesOnItsLook)
{
    // Groups are filled before the editor adds them, while they still wear
    // the framework's default look: their value boxes must come out in the
    // instrument's style once they are in.
    TestWindow window (400, 300);
    SectionComponent group (tree.state, "DELAY");
    group.addKnob ("drift", "Time");
    group.setBounds (0, 0, 200, 200);
    window.editor.addAndMakeVisible (group);

    auto boxes = childrenOfType<juce::Label> (knob (group, 0));
    ASSERT_EQ (boxes.size(), 1u);
    EXPECT_EQ (boxes.front()->getComponentID(), CorvaneLookAndFeel::valueBoxId);
    window.editor.removeChildComponent (&group);
}

TEST_F (SectionComponentTest, ChoiceForAParameterThatIsNotAChoiceStaysEmpty)
{
    SectionComponent group (tree.state, "ODD");
    group.addChoice ("drift", "Drift");
    group.addChoice ("no_such_parameter", "Nothing");
    group.setSize (200, 100);

    EXPECT_EQ (dynamic_cast<PhoneComboBox*> (&control (group, 0))->getNumItems(), 0);
    EXPECT_EQ (dynamic_cast<PhoneComboBox*> (&control (group, 1))->getNumItems(), 0);
}

TEST_F (SectionComponentTest, CaptionsAreLowerCaseInTheSecondaryInkAndButtonsHaveNone)
{
    ScopedTheme night (true);
    SectionComponent group (tree.state, "WORLD MIX");
    group.addKnob ("drift", "Rain AMT");
    int clicks = 0;
    group.addButton ("STRIKE", [&clicks] { ++clicks; }, CorvaneLookAndFeel::strikeId, 1.2f);

    EXPECT_EQ (caption (group, 0).getText(), "rain amt");
    EXPECT_EQ (caption (group, 0).findColour (juce::Label::textColourId), getPalette()[4]);
    EXPECT_FLOAT_EQ (caption (group, 0).getFont().getHeight(), 11.5f);
    EXPECT_FLOAT_EQ (caption (group, 0).getFont().getExtraKerningFactor(), 0.06f);
    EXPECT_TRUE (caption (group, 1).getText().isEmpty());

    auto& strike = *dynamic_cast<juce::TextButton*> (&control (group, 1));
    EXPECT_EQ (strike.getButtonText(), "STRIKE");
    EXPECT_EQ (strike.getComponentID(), "strike");
    click (strike);
    EXPECT_EQ (clicks, 1);

    // A theme switch recolours the captions.
    setNightTheme (false);
    group.sendLookAndFeelChange();
    EXPECT_EQ (caption (group, 0).findColour (juce::Label::textColourId), dayPalette()[4]);
}

//==============================================================================
TEST_F (SectionComponentTest, TimerRunsOnlyInGroupsWithLiveOrEnableFunctions)
{
    SectionComponent plain (tree.state, "PLAIN");
    plain.addKnob ("drift", "Drift");
    plain.addChoice ("wave", "Wave");
    EXPECT_FALSE (plain.isTimerRunning());

    SectionComponent live (tree.state, "LIVE");
    live.addKnob ("drift", "Drift", [] { return 0.5f; });
    EXPECT_TRUE (live.isTimerRunning());
    EXPECT_EQ (live.getTimerInterval(), 83);

    SectionComponent dimmed (tree.state, "DIMMED");
    dimmed.addKnob ("drift", "Drift", {}, 1.0f, [] { return true; });
    EXPECT_TRUE (dimmed.isTimerRunning());
}

TEST_F (SectionComponentTest, EnableConditionDimsControlAndCaptionAtTheNextTick)
{
    bool enabled = true;
    SectionComponent group (tree.state, "FILTER");
    group.addKnob ("resonance", "Res", {}, 1.0f, [&enabled] { return enabled; });
    group.setSize (200, 200);
    auto& res = control (group, 0);
    auto& label = caption (group, 0);

    group.timerCallback();
    EXPECT_FLOAT_EQ (res.getAlpha(), 1.0f);

    enabled = false;
    EXPECT_FLOAT_EQ (res.getAlpha(), 1.0f); // not before the tick
    group.timerCallback();
    EXPECT_NEAR (res.getAlpha(), 0.38f, 0.005f);
    EXPECT_NEAR (label.getAlpha(), 0.38f, 0.005f);
    EXPECT_TRUE (res.isEnabled()); // dimmed, still operable

    // Between changes the group leaves the alphas alone.
    res.setAlpha (0.7f);
    group.timerCallback();
    EXPECT_NEAR (res.getAlpha(), 0.7f, 0.005f);

    enabled = true;
    group.timerCallback();
    EXPECT_FLOAT_EQ (res.getAlpha(), 1.0f);
    EXPECT_FLOAT_EQ (label.getAlpha(), 1.0f);
}

TEST_F (SectionComponentTest, LiveMarkShowsOnlyWhereTheEngineValueDiffers)
{
    ScopedTheme night (true);
    float live = 0.3f;
    SectionComponent group (tree.state, "FILTER");
    group.addKnob ("resonance", "Res", [&live] { return live; });
    group.setSize (120, 200);
    group.setLookAndFeel (&lookAndFeel);

    auto& res = knob (group, 0);
    auto dial = res.getBounds();
    dial.removeFromBottom (16);
    const auto markColour = getPalette()[8];
    auto marks = [&]
    {
        const auto image = paintOnGround (group);
        const auto& p = getPalette();
        return countNearest (image, dial.expanded (4), markColour, { p[0], p[1], p[3], p[5], p[6] });
    };

    // The set value is 0.3: no mark.
    EXPECT_EQ (marks(), 0);

    // A live value within 1 % of the knob's length: still none.
    live = 0.305f;
    EXPECT_EQ (marks(), 0);

    live = 0.8f;
    EXPECT_GT (marks(), 20);

    // Beyond the range the dot sits at the range's end (bottom right of the
    // dial, at 495 degrees).
    live = 40.0f;
    const auto image = paintOnGround (group);
    const float Wd = (float) dial.getWidth() - 2.0f, Hd = (float) dial.getHeight() - 2.0f;
    const float R = juce::jmin (Wd, Hd) * 0.5f - 1.0f;
    const juce::Point<float> centre ((float) dial.getX() + 1.0f + Wd * 0.5f, (float) dial.getY() + 1.0f + Hd * 0.5f);
    const float end = 2.75f * juce::MathConstants<float>::pi;
    const auto dot = juce::Point<float> (centre.x + (R + 1.0f) * std::sin (end), centre.y - (R + 1.0f) * std::cos (end)).toInt();
    EXPECT_TRUE (pixelIs (image, dot.x, dot.y, markColour, 12));
    group.setLookAndFeel (nullptr);
}

// The 83 ms tick repaints a live mark only when it moved, old place and new,
// and nothing of the group beside it; the picture a window keeps from those
// partial paints is the group's whole picture, in the row and in ring mode.
TEST_F (SectionComponentTest, ATickRepaintsOnlyTheLiveMarksThatMoved)
{
    ScopedTheme night (true);

    for (bool ring : { false, true })
    {
        SCOPED_TRACE (ring ? "ring" : "row");
        float resonance = 0.3f, drift = 0.2f;
        bool audible = true;
        SectionComponent group (tree.state, "FILTER");
        group.addKnob ("resonance", "Res", [&resonance] { return resonance; });
        group.addKnob ("drift", "Drift", [&drift] { return drift; }, 1.0f, [&audible] { return audible; });
        group.setLookAndFeel (&lookAndFeel);
        group.stopTimer();

        juce::Component holder;
        holder.setSize (400, 300);
        holder.addAndMakeVisible (group);
        group.setBounds (holder.getLocalBounds());

        if (ring)
            group.setRingMode (true, { 200.0f, 150.0f }, 110.0f, -60.0f, 120.0f, false);
        else
            group.setSize (300, 200);

        HeadlessWindow window (holder);
        group.timerCallback();
        window.paintRequestedAreas();
        window.paintRequestedAreas();

        // Nothing moved: nothing to paint.
        group.timerCallback();
        EXPECT_TRUE (window.getRequestedAreas().isEmpty()) << window.getRequestedAreas().getBounds().toString();

        // The resonance's engine value moves: its dial only.
        resonance = 0.8f;
        group.timerCallback();
        const auto res = knob (group, 0).getBoundsInParent().expanded (8);
        const auto asked = window.getRequestedAreas().getBounds();
        EXPECT_FALSE (asked.isEmpty());
        EXPECT_TRUE (res.contains (asked)) << asked.toString() << " beyond " << res.toString();
        EXPECT_FALSE (asked.contains (knob (group, 1).getBoundsInParent().getCentre()));
        window.paintRequestedAreas();

        // The mark goes again when the values meet; the drift knob dims.
        resonance = 0.3f;
        audible = false;
        group.timerCallback();
        window.paintRequestedAreas();
        EXPECT_TRUE (samePicture (window.getPicture(), paint (window)));

        group.setLookAndFeel (nullptr);
    }
}

// A group opens as its ticks show it: a knob without effect is dimmed from
// the start and a live mark stands where the layout put it, so the first
// tick after the first paint has nothing to repaint.
TEST_F (SectionComponentTest, TheFirstTickAfterTheFirstPaintRepaintsNothing)
{
    ScopedTheme night (true);
    SectionComponent group (tree.state, "FILTER");
    group.addKnob ("resonance", "Res", [] { return 0.8f; });
    group.addKnob ("drift", "Drift", {}, 1.0f, [] { return false; });
    group.setLookAndFeel (&lookAndFeel);
    group.stopTimer();

    EXPECT_NEAR (control (group, 1).getAlpha(), 0.38f, 0.005f);
    EXPECT_NEAR (caption (group, 1).getAlpha(), 0.38f, 0.005f);

    juce::Component holder;
    holder.setSize (300, 200);
    holder.addAndMakeVisible (group);
    group.setBounds (holder.getLocalBounds());

    HeadlessWindow window (holder);
    window.paintRequestedAreas();
    group.timerCallback();
    EXPECT_TRUE (window.getRequestedAreas().isEmpty()) << window.getRequestedAreas().getBounds().toString();

    group.setLookAndFeel (nullptr);
}

//==============================================================================
TEST_F (SectionComponentTest, PanelHasATitleTabThatBreaksTheFrame)
{
    for (bool night : { false, true })
    {
        SCOPED_TRACE (night ? "night" : "day");
        ScopedTheme theme (night);
        SectionComponent group (tree.state, "FILTER");
        group.setSize (200, 80);
        const auto image = paintOnGround (group);
        const auto& p = getPalette();

        // The frame's top rule at y = 8 runs right of the tab but not through it.
        const int tabRight = 14 + (int) std::ceil (fontcompat::getStringWidth (makeCapsFont (13.0f).withExtraKerningFactor (0.14f), "filter")) + 14;
        EXPECT_TRUE (pixelIs (image, tabRight + 10, 8, over (p[0], p[3].withAlpha (0.9f)), 8));
        EXPECT_TRUE (pixelIs (image, 15, 8, p[0]));
        EXPECT_GT (countNearest (image, { 14, 0, tabRight - 14, 17 }, p[3], { p[0] }), 10);
        // The left rule of the frame below the tab.
        EXPECT_TRUE (pixelIs (image, 2, 40, over (p[0], p[3].withAlpha (0.9f)), 8));
    }
}

TEST_F (SectionComponentTest, ATitleWiderThanTheGroupStaysInsideItsFrame)
{
    ScopedTheme theme (true);
    SectionComponent group (tree.state, "CONSTELLATION");
    group.setSize (120, 262);
    const auto image = paintOnGround (group);
    const auto& p = getPalette();

    // The top rule still shows right of the title tab, up to the frame's corner.
    EXPECT_TRUE (pixelIs (image, 112, 8, over (p[0], p[3].withAlpha (0.9f)), 8));
    EXPECT_GT (countNearest (image, { 14, 0, 90, 17 }, p[3], { p[0] }), 40) << "the title is drawn";
}

TEST_F (SectionComponentTest, RingModePlacesItemsOnTheArcByWeight)
{
    SectionComponent group (tree.state, "OSC 1");
    group.addKnob ("cutoff", "Cutoff");
    group.addChoice ("wave", "Wave");
    group.addToggle ("hold", "Hold");
    group.setRingWeights ({ "cutoff" }, 1.6f);
    group.setBounds (0, 0, 600, 600);
    group.setRingMode (true, { 300.0f, 300.0f }, 200.0f, 0.0f, 90.0f, false);

    // Weights 1.6, 1.3, 1.0 over 90 degrees: the knob at 18.46 degrees.
    const float total = 1.6f + 1.3f + 1.0f;
    auto anchorAt = [&] (float before, float weight)
    {
        const float a = juce::degreesToRadians ((before + weight * 0.5f) * 90.0f / total);
        return juce::Point<int> (juce::roundToInt (300.0f + 200.0f * std::sin (a)), juce::roundToInt (300.0f - 200.0f * std::cos (a)));
    };

    const auto k = anchorAt (0.0f, 1.6f);
    EXPECT_EQ (control (group, 0).getBounds(), juce::Rectangle<int> (k.x - 40, k.y - 40, 80, 80));
    const auto c = anchorAt (1.6f, 1.3f);
    EXPECT_EQ (control (group, 1).getBounds(), juce::Rectangle<int> (c.x - 42, c.y - 24, 84, 24));
    EXPECT_EQ (caption (group, 1).getBounds(), juce::Rectangle<int> (c.x - 42, c.y + 4, 84, 14));
    const auto t = anchorAt (2.9f, 1.0f);
    EXPECT_EQ (control (group, 2).getBounds(), juce::Rectangle<int> (t.x - 30, t.y - 24, 60, 24));

    // Knobs lose their value boxes for pop-ups; captions take the ink and the
    // larger face; the group lets clicks through to what lies behind it.
    auto& cutoff = knob (group, 0);
    EXPECT_EQ (cutoff.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_FLOAT_EQ (caption (group, 0).getFont().getHeight(), 12.5f);
    EXPECT_EQ (caption (group, 0).findColour (juce::Label::textColourId), getPalette()[3]);
    bool selfClicks = true, childClicks = false;
    group.getInterceptsMouseClicks (selfClicks, childClicks);
    EXPECT_FALSE (selfClicks);
    EXPECT_TRUE (childClicks);

    // The knob caption is as wide as its text needs.
    const int u = (int) std::ceil (fontcompat::getStringWidth (caption (group, 0).getFont(), "cutoff") * 0.5f);
    EXPECT_EQ (caption (group, 0).getBounds(), juce::Rectangle<int> (k.x - juce::jmax (u + 2, 12), k.y + 40, u + 2 > 12 ? 2 * u + 4 : 24, 14));

    group.setRingMode (false, {}, 0.0f, 0.0f, 0.0f, false);
    EXPECT_EQ (cutoff.getTextBoxPosition(), juce::Slider::TextBoxBelow);
    EXPECT_EQ (cutoff.getTextBoxWidth(), 58);
    EXPECT_EQ (caption (group, 0).findColour (juce::Label::textColourId), getPalette()[4]);
    group.getInterceptsMouseClicks (selfClicks, childClicks);
    EXPECT_TRUE (selfClicks);
}

TEST_F (SectionComponentTest, RingValuePopupsShowOverTheEditorNotTheBareWindow)
{
    TestWindow window (800, 600);
    SectionComponent group (tree.state, "OSC 1");
    group.addKnob ("cutoff", "Cutoff");
    group.setBounds (window.editor.getLocalBounds());
    window.editor.addAndMakeVisible (group);
    group.setRingMode (true, { 400.0f, 300.0f }, 200.0f, -30.0f, 60.0f, false);

    auto& cutoff = knob (group, 0);
    cutoff.mouseDown (mouseEventAt (cutoff, cutoff.getLocalBounds().getCentre().toFloat()));
    auto bubbles = childrenOfType<juce::BubbleComponent> (window.editor);
    ASSERT_EQ (bubbles.size(), 1u);
    EXPECT_TRUE (childrenOfType<juce::BubbleComponent> (window.window).empty());
    EXPECT_EQ (&bubbles.front()->getLookAndFeel(), &window.lookAndFeel);
    EXPECT_EQ (bubbles.front(), cutoff.getCurrentPopupDisplay());
    cutoff.mouseUp (mouseEventAt (cutoff, cutoff.getLocalBounds().getCentre().toFloat()));
    window.editor.removeChildComponent (&group);
}

TEST_F (SectionComponentTest, RingTitleOnTheLowerHalfStillReadsLeftToRight)
{
    // A title whose left half is heavy letters and right half light dots,
    // centred at the bottom of the ring: its heavy half must land left of
    // the centre line.
    for (float mid : { 180.0f, 0.0f })
    {
        SCOPED_TRACE (mid);
        ScopedTheme night (true);
        SectionComponent group (tree.state, "WWWW..............");
        group.setBounds (0, 0, 400, 400);
        group.setRingMode (true, { 200.0f, 200.0f }, 100.0f, mid - 40.0f, 80.0f, false);
        const auto image = paintOnGround (group);
        const auto accent = getPalette()[6];
        const auto& p = getPalette();
        auto letters = [&] (juce::Rectangle<int> area) { return countNearest (image, area, accent, { p[0], p[3] }); };
        const int left = letters ({ 0, 0, 200, 400 });
        const int right = letters ({ 200, 0, 200, 400 });
        EXPECT_GT (left, 2 * right);

        // The letters stand on the title's radius, 154 px out, on the
        // ring's side the title faces.
        const juce::Rectangle<int> band = mid == 0.0f ? juce::Rectangle<int> (100, 30, 200, 40) : juce::Rectangle<int> (100, 330, 200, 40);
        EXPECT_EQ (letters (band), left + right);
    }
}

// A group on a ring painted frame after frame, which keeps its title's arcs
// and letters between paints, paints what a new group painted once paints:
// at the densities of one and two, whole and through clips that cut the
// title, and after its ring moves, widens, turns the title inside and comes
// back.
TEST_F (SectionComponentTest, ARingTitlePaintedAgainPaintsWhatAFreshGroupPaints)
{
    ScopedTheme night (true);

    struct Ring { juce::Point<float> centre; float radius, start, span; bool inside; };
    const Ring a { { 200.0f, 200.0f }, 110.0f, -50.0f, 100.0f, false }, b { { 210.0f, 190.0f }, 96.0f, 120.0f, 90.0f, false },
               c { { 200.0f, 200.0f }, 150.0f, 160.0f, 60.0f, true };

    juce::RectangleList<int> bands;
    bands.add ({ 0, 20, 400, 30 });
    bands.add ({ 120, 50, 60, 40 });
    const juce::RectangleList<int> whole (juce::Rectangle<int> (0, 0, 400, 400)), cut (juce::Rectangle<int> (150, 0, 90, 120));

    struct Frame { const Ring* ring; float scale; const juce::RectangleList<int>* clip; };
    const Frame frames[] = {
        { &a, 1.0f, &whole }, { &a, 1.0f, &whole }, { &a, 1.0f, &bands }, { &a, 1.0f, &cut }, { &a, 2.0f, &whole },
        { &a, 2.0f, &cut },   { &b, 2.0f, &whole }, { &b, 1.0f, &bands }, { &a, 1.0f, &whole }, { &c, 1.0f, &whole },
        { &c, 2.0f, &cut },   { &a, 1.0f, &cut },
    };

    auto paint = [&] (SectionComponent& group, const Frame& frame)
    {
        juce::Image image (juce::Image::ARGB, juce::roundToInt (400 * frame.scale), juce::roundToInt (400 * frame.scale), true);
        juce::Graphics g (image);
        g.fillAll (getPalette()[0]);
        g.addTransform (juce::AffineTransform::scale (frame.scale));
        g.reduceClipRegion (*frame.clip);
        group.paintEntireComponent (g, false);
        return image;
    };

    auto place = [] (SectionComponent& group, const Ring& ring)
    {
        group.setRingMode (true, ring.centre, ring.radius, ring.start, ring.span, ring.inside);
    };

    const juce::String title ("Orbit & rings");
    SectionComponent kept (tree.state, title);
    kept.setBounds (0, 0, 400, 400);

    for (size_t i = 0; i < std::size (frames); ++i)
    {
        SCOPED_TRACE (juce::String ("frame ") + juce::String ((int) i));
        const auto& frame = frames[i];

        if (i == 0 || frame.ring != frames[i - 1].ring)
            place (kept, *frame.ring);

        SectionComponent fresh (tree.state, title);
        fresh.setBounds (0, 0, 400, 400);
        place (fresh, *frame.ring);

        const auto painted = paint (kept, frame), expected = paint (fresh, frame);
        const juce::Image::BitmapData got (painted, juce::Image::BitmapData::readOnly), want (expected, juce::Image::BitmapData::readOnly);
        int differing = 0;

        for (int y = 0; y < got.height; ++y)
            differing += std::memcmp (got.getLinePointer (y), want.getLinePointer (y), (size_t) (got.width * got.pixelStride)) != 0;

        EXPECT_EQ (differing, 0) << "rows that differ";
    }
}

} // namespace
