/*
 * Drives the drum page's panel inside a live editor and checks its knobs, its layout and its
 * painting. The knobs are found by component ID, which is also the ID of the parameter they are
 * tied to, so one table entry is enough to find a knob, drive its parameter and read it back.
 * Positions are compared with literal rectangles, both at the size the editor gives the page and
 * in a separate panel made too small for its knobs. The painted headings are found by counting
 * pixels near a palette colour, once per theme. A change to wording, layout or palette order
 * therefore has to be carried over to the numbers here.
 */
#include "editor/DrumPanel.h"
#include "tests/editor/EditorHarness.h"

using editorharness::EditorTest;

using editorharness::labelWithText;

namespace
{
PhoneSlider& knobFor (juce::Component& panel, const juce::String& id) { return editorharness::childWithId<PhoneSlider> (panel, id); }
} // namespace

class DrumPanelTest : public EditorTest
{
protected:
    DrumPanel& panel() { return *findOnCanvas<DrumPanel>(); }
};

TEST_F (DrumPanelTest, ElevenKnobsOverTheKitWithTheirCaptionsAndTooltips)
{
    // The captions differ from one another, because the loop finds a label by its text alone and
    // two equal captions could not be told apart.
    const struct { const char* id; const char* caption; const char* tooltip; } table[] {
        { "drum_kick_pitch", "pitch", "Kick fundamental frequency" },
        { "drum_kick_punch", "punch", "Kick pitch-drop depth and speed - low = soft thud, high = the punchy knock of a deep electronic kick" },
        { "drum_kick_click", "click", "Kick attack click level" },
        { "drum_snare_body", "body", "Snare shell pitch" },
        { "drum_snare_snap", "snap", "Snare balance: body tone vs. wire noise" },
        { "drum_hat_tone", "tone", "Hi-hat brightness (noise highpass)" },
        { "drum_drive", "drive", "Bus saturation - tape warmth into grit" },
        { "drum_crush", "crush", "Lo-fi: sample-rate and bit reduction on the drum bus" },
        { "drum_wobble", "wobble", "Per-hit random detune and level, like a worn tape machine" },
        { "drum_width", "width", "How far apart the pieces sit across the stereo field" },
        { "drum_send", "fx", "How much of the kit goes through the delay and the reverb" },
    };

    // Knobs and captions, and nothing else: no close button in the editor.
    EXPECT_EQ (panel().getNumChildComponents(), 22);

    for (const auto& k : table)
    {
        auto& knob = knobFor (panel(), k.id);
        EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag) << k.id;
        EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::TextBoxBelow);
        EXPECT_EQ (knob.getTextBoxWidth(), 52);
        EXPECT_EQ (knob.getTextBoxHeight(), 14);
        EXPECT_TRUE (knob.isTextBoxEditable());
        EXPECT_EQ (knob.getTooltip(), k.tooltip);
        EXPECT_FALSE (knob.getTooltip().contains ("808")) << "a sound, not a machine";

        auto* label = labelWithText (panel(), k.caption);
        ASSERT_NE (label, nullptr) << k.caption;
        // The caption has its knob's left edge and width and starts one pixel under it: the kick's
        // pitch knob at (16, 113), 107 by 132, ends at 245, so its label is at (16, 246), 107 by
        // 14.
        EXPECT_EQ (label->getBounds(), knob.getBounds().withY (knob.getBottom() + 1).withHeight (14)) << k.caption;
        EXPECT_EQ (label->findColour (juce::Label::textColourId), getPalette()[4]);

        // Bound both ways.
        automate (k.id, 0.8f);
        // Compared as a proportion of the knob's travel, so the same 0.8 serves for a range in
        // hertz and for a plain amount, skewed or not.
        EXPECT_NEAR (knob.valueToProportionOfLength (knob.getValue()), 0.8, 1.0e-4) << k.id;
        // The way back uses another position than the 0.8 above, so a parameter that ignored the
        // knob would be noticed. The synchronous notification lets the change arrive before the
        // next line reads it.
        knob.setValue (knob.proportionOfLengthToValue (0.25), juce::sendNotificationSync);
        EXPECT_NEAR (parameter (k.id).getValue(), 0.25f, 1.0e-4f) << k.id;
    }

    // Values read compactly in the small boxes.
    automate ("drum_hat_tone", parameter ("drum_hat_tone").convertTo0to1 (6500.0f));
    EXPECT_EQ (knobFor (panel(), "drum_hat_tone").getTextFromValue (6500.0), "6.50k");
    EXPECT_EQ (knobFor (panel(), "drum_kick_punch").getTextFromValue (0.6), "0.60");
}

