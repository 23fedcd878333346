/*
 * Paints boards of control groups in the day and night themes, checks that their children draw,
 * and saves each picture as a PNG. GroupBoard and RingBoard build on Plate and fill
 * SectionComponents bound to the fixture's parameter tree. A test builds one board, may open a
 * sheet, a picker or a value pop-up on it, and passes it to keep. The board is a local of the
 * test, so it is gone before the theme, look and feel and tree it uses.
 */
#include <gtest/gtest.h>

#include "tests/toolkit/PaintProbe.h"
#include "tests/toolkit/WidgetHarness.h"
#include "toolkit/CorvaneLookAndFeel.h"
#include "toolkit/PhoneChoiceSheet.h"
#include "toolkit/PhoneNotePicker.h"
#include "toolkit/SectionComponent.h"
#include "toolkit/Theme.h"

using namespace paintprobe;
using namespace widgetharness;

namespace
{

// A plate like the editor's: the palette's ground with the paper grain,
// carrying the look and feel.
struct Plate : public juce::Component
{
    explicit Plate (CorvaneLookAndFeel& lf) { setLookAndFeel (&lf); }
    // The groups of the derived boards are members, so they are already destroyed when this runs
    // and have the look and feel for their whole life.
    ~Plate() override { setLookAndFeel (nullptr); }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (getPalette()[0]);
        drawGrainTexture (g, getLocalBounds());
    }
};

// The groups of a page in their three arrangements, with a live mark and a
// dimmed knob.
struct GroupBoard : public Plate
{
    GroupBoard (CorvaneLookAndFeel& lf, juce::AudioProcessorValueTreeState& state)
        : Plate (lf), filter (state, "FILTER"), env (state, "AMP ENV"), voice (state, "DRIFT / VOICE"), mix (state, "WORLD MIX")
    {
        filter.addKnob ("cutoff", "Cutoff", [] { return 4200.0f; });
        // The last argument is the enable condition; returning false makes this the dimmed knob of
        // the board.
        filter.addKnob ("resonance", "Res", {}, 1.0f, [] { return false; });
        filter.addKnob ("drift", "Drive");
        filter.addChoice ("wave", "Mode", 1.4f);
        filter.addToggle ("hold", "Key");
        // The parameter is created false. Key and Follow both name it, so this one call sets the
        // value behind both toggles.
        state.getParameter ("hold")->setValueNotifyingHost (1.0f);

        for (auto* id : { "attack", "decay", "sustain", "release", "level", "pan" })
            env.addKnob (id, id);

        voice.addKnob ("drift", "Drift", [] { return 0.62f; });
        voice.addKnob ("detune", "Detune");
        voice.addChoice ("wave", "Voicing");
        voice.setStackedLayout();

        mix.addVSlider ("level", "Rain");
        mix.addVSlider ("sustain", "Storm");
        mix.addVSlider ("drift", "Quake");
        mix.addToggle ("hold", "Follow");
        mix.addButton ("STRIKE", [] {}, CorvaneLookAndFeel::strikeId, 1.3f);

        filter.setBounds (16, 16, 430, 200);
        env.setBounds (462, 16, 300, 230);
        voice.setBounds (778, 16, 170, 440);
        mix.setBounds (16, 232, 430, 224);

        for (auto* group : { &filter, &env, &voice, &mix })
        {
            addAndMakeVisible (group);
            group->timerCallback(); // apply the enable conditions once
        }

        // Leaves the same 16-pixel margin at the right and bottom as at the left and top: 778 +
        // 170 + 16 = 964 and 16 + 440 + 16 = 472.
        setSize (964, 472);
    }

    SectionComponent filter, env, voice, mix;
};

// Groups bent onto two rings around a centre, as in the orrery view.
struct RingBoard : public Plate
{
    RingBoard (CorvaneLookAndFeel& lf, juce::AudioProcessorValueTreeState& state)
        : Plate (lf), osc (state, "OSC 1"), unison (state, "UNISON"), filter (state, "FILTER"), env (state, "AMP ENV")
    {
        osc.addChoice ("wave", "Wave");
        osc.addKnob ("detune", "Detune");
        osc.addKnob ("level", "Level", [] { return 0.45f; });
        unison.addKnob ("drift", "Spread");
        unison.addToggle ("hold", "Wide");
        filter.addKnob ("cutoff", "Cutoff", [] { return 800.0f; });
        filter.addKnob ("resonance", "Res");
        filter.setRingWeights ({ "cutoff" }, 1.3f);
        env.addKnob ("attack", "Attack");
        env.addKnob ("decay", "Decay");
        env.addKnob ("sustain", "Sustain");
        env.addKnob ("release", "Release");

        setSize (900, 760);
        const juce::Point<float> centre (450.0f, 380.0f);

        for (auto* group : { &osc, &unison, &filter, &env })
        {
            // Each group covers the whole board, so its origin is the board's and the shared
            // centre means the same point in all four. The size has to be set before this, or the
            // bounds would be empty.
            group->setBounds (getLocalBounds());
            addAndMakeVisible (group);
        }

        osc.setRingMode (true, centre, 180.0f, -70.0f, 90.0f, true);
        unison.setRingMode (true, centre, 180.0f, 40.0f, 60.0f, true);
        filter.setRingMode (true, centre, 290.0f, 60.0f, 80.0f, false);
        env.setRingMode (true, centre, 290.0f, 150.0f, 70.0f, false);
    }

