/*
 * Checks the matrix page's controls against the processor's parameters, in both directions, and
 * then the page's geometry. The controls are found by component ID, and that ID is also the
 * parameter's ID, so one string leads from a widget to the value behind it. Some tests act on a
 * box and read the parameter, others automate or restore parameters and read the widgets. The
 * layout tests compare exact pixel rectangles, first on the editor's own panel and then on a
 * separate one resized freely.
 */
#include "core/ParameterLayout.h"
#include "editor/MatrixPanel.h"
#include "engine/ModMatrix.h"
#include "tests/editor/EditorHarness.h"

using editorharness::EditorTest;

using editorharness::childWithId;
using editorharness::labelWithText;

namespace
{
// Rows count from zero here. The result serves both to find a control and to address its
// parameter.
juce::String rowId (int row, const char* suffix) { return makeMatrixParamId (row, suffix); }

// The ID must belong to a direct child, as the result is dereferenced unchecked. The rectangle is
// in the panel's own coordinates.
juce::Rectangle<int> boundsOf (juce::Component& panel, const juce::String& id) { return panel.findChildWithID (id)->getBounds(); }
} // namespace

class MatrixPanelTest : public EditorTest
{
protected:
    // Looks the panel up on the canvas at each call, and needs one to be there.
    MatrixPanel& panel() { return *findOnCanvas<MatrixPanel>(); }
};

TEST_F (MatrixPanelTest, EveryRouteOffersTheMatrixSourcesAndDestinations)
{
    for (int row = 0; row < MatrixPanel::numRows; ++row)
    {
        auto& source = childWithId<PhoneComboBox> (panel(), rowId (row, "src"));
        auto& destination = childWithId<PhoneComboBox> (panel(), rowId (row, "dest"));
        ASSERT_EQ (source.getNumItems(), numModSources);
        ASSERT_EQ (destination.getNumItems(), numModDestinations);

        for (int i = 0; i < numModSources; ++i)
        {
            // Item IDs are the choice index plus one, because a combo box uses ID 0 for "nothing
            // selected".
            EXPECT_EQ (source.getItemId (i), i + 1);
            EXPECT_EQ (source.getItemText (i), getModSourceName (i));
        }

        for (int i = 0; i < numModDestinations; ++i)
        {
            EXPECT_EQ (destination.getItemId (i), i + 1);
            EXPECT_EQ (destination.getItemText (i), getModDestinationName (i));
        }
    }

    // The loops above compare the boxes with the name functions; these literals also pin what the
    // last entry of each list is called.
    EXPECT_EQ (childWithId<PhoneComboBox> (panel(), rowId (0, "src")).getItemText (numModSources - 1), "Wheel");
    EXPECT_EQ (childWithId<PhoneComboBox> (panel(), rowId (0, "dest")).getItemText (numModDestinations - 1), "Aux Level");

    for (const auto* id : { "lfo1_sync", "lfo2_sync" })
    {
        auto& sync = childWithId<PhoneComboBox> (panel(), id);
        EXPECT_EQ (sync.getNumItems(), 8);
        EXPECT_EQ (sync.getItemText (0), "Free");
        EXPECT_EQ (sync.getItemText (7), "2/1");
        EXPECT_EQ (sync.getTooltip(), "Sync this LFO to the host clock (Free = the rate knob)");
    }
}

TEST_F (MatrixPanelTest, AChoiceInABoxWritesItsIndexToTheParameter)
{
    // Item IDs, not indexes: ID 2 must store index 1. The two last IDs test the end of each list.
    const struct { const char* suffix; int row, itemId; } cases[] {
        { "src", 0, 2 }, { "src", 4, 5 }, { "src", 7, numModSources }, { "dest", 2, 2 }, { "dest", 7, numModDestinations },
    };

    for (const auto& c : cases)
    {
        const auto id = rowId (c.row, c.suffix);
        // The synchronous notification runs the listeners before the call returns, so the
        // parameter can be read straight afterwards.
        childWithId<PhoneComboBox> (panel(), id).setSelectedId (c.itemId, juce::sendNotificationSync);
        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameter (id));
        ASSERT_NE (choice, nullptr);
        EXPECT_EQ (choice->getIndex(), c.itemId - 1) << id;
    }

    // ID 5 is index 4, the fifth choice.
    childWithId<PhoneComboBox> (panel(), "lfo2_sync").setSelectedId (5, juce::sendNotificationSync);
    EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice&> (parameter ("lfo2_sync")).getCurrentChoiceName(), "1/4");
}