TEST_F (DrumPanelTest, LayoutOnItsPageAndInAShortPanel)
{
    // The rectangles below follow from this size, so the test stops here if the page has another
    // one.
    ASSERT_EQ (panel().getBounds(), juce::Rectangle<int> (8, 300, 718, 586));

    // Upper row: six columns of 115 (the last 119), knobs of 132 centred in
    // the 263 below the headings. Lower row: five of 138 (the last 142).
    const struct { const char* id; juce::Rectangle<int> bounds; } knobs[] {
        { "drum_kick_pitch", { 16, 113, 107, 132 } },
        { "drum_kick_click", { 246, 113, 107, 132 } },
        { "drum_hat_tone", { 591, 113, 111, 132 } },
        { "drum_drive", { 16, 382, 130, 132 } },
        { "drum_wobble", { 292, 382, 130, 132 } },
        { "drum_send", { 568, 382, 134, 132 } },
    };
    // Across, 12 is left free at either side and 4 at either edge of a column: the third upper
    // knob starts at 12 + 2 * 115 + 4 = 246 and is 115 - 8 = 107 wide. The last column also takes
    // the pixels lost in rounding, 694 - 5 * 115 = 119, hence 111.
    for (const auto& k : knobs)
        EXPECT_EQ (knobFor (panel(), k.id).getBounds(), k.bounds) << k.id;

    // Too short for 12 + 132 a row: the knobs shrink to what is left.
    DrumPanel loose (processor.parameters);
    loose.setSize (718, 200);
    // Height alone has changed, so left edges and widths are as on the page. The upper knob ends
    // at 48 + 70 = 118, 12 above the lower row at 130, and the lower one ends at 188, 12 above the
    // bottom.
    EXPECT_EQ (knobFor (loose, "drum_kick_pitch").getBounds(), juce::Rectangle<int> (16, 48, 107, 70));
    EXPECT_EQ (knobFor (loose, "drum_send").getBounds(), juce::Rectangle<int> (568, 130, 134, 58));

    // Narrower than the two side margins of 12 together, so no column has room left. What counts
    // here is that no child gets a negative size, not where it lies.
    loose.setSize (20, 30);
    for (auto* child : loose.getChildren())
        EXPECT_TRUE (child->getWidth() >= 0 && child->getHeight() >= 0);
}

TEST_F (DrumPanelTest, TitleSubtitleAndGroupHeadingsAreDrawnWhereTheyBelong)
{
    for (bool night : { true, false })
    {
        editor->applyTheme (night);
        // Painted without the children: the knobs and captions use palette colours too, and their
        // pixels would otherwise be counted as title or heading.
        const auto image = paintprobe::paintScaled (panel(), 1.0f, false);
        const auto& p = getPalette();

        EXPECT_GT (paintprobe::countNear (image, { 14, 0, 60, 17 }, p[3], 60), 20) << "the title \"drums\"";
        EXPECT_TRUE (paintprobe::pixelIs (image, 16, 8, p[0])) << "the title's tab breaks the frame";
        EXPECT_GT (paintprobe::countNear (image, { 14, 17, 90, 13 }, p[4], 60), 20) << "kit designer";

        // Headings in the accent colour over their columns: kick over the
        // first three, snare over two, hat over the last, bus character
        // over the lower row.
        const float u = 694.0f / 6.0f;
        // u is an unrounded sixth of the 694 inside the margins, about 115.67. The centres are
        // then about 185.5 for the kick, 474.7 for the snare and 648.2 for the hat, and a strip 40
        // wide round each must hold some accent pixels.
        for (float centre : { 12.0f + 1.5f * u, 12.0f + 4.0f * u, 12.0f + 5.5f * u })
            EXPECT_GT (paintprobe::countNear (image, juce::Rectangle<float> (centre - 20.0f, 36.0f, 40.0f, 12.0f).toNearestInt(), p[6], 60), 5) << centre;
        // This strip runs from 309 to 409, so its middle is 359, half of the panel's 718.
        EXPECT_GT (paintprobe::countNear (image, { 309, 311, 100, 12 }, p[6], 60), 10) << "bus character";
    }
}