    void paint (juce::Graphics& g) override
    {
        Plate::paint (g);
        g.setColour (getPalette()[5]);

        // The radii and centre repeat the numbers passed to setRingMode in the constructor; change
        // them together, or the drawn rings no longer run through the groups.
        for (float r : { 180.0f, 290.0f })
            g.drawEllipse (juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre ({ 450.0f, 380.0f }), 0.6f);
    }

    SectionComponent osc, unison, filter, env;
};

class WidgetArtifact : public ::testing::TestWithParam<bool>
{
protected:
    // Declared first, so it is in place before the look and feel and tree are built and is
    // destroyed after them. True stands for night, as in the file names below.
    ScopedTheme theme { GetParam() };
    CorvaneLookAndFeel lookAndFeel;
    TestParameterTree tree;

    // Paints at twice the design scale, as on a high-density screen, and
    // keeps the picture for a person to look at.
    void keep (juce::Component& c, const juce::String& what)
    {
        // A 964 x 472 board becomes an image of 1928 x 944. The same factor has to go to both
        // paintings and to everyChildDraws, which compares them.
        const auto image = paintOnGround (c, 2.0f);
        EXPECT_TRUE (everyChildDraws (image, paintScaled (c, 2.0f, false), c, 2.0f));
        const auto name = "toolkit-" + what + "-" + (GetParam() ? "night" : "day") + ".png";
        EXPECT_TRUE (saveArtifact (image, name).existsAsFile()) << name;
    }
};

TEST_P (WidgetArtifact, ControlGroupsInTheirThreeArrangements)
{
    GroupBoard board (lookAndFeel, tree.state);
    keep (board, "groups");
}

TEST_P (WidgetArtifact, ControlGroupsOnRings)
{
    RingBoard board (lookAndFeel, tree.state);

    // One knob held down shows its value pop-up.
    auto* release = dynamic_cast<juce::Slider*> (board.env.findChildWithID ("release"));
    ASSERT_NE (release, nullptr);
    const auto centre = release->getLocalBounds().getCentre().toFloat();
    release->mouseDown (mouseEventAt (*release, centre));
    ASSERT_NE (release->getCurrentPopupDisplay(), nullptr);
    // The picture holds only the board and its children, so a pop-up in a desktop window of its
    // own would be missing from it. The button stays down until keep has painted.
    EXPECT_EQ (release->getCurrentPopupDisplay()->getParentComponent(), &board);

    keep (board, "rings");
    release->mouseUp (mouseEventAt (*release, centre));
}

TEST_P (WidgetArtifact, ChoiceSheetOverTheGroups)
{
    GroupBoard board (lookAndFeel, tree.state);
    std::vector<PhoneChoiceSheet::Choice> choices;

    // Ids run from 1 to 14; 3, 6, 9 and 12 get the longer "(drums)" text, and 5 alone has false as
    // its last field.
    for (int i = 1; i <= 14; ++i)
        choices.push_back ({ i, "Session " + juce::String (i) + (i % 3 == 0 ? " (drums)" : ""), i != 5 });

    PhoneChoiceSheet::show (board.mix, "Load session", std::move (choices), 3, [] (int) {});
    // The sheet is opened from the mix group but must be a direct child of the board, since
    // findChildWithID does not search deeper.
    auto* sheet = board.findChildWithID (PhoneChoiceSheet::componentId);
    ASSERT_NE (sheet, nullptr);
    keep (board, "choice-sheet");
    // The message loop finishes the dismissal, so it has to run while the board still exists.
    sheet->exitModalState (0);
    deliverMessages();
}

TEST_P (WidgetArtifact, NotePickerOverTheGroups)
{
    GroupBoard board (lookAndFeel, tree.state);
    PhoneNotePicker::show (board.filter, 0, 127, 64, [] (int) {});
    auto* picker = board.findChildWithID (PhoneNotePicker::componentId);
    ASSERT_NE (picker, nullptr);
    keep (board, "note-picker");
    picker->exitModalState (0);
    deliverMessages();
}

// Names the two runs Day and Night instead of by index. Since keep puts the theme in the file name
// too, neither run overwrites the other's pictures.
INSTANTIATE_TEST_SUITE_P (BothThemes, WidgetArtifact, ::testing::Values (false, true),
                          [] (const ::testing::TestParamInfo<bool>& theme) { return theme.param ? "Night" : "Day"; });

} // namespace