TEST_F (MatrixPanelTest, ARestoredPatchMovesAllTwentyFourRouteControls)
{
    // A patch saved by another instance with every route set differently.
    CorvaneProcessor other;
    for (int row = 0; row < MatrixPanel::numRows; ++row)
    {
        auto set = [&other] (const juce::String& id, float plain)
        {
            auto* p = other.parameters.getParameter (id);
            // The host-facing setter takes 0 to 1, so the plain value or index is converted first.
            p->setValueNotifyingHost (p->convertTo0to1 (plain));
        };
        // Sources rise by 3 (indexes 2 to 23), destinations fall by 2 (26 to 12) and depths climb
        // from -0.75 to 0.65. No two rows share a value, so a control wired to the wrong row shows
        // up.
        set (rowId (row, "src"), (float) (3 * row + 2));
        set (rowId (row, "dest"), (float) (26 - 2 * row));
        set (rowId (row, "depth"), -0.75f + 0.2f * (float) row);
    }

    juce::MemoryBlock patch;
    other.getStateInformation (patch);
    processor.setStateInformation (patch.getData(), (int) patch.getSize());
    widgetharness::deliverMessages();

    for (int row = 0; row < MatrixPanel::numRows; ++row)
    {
        // The selected ID is one above the stored index: row 7 stores source 23 and destination
        // 12, and shows IDs 24 and 13.
        EXPECT_EQ (childWithId<PhoneComboBox> (panel(), rowId (row, "src")).getSelectedId(), 3 * row + 3) << row;
        EXPECT_EQ (childWithId<PhoneComboBox> (panel(), rowId (row, "dest")).getSelectedId(), 27 - 2 * row) << row;
        EXPECT_NEAR (childWithId<PhoneSlider> (panel(), rowId (row, "depth")).getValue(), -0.75 + 0.2 * row, 1.0e-6) << row;
    }
}

TEST_F (MatrixPanelTest, HostAutomationMovesTheControlsAtOnce)
{
    // With 26 as the last source index, 4/26 lands on index 4, which is item ID 5.
    automate ("mtx3_src", 4.0f / 26.0f);
    // Depth runs from -1 to 1, so a quarter of the way is -0.5.
    automate ("mtx3_depth", 0.25f);
    automate ("lfo1_rate", 1.0f);
    automate ("mpe_timb_cut", 0.0f);
    automate ("lfo1_sync", 1.0f);

    EXPECT_EQ (childWithId<PhoneComboBox> (panel(), "mtx3_src").getSelectedId(), 5);
    EXPECT_NEAR (childWithId<PhoneSlider> (panel(), "mtx3_depth").getValue(), -0.5, 1.0e-6);
    EXPECT_NEAR (childWithId<PhoneSlider> (panel(), "lfo1_rate").getValue(), 10.0, 1.0e-4);
    EXPECT_NEAR (childWithId<PhoneSlider> (panel(), "mpe_timb_cut").getValue(), 0.0, 1.0e-6);
    EXPECT_EQ (childWithId<PhoneComboBox> (panel(), "lfo1_sync").getText(), "2/1");
}

TEST_F (MatrixPanelTest, TheDepthShowsTwoDecimalsInItsBoxOnTheRight)
{
    auto& depth = childWithId<PhoneSlider> (panel(), "mtx1_depth");
    EXPECT_EQ (depth.getSliderStyle(), juce::Slider::LinearHorizontal);
    EXPECT_EQ (depth.getTextBoxPosition(), juce::Slider::TextBoxRight);
    EXPECT_EQ (depth.getTextBoxWidth(), 46);
    EXPECT_EQ (depth.getTextBoxHeight(), 16);
    EXPECT_TRUE (depth.isTextBoxEditable());

    // The plain depth is twice the normalised value minus one: 0.6 gives 0.20. The midpoint must
    // read "0.00", without a minus sign.
    const struct { float normalised; const char* text; } cases[] { { 0.0f, "-1.00" }, { 0.5f, "0.00" }, { 0.6f, "0.20" }, { 1.0f, "1.00" } };
    for (const auto& c : cases)
    {
        automate ("mtx1_depth", c.normalised);
        EXPECT_EQ (depth.getTextFromValue (depth.getValue()), c.text);
    }
}

TEST_F (MatrixPanelTest, KnobsCarryTheirTooltipsAndLowerCaseCaptions)
{
    const struct { const char* id; const char* caption; const char* tooltip; } knobs[] {
        { "lfo1_rate", "lfo 1 hz", "LFO 1: sine (block-rate; musical up to ~10 Hz)" },
        { "lfo2_rate", "lfo 2 hz", "LFO 2: sample-and-hold (stepped random)" },
        { "mpe_press_amp", "press>amp", "MPE: per-note pressure leans into loudness" },
        { "mpe_press_cut", "press>cut", "MPE: per-note pressure opens the filter (octaves)" },
        { "mpe_timb_cut", "timb>cut", "MPE: per-note timbre (slide/CC74) tilts the filter, centred" },
    };

    for (const auto& k : knobs)
    {
        auto& knob = childWithId<PhoneSlider> (panel(), k.id);
        EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag) << k.id;
        EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::TextBoxBelow);
        EXPECT_EQ (knob.getTextBoxWidth(), 52);
        EXPECT_EQ (knob.getTextBoxHeight(), 14);
        EXPECT_EQ (knob.getTooltip(), k.tooltip);

        auto* label = labelWithText (panel(), k.caption);
        ASSERT_NE (label, nullptr) << k.caption;
        EXPECT_EQ (label->getJustificationType(), juce::Justification::centred);
        EXPECT_EQ (label->findColour (juce::Label::textColourId), getPalette()[4]);
        // Under its knob, as wide.
        EXPECT_EQ (label->getX(), knob.getX());
        // Knob and caption fill the band's height together: on the editor's page 154 + 13 = 167.
        EXPECT_EQ (label->getY(), knob.getBottom());
        EXPECT_EQ (label->getWidth(), knob.getWidth());
        EXPECT_EQ (label->getHeight(), 13);
    }

    // The captions follow the theme.
    editor->applyTheme (false);
    // Compared with the day palette itself, so this also holds applyTheme (false) to mean day.
    EXPECT_EQ (labelWithText (panel(), "lfo 1 hz")->findColour (juce::Label::textColourId), dayPalette()[4]);
}

//==============================================================================
// The layout on the editor's page and at other sizes.
TEST_F (MatrixPanelTest, OnItsPageRowsStopAtSixtyFourAboveTheLfoBand)
{
    // Every number below follows from this size, so a different one ends the test here.
    ASSERT_EQ (panel().getBounds(), juce::Rectangle<int> (8, 74, 718, 812));

    for (int row = 0; row < MatrixPanel::numRows; ++row)
    {
        // The header ends at 36 + 16 = 52. Across, 187 + 10 + 300 + 10 + 187 fills the 694 between
        // the 12-pixel margins.
        const int top = 52 + 64 * row;
        EXPECT_EQ (boundsOf (panel(), rowId (row, "src")), juce::Rectangle<int> (12, top + 8, 187, 48)) << row;
        EXPECT_EQ (boundsOf (panel(), rowId (row, "dest")), juce::Rectangle<int> (519, top + 8, 187, 48)) << row;
        EXPECT_EQ (boundsOf (panel(), rowId (row, "depth")), juce::Rectangle<int> (209, top + 15, 300, 34)) << row;
    }

    EXPECT_EQ (panel().getHeaderRow(), juce::Rectangle<int> (12, 36, 694, 16));
    // The two areas split the 694 as 277 + 417, and both end at 800, 12 above the panel's bottom.
    EXPECT_EQ (panel().getLfoArea(), juce::Rectangle<int> (12, 633, 277, 167));
    EXPECT_EQ (panel().getMpeArea(), juce::Rectangle<int> (289, 633, 417, 167));

    // Four slots of 69 (277 / 4, rounded down), each control inset by 2 on both sides: 14, 83,
    // 152, 221.
    EXPECT_EQ (boundsOf (panel(), "lfo1_rate"), juce::Rectangle<int> (14, 633, 65, 154));
    // The sync boxes are centred in the whole band of 167, not beside the knob's 154: 633 + (167 -
    // 22) / 2 = 705, rounded down.
    EXPECT_EQ (boundsOf (panel(), "lfo1_sync"), juce::Rectangle<int> (83, 705, 65, 22));
    EXPECT_EQ (boundsOf (panel(), "lfo2_rate"), juce::Rectangle<int> (152, 633, 65, 154));
    EXPECT_EQ (boundsOf (panel(), "lfo2_sync"), juce::Rectangle<int> (221, 705, 65, 22));
    // Three slots of 139 (417 / 3), with the same inset of 2, leave 135 for each knob.
    EXPECT_EQ (boundsOf (panel(), "mpe_press_amp"), juce::Rectangle<int> (291, 633, 135, 154));
    EXPECT_EQ (boundsOf (panel(), "mpe_press_cut"), juce::Rectangle<int> (430, 633, 135, 154));
    EXPECT_EQ (boundsOf (panel(), "mpe_timb_cut"), juce::Rectangle<int> (569, 633, 135, 154));
}

TEST_F (MatrixPanelTest, LayoutAtTallShortAndNarrowSizes)
{
    // A second panel on the same parameters, outside the editor, so resizing it leaves the
    // editor's page alone.
    MatrixPanel loose (processor.parameters);

    // Tall: 1152 of content below the title; the band stops at 190, the rows
    // at 64, and the last row ends far above the band.
    loose.setSize (718, 1200);
    EXPECT_EQ (boundsOf (loose, rowId (7, "src")), juce::Rectangle<int> (12, 52 + 7 * 64 + 8, 187, 48));
    // 1152 - 190 = 962 lies above the band, whose first 16 pixels stay clear of the controls: 190
    // - 16 = 174.
    EXPECT_EQ (loose.getLfoArea(), juce::Rectangle<int> (12, 36 + 962 + 16, 277, 174));
    EXPECT_LT (boundsOf (loose, rowId (7, "src")).getBottom(), loose.getLfoArea().getY() - 400);

    // Short: rows of 30 until the space runs out; the seventh gets 14, the
    // last nothing, and the band keeps its 92.
    loose.setSize (718, 350);
    // 350 leaves 302 of content; less the band's 92 and the header's 16, that is 194 for rows. Six
    // rows of 30 take 180, and 14 remain.
    for (int row = 0; row < 6; ++row)
        EXPECT_EQ (boundsOf (loose, rowId (row, "src")), juce::Rectangle<int> (12, 52 + 30 * row + 4, 187, 22)) << row;
    // The boxes keep their inset of 4 above and below, so the row of 14 leaves a box of 6.
    EXPECT_EQ (boundsOf (loose, rowId (6, "src")), juce::Rectangle<int> (12, 52 + 180 + 4, 187, 6));
    EXPECT_EQ (boundsOf (loose, rowId (7, "src")).getHeight(), 0);
    EXPECT_EQ (boundsOf (loose, rowId (7, "depth")).getHeight(), 0);
    // The band starts at 36 + 210 = 246, and 92 - 16 = 76 is left for its controls.
    EXPECT_EQ (loose.getLfoArea(), juce::Rectangle<int> (12, 246 + 16, 277, 76));

    // Narrow: the source box keeps its 168, the destination gets what is
    // left, the depth slider nothing.
    loose.setSize (300, 812);
    EXPECT_EQ (boundsOf (loose, rowId (0, "src")).getWidth(), 168);
    // Of the 276 between the margins, 168 and a gap of 10 are gone, which leaves 98 from x = 190.
    EXPECT_EQ (boundsOf (loose, rowId (0, "dest")), juce::Rectangle<int> (190, 60, 98, 48));
    EXPECT_EQ (boundsOf (loose, rowId (0, "depth")).getWidth(), 0);

    // Narrower than 168: the source box takes everything.
    loose.setSize (150, 812);
    // 150 less both margins is 126, already under the 168.
    EXPECT_EQ (boundsOf (loose, rowId (0, "src")).getWidth(), 126);
    EXPECT_EQ (boundsOf (loose, rowId (0, "dest")).getWidth(), 0);

    // Nothing at all: every control empty, no negative sizes.
    loose.setSize (10, 10);
    // The margins alone exceed this size. The loop takes in the captions too, not just the
    // controls with IDs.
    for (auto* child : loose.getChildren())
    {
        EXPECT_GE (child->getWidth(), 0);
        EXPECT_GE (child->getHeight(), 0);
    }
}
