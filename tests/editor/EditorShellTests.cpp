/*
 * Checks the editor's outer frame: which components sit on its canvas and where, which page shows
 * them, how the canvas scales into the window, and how theme, look and place atlas behave as an
 * editor opens and closes. The fixture tests start from an editor that is already open on SYNTH at
 * 1300 x 960 and find components by type, text or ID. Expected rectangles are in canvas
 * coordinates, which stay the same at any window size because scaling is done by the canvas's
 * transform. Two tests do without the fixture: the size limits are a plain calculation, and the
 * atlas test has to look at the processor before an editor exists.
 */
#include "tests/editor/EditorHarness.h"
#include "world/PlaceAtlas.h"

#include <map>

using editorharness::EditorTest;

namespace
{
// The order matters: the list is compared as a whole with the canvas's section children in child
// order, so inserting a group elsewhere fails the test even if it is laid out correctly.
const juce::StringArray groupTitles { "OSC 1", "OSC 2", "FILTER", "AMP ENV", "UNISON", "FILTER ENV", "DRIFT / VOICE",
                                      "CONSTELLATION", "ORBIT", "PULSE", "WORLD MIX", "DELAY", "DRUMS", "REVERB / MASTER" };
// A text's index here is its page number, SYNTH 0 to LOOPS 6, and the page test relies on that.
// ORBIT is left out because its page is 9, so the tests check its tab separately.
const juce::StringArray tabTexts { "SYNTH", "DRUMS", "SEQUENCER", "MATRIX", "WORLD", "FX", "LOOPS" };
} // namespace

TEST_F (EditorTest, OpensAtTheDesignSizeWithEveryChildOnTheCanvas)
{
    EXPECT_EQ (editor->getWidth(), 1300);
    EXPECT_EQ (editor->getHeight(), 960);
    EXPECT_EQ (canvas().getBounds(), juce::Rectangle<int> (0, 0, 1300, 960));
    EXPECT_TRUE (canvas().isVisible());
    EXPECT_EQ (canvas().getParentComponent(), editor.get());
    EXPECT_TRUE (editor->isResizable());

    // The editor holds the canvas and the corner resizer, and the tooltip
    // window only while the pointer is over it (no pointer here).
    for (auto* child : editor->getChildren())
        EXPECT_TRUE (child == &canvas() || dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr)
            << typeid (*child).name();

    EXPECT_TRUE (editorharness::descendantsOfType<juce::TooltipWindow> (*editor).empty());
    EXPECT_EQ (widgetharness::childrenOfType<juce::ResizableCornerComponent> (*editor).size(), 1u);
    // Computer keys play notes through the editor, so the editor takes the focus and the on-screen
    // keyboard must not take it away when clicked.
    EXPECT_TRUE (editor->getWantsKeyboardFocus());
    EXPECT_FALSE (keyboard().getWantsKeyboardFocus());
}

TEST_F (EditorTest, BuildsTheFourteenGroupsInTheirCanvasOrder)
{
    juce::StringArray found;
    for (auto* g : widgetharness::childrenOfType<SectionComponent> (canvas()))
        found.add (g->getName());

    EXPECT_EQ (found, groupTitles);
}

TEST_F (EditorTest, TabsTopBarButtonsAndTheirTooltips)
{
    for (const auto& text : tabTexts)
        ASSERT_NE (tab (text), nullptr) << text;
    ASSERT_NE (tab ("ORBIT"), nullptr);
    EXPECT_EQ (tab ("ORBIT")->getTooltip(), "The Orbit oscillator: the solar system run at audio rate");

    // SYNTH and DRUMS name two things: these top bar buttons, which set what the instance is, and
    // the page tabs below them. topBarButton() and tab() keep the two apart.
    const std::map<juce::String, juce::String> tooltips {
        { "NET", "Network transparency: every host this instrument can contact, each with an off switch" },
        { "SYNTH", "This instance is a synth: the keyboard plays notes" },
        { "DRUMS", "This instance is a drum machine: the keyboard plays the kit" },
        { "PLAY", "Play/stop the sequencer from anywhere - space bar works too. "
                  "Starting also arms the sequencer so the beat sounds immediately" },
        { "ORRERY", "Orrery view: the sky at the centre of the synth page, its dials on two rings around it" },
        { "TOUR", "A guided tour: the world and the sky play the instrument while you play the keys" },
        { "INIT", "New patch: every parameter back to the Sky-pad default. Your sky, location, and patterns stay. "
                  "Undo with Ctrl-Z" },
    };

    for (const auto& [text, tip] : tooltips)
    {
        auto* b = topBarButton (text);
        ASSERT_NE (b, nullptr) << text;
        EXPECT_EQ (b->getTooltip(), tip) << text;
        EXPECT_TRUE (b->isVisible()) << text;
    }

    // The theme button names the theme a click switches to: DAY at night.
    auto* themeButton = dynamic_cast<juce::Button*> (canvas().findChildWithID ("theme"));
    // Looked up by ID because its text changes with the theme.
    ASSERT_NE (themeButton, nullptr);
    EXPECT_EQ (themeButton->getButtonText(), "DAY");
    EXPECT_TRUE (themeButton->getTooltip().contains ("rose"));
    EXPECT_TRUE (themeButton->getTooltip().contains ("navy"));

    // Hidden here, yet it is built and laid out like the others: the next test finds it by its
    // text and checks its rectangle.
    auto* update = canvas().findChildWithID ("demo");
    ASSERT_NE (update, nullptr);
    EXPECT_EQ (dynamic_cast<juce::Button&> (*update).getButtonText(), "UPDATE");
    EXPECT_FALSE (update->isVisible());

    for (const auto& text : { "SAVE PATCH", "LOAD PATCH" })
        EXPECT_TRUE (topBarButton (text) != nullptr && topBarButton (text)->isVisible()) << text;

    auto* meter = findOnCanvas<CorvaneEditor::LevelMeter>();
    ASSERT_NE (meter, nullptr);
    EXPECT_EQ (meter->getTooltip(), "Output level (red = the ceiling caught a peak)");
}

TEST_F (EditorTest, TopBarTabsAndPagesSitOnTheirRectangles)
{
    using R = juce::Rectangle<int>;
    // "DAY" finds the theme button only because the editor opens at night; after a switch its text
    // would be "NIGHT".
    const struct { const char* text; R bounds; } topBar[] {
        { "UPDATE", { 236, 13, 84, 22 } },    { "SYNTH", { 328, 13, 64, 22 } },  { "DRUMS", { 394, 13, 64, 22 } },
        { "PLAY", { 550, 13, 50, 22 } },      { "INIT", { 606, 13, 40, 22 } },   { "DAY", { 652, 13, 50, 22 } },
        { "NET", { 784, 13, 46, 22 } },       { "SAVE PATCH", { 1102, 13, 92, 22 } },
        { "LOAD PATCH", { 1200, 13, 92, 22 } }, { "ORRERY", { 648, 43, 78, 22 } }, { "TOUR", { 578, 43, 64, 22 } },
    };
    for (const auto& row : topBar)
    {
        auto* b = topBarButton (row.text);
        ASSERT_NE (b, nullptr) << row.text;
        EXPECT_EQ (b->getBounds(), row.bounds) << row.text;
    }

    EXPECT_EQ (findOnCanvas<CorvaneEditor::LevelMeter>()->getBounds(), R (468, 14, 74, 20));
    EXPECT_EQ (keyboard().getBounds(), R (8, 892, 718, 60));
    ASSERT_NE (findOnCanvas<MapStrip>(), nullptr);
    EXPECT_EQ (findOnCanvas<MapStrip>()->getBounds(), R (732, 593, 560, 359));
    ASSERT_NE (findOnCanvas<AstroPanel>(), nullptr);
    EXPECT_EQ (findOnCanvas<AstroPanel>()->getBounds(), R (732, 40, 560, 547));
    EXPECT_FALSE (findOnCanvas<AstroPanel>()->isOrreryLayout());

    // Cut from the left of (8, 40, 560, 28): 66 wide with gaps of 4.
    const struct { const char* text; int x; } tabs[] {
        { "SYNTH", 8 }, { "ORBIT", 78 }, { "DRUMS", 148 }, { "SEQUENCER", 218 },
        { "MATRIX", 288 }, { "WORLD", 358 }, { "FX", 428 }, { "LOOPS", 498 },
    };
    // The left edges step by 66 + 4 = 70, so LOOPS, the eighth, starts at 8 + 7 * 70 = 498 and
    // ends at 564. ORBIT comes second in the row although its page number is 9.
    for (const auto& row : tabs)
        EXPECT_EQ (tab (row.text)->getBounds(), R (row.x, 40, 66, 28)) << row.text;

    // Groups of different pages share the same space, so DRUMS and OSC 1 both start at (8, 104).
    // The page stays on SYNTH throughout, which means groups of hidden pages must have their
    // bounds already, not get them when first shown.
    const struct { const char* title; R bounds; } groups[] {
        { "OSC 1", { 8, 104, 359, 260 } },          { "OSC 2", { 367, 104, 359, 260 } },
        { "FILTER", { 8, 364, 272, 260 } },         { "AMP ENV", { 280, 364, 245, 260 } },
        { "UNISON", { 525, 364, 201, 260 } },       { "FILTER ENV", { 8, 624, 229, 262 } },
        { "DRIFT / VOICE", { 243, 624, 357, 262 } }, { "CONSTELLATION", { 606, 624, 120, 262 } },
        { "DRUMS", { 8, 104, 718, 190 } },          { "ORBIT", { 8, 758, 718, 128 } },
        { "PULSE", { 8, 74, 236, 454 } },           { "WORLD MIX", { 250, 74, 476, 454 } },
        { "DELAY", { 8, 74, 718, 403 } },           { "REVERB / MASTER", { 8, 483, 718, 403 } },
    };
    for (const auto& row : groups)
    {
        auto* g = group (row.title);
        ASSERT_NE (g, nullptr) << row.title;
        EXPECT_EQ (g->getBounds(), row.bounds) << row.title;
        EXPECT_FALSE (g->isRingMode()) << row.title;
    }
}

TEST_F (EditorTest, ShowPageShowsExactlyThePagesComponentsAndMarksItsTab)
{
    // Pages 2, 3 and 6 have tabs but none of these groups, so on them every group listed here has
    // to be hidden.
    const std::map<juce::String, int> pageOf {
        { "ORBIT", 9 },
        { "OSC 1", 0 }, { "OSC 2", 0 }, { "FILTER", 0 }, { "AMP ENV", 0 }, { "UNISON", 0 },
        { "FILTER ENV", 0 }, { "DRIFT / VOICE", 0 }, { "CONSTELLATION", 0 },
        { "DRUMS", 1 },
        { "PULSE", 4 }, { "WORLD MIX", 4 },
        { "DELAY", 5 }, { "REVERB / MASTER", 5 },
    };

    EXPECT_EQ (editor->getCurrentPage(), 0) << "the editor opens on SYNTH";

    // 7, 8, -1 and 12 belong to no tab or group. showPage() is expected to keep such a number as
    // it is, neither clamped nor refused, with no tab lit and no group visible. The 0 after 9
    // checks that the SYNTH groups come back after being hidden.
    for (int page : { 1, 2, 3, 4, 5, 6, 9, 0, 7, 8, -1, 12 })
    {
        editor->showPage (page);
        EXPECT_EQ (editor->getCurrentPage(), page);

        for (const auto& [title, itsPage] : pageOf)
            EXPECT_EQ (group (title)->isVisible(), itsPage == page) << title << " on page " << page;

        for (int j = 0; j < tabTexts.size(); ++j)
            EXPECT_EQ (tab (tabTexts[j])->getToggleState(), j == page) << tabTexts[j] << " on page " << page;
        EXPECT_EQ (tab ("ORBIT")->getToggleState(), page == 9) << "page " << page;

        // What belongs to no page stays.
        EXPECT_TRUE (keyboard().isVisible());
        EXPECT_TRUE (findOnCanvas<MapStrip>()->isVisible());
        EXPECT_TRUE (findOnCanvas<AstroPanel>()->isVisible());
        EXPECT_TRUE (topBarButton ("NET")->isVisible());
        EXPECT_TRUE (tab ("LOOPS")->isVisible());
    }
}

TEST_F (EditorTest, TabClicksShowTheirPages)
{
    // SYNTH is last because the editor already opens on it: a click there proves something only
    // after another page has been shown.
    const struct { const char* text; int page; } cases[] {
        { "FX", 5 }, { "ORBIT", 9 }, { "DRUMS", 1 }, { "WORLD", 4 }, { "LOOPS", 6 },
        { "SEQUENCER", 2 }, { "MATRIX", 3 }, { "SYNTH", 0 },
    };
    for (const auto& c : cases)
    {
        widgetharness::click (*tab (c.text));
        EXPECT_EQ (editor->getCurrentPage(), c.page) << c.text;
    }
}

TEST_F (EditorTest, ScalesTheCanvasIntoTheWindowAndCentresIt)
{
    // The scale is the smaller of w / 1300 and h / 960, and the spare room is split evenly. For
    // 1000 x 960 the scale is 0.7692, the canvas is 738.46 high and dy is (960 - 738.46) / 2 =
    // 110.769. For 1300 x 700 the scale is 0.7292, the width 947.92 and dx is 176.042.
    const struct { int w, h; float scale, dx, dy; } cases[] {
        { 1300, 960, 1.0f, 0.0f, 0.0f },
        { 2600, 1920, 2.0f, 0.0f, 0.0f },
        { 910, 672, 0.7f, 0.0f, 0.0f },
        { 1000, 960, 1000.0f / 1300.0f, 0.0f, 110.769f },   // a host's window of other proportions
        { 1300, 700, 700.0f / 960.0f, 176.042f, 0.0f },
    };
    for (const auto& c : cases)
    {
        // setSize() does not go through the constrainer, so sizes of other proportions reach the
        // layout here.
        editor->setSize (c.w, c.h);
        const auto t = canvas().getTransform();
        // mat00 and mat11 hold the scale, mat01 and mat10 would hold shear or rotation, and mat02
        // and mat12 hold the offset.
        EXPECT_NEAR (t.mat00, c.scale, 1.0e-4f) << c.w << " x " << c.h;
        EXPECT_NEAR (t.mat11, c.scale, 1.0e-4f) << c.w << " x " << c.h;
        EXPECT_NEAR (t.mat01, 0.0f, 1.0e-6f);
        EXPECT_NEAR (t.mat10, 0.0f, 1.0e-6f);
        EXPECT_NEAR (t.mat02, c.dx, 1.0e-2f) << c.w << " x " << c.h;
        EXPECT_NEAR (t.mat12, c.dy, 1.0e-2f) << c.w << " x " << c.h;
        EXPECT_EQ (canvas().getBounds(), juce::Rectangle<int> (0, 0, 1300, 960)) << "the canvas keeps its design bounds";
    }
}

TEST_F (EditorTest, TheHostCannotLeaveTheLimitsOrTheAspectRatio)
{
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 910);
    EXPECT_EQ (constrainer->getMinimumHeight(), 672);
    EXPECT_EQ (constrainer->getMaximumWidth(), 2600);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1920);
    // This is 1300 / 960. The smallest and largest sizes have the same ratio, being 0.7 and 2
    // times the design size.
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 1.3541666666666667);

    // The two squares end at the limits in the canvas's shape; 1950 x 1440 is 1.5 times the design
    // size and passes unchanged.
    const struct { int w, h, expectedW, expectedH; } cases[] {
        { 500, 500, 910, 672 },
        { 4000, 4000, 2600, 1920 },
        { 1950, 1440, 1950, 1440 },
    };
    for (const auto& c : cases)
    {
        // Unlike setSize(), this call applies the constrainer.
        editor->setBoundsConstrained ({ 0, 0, c.w, c.h });
        EXPECT_EQ (editor->getWidth(), c.expectedW) << c.w << " x " << c.h;
        EXPECT_EQ (editor->getHeight(), c.expectedH) << c.w << " x " << c.h;
    }
}

// On a screen smaller than the largest size the window keeps inside what the
// screen can show, at the canvas's shape, less what the window adds around the
// editor (its title bar, frame and any strip of its own).
TEST (EditorSizeLimits, TheWindowKeepsInsideTheUsableAreaOfItsScreen)
{
    // Expected values read least width and height, then largest. What the window adds is taken off
    // the area first, then the canvas's shape is fitted and rounded down. With a panel and title
    // bar, 1172 - 24 = 1148 is the height left, and 1148 * 1300 / 960 = 1554.6 gives 1554; the
    // area's own offset of 28 plays no part. At 800 x 600 the width decides, 800 * 960 / 1300 =
    // 590.8, and the least size drops to the largest, leaving a single size.
    const struct { juce::Rectangle<int> area; juce::Point<int> around; CorvaneEditor::SizeLimits expected; } cases[] {
        { { 0, 0, 3840, 2160 }, {}, { 910, 672, 2600, 1920 } },                 // room for the largest size
        { { 0, 0, 1600, 1200 }, {}, { 910, 672, 1600, 1181 } },                 // width-bound
        { { 0, 28, 1600, 1172 }, { 2, 24 }, { 910, 672, 1554, 1148 } },         // a panel and a title bar
        { { 0, 0, 1366, 738 }, { 2, 30 }, { 910, 672, 958, 708 } },             // a small laptop
        { { 0, 0, 800, 600 }, {}, { 800, 590, 800, 590 } },                     // too small for the least size
        { {}, {}, { 910, 672, 2600, 1920 } },                                   // no screen known
    };

    for (const auto& c : cases)
    {
        const auto limits = CorvaneEditor::sizeLimitsWithin (c.area, c.around);
        EXPECT_TRUE (limits == c.expected) << c.area.toString() << ": " << limits.minWidth << " x " << limits.minHeight
                                           << " to " << limits.maxWidth << " x " << limits.maxHeight;
        // An empty area means no limit from the screen, so the largest size would fail a
        // comparison with its zero width.
        if (! c.area.isEmpty())
        {
            EXPECT_LE (limits.maxWidth + c.around.x, c.area.getWidth());
            EXPECT_LE (limits.maxHeight + c.around.y, c.area.getHeight());
        }
    }
}

TEST_F (EditorTest, TheThemeComesFromTheStateAndTheNightButtonSwitchesIt)
{
    EXPECT_TRUE (isNightTheme()) << "a state without the property opens at night";

    auto& themeButton = dynamic_cast<juce::Button&> (*canvas().findChildWithID ("theme"));
    widgetharness::click (themeButton);
    EXPECT_FALSE (isNightTheme());
    EXPECT_EQ (themeButton.getButtonText(), "NIGHT");
    // The choice is kept in the processor's state, which outlives the editor.
    EXPECT_FALSE ((bool) processor.parameters.state.getProperty ("nightTheme"));
    EXPECT_FALSE (processor.undoManager.canUndo()) << "the theme is not an undo step";

    // A second editor opens in the stored theme.
    closeEditor();
    // Night is set again while no editor is open, so the day theme found below can only come from
    // the stored property, not from what the first editor left behind.
    setNightTheme (true);
    openEditor();
    EXPECT_FALSE (isNightTheme());
    EXPECT_EQ (dynamic_cast<juce::Button&> (*canvas().findChildWithID ("theme")).getButtonText(), "NIGHT");
}

namespace
{
// A child that notes every look-and-feel change and whether it still had a
// parent when it heard of it.
struct LookAndFeelProbe : juce::Component
{
    void lookAndFeelChanged() override
    {
        // The cast gives null once the component resolves to a look other than the instrument's,
        // so instrumentLook turns false when that look has been withdrawn.
        changes.push_back ({ getParentComponent() != nullptr,
                             dynamic_cast<CorvaneLookAndFeel*> (&getLookAndFeel()) != nullptr });
    }

    struct Change { bool parented, instrumentLook; };
    std::vector<Change> changes;
};
} // namespace

// The probe lives on the test's stack, so it outlasts the canvas and its notes can be read after
// the editor is gone. The first note after closing begins must say that the probe still had its
// parent and that the instrument's look was already gone; removing children first would reverse
// that.
TEST_F (EditorTest, ClosingTellsEveryChildThatItsLookIsGoneBeforeAnyChildGoes)
{
    LookAndFeelProbe probe;
    canvas().addAndMakeVisible (probe);
    // Drops anything noted while joining the canvas, so that front() is the first change caused by
    // closing.
    probe.changes.clear();

    closeEditor();

    ASSERT_FALSE (probe.changes.empty());
    EXPECT_TRUE (probe.changes.front().parented);
    EXPECT_FALSE (probe.changes.front().instrumentLook);
    EXPECT_EQ (dynamic_cast<CorvaneLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr)
        << "the process's default look and feel is given back";
}

TEST_F (EditorTest, SendsTheKeyboardRangeAndKeysToTheOnScreenKeyboard)
{
    auto& k = keyboard();
    // Notes 24 to 108 span seven octaves, C1 to C8 when middle C, note 60, is named C4.
    EXPECT_EQ (k.getRangeStart(), 24);
    EXPECT_EQ (k.getRangeEnd(), 108);
    EXPECT_EQ (k.getOctaveForMiddleC(), 4);
    EXPECT_EQ (k.getOrientation(), juce::MidiKeyboardComponent::horizontalKeyboard);
    EXPECT_EQ (k.getLowestVisibleKey(), 24);
}

TEST_F (EditorTest, EveryWhiteKeyOfTheRangeFitsTheKeyboard)
{
    // 24..108 holds 50 white keys: C1 .. B7 and the top C8.
    auto& k = keyboard();
    // Seven octaves of 7 white keys plus the top C make 50, so each is 718 / 50 = 14.36 wide.
    EXPECT_NEAR (k.getKeyWidth(), 718.0f / 50.0f, 1.0e-4f);

    const auto top = k.getRectangleForKey (108);
    // A key cut off at the right edge would be narrower than this.
    EXPECT_GT (top.getWidth(), 14.0f);
    EXPECT_LE (top.getRight(), (float) k.getWidth() + 1.0e-3f) << "the top C lies inside the keyboard";
    EXPECT_NEAR (top.getRight(), (float) k.getWidth(), 0.01f) << "and ends at its right edge";
    EXPECT_NEAR (k.getRectangleForKey (24).getX(), 0.0f, 1.0e-3f);
}

TEST_F (EditorTest, AMoveOnTheMapShowsOnTheSkyPage)
{
    auto* strip = findOnCanvas<MapStrip>();
    auto* page = findOnCanvas<AstroPanel>();
    ASSERT_NE (strip, nullptr);
    ASSERT_NE (page, nullptr);

    // The binding is what is tested here: no sample of the present, begun
    // for Greenwich on the engine's thread, may land after the move.
    processor.astro.stopThread (4000);

    // Release over the Cape: the strip moves the listener and the sky page
    // says so on its status line, with the place on its plate.
    strip->moveListener ({ strip->lonToX (18.42), strip->latToY (-33.92) }, true);

    // No messages are delivered and the engine's thread is stopped, so both the label and the
    // engine's state must have changed within moveListener() itself.
    juce::StringArray texts;
    for (auto* label : widgetharness::childrenOfType<juce::Label> (*page))
        texts.add (label->getText());

    EXPECT_TRUE (texts.contains ("location set from map")) << texts.joinIntoString (" | ");
    // The latitude went through a position on the strip and back, hence a tolerance in place of an
    // exact match.
    EXPECT_NEAR (processor.astro.getState().latitude, -33.92, 0.2);
}

// Opening the editor asks the engine's thread to load the place atlas, which
// the map's drags and the place field read: the editor does not load it on
// the message thread, and the thread has it soon after.
TEST (EditorPlaceAtlas, OpeningAsksTheEnginesThreadToLoadIt)
{
    // The home and the network mask are declared before the processor, so they are still in place
    // when it is destroyed.
    ScopedHome home;
    ScopedNetworkMask network { 0 };
    CorvaneProcessor processor;
    // With the thread stopped, the request stays unserved. An atlas found loaded after the editor
    // opens could then only have been loaded on this thread.
    processor.astro.stopThread (4000);
    ASSERT_EQ (loadedPlaceAtlas(), nullptr) << "each test runs in a process of its own";
    ASSERT_FALSE (processor.astro.placeAtlasRequested.load());

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_TRUE (processor.astro.placeAtlasRequested.load());
    EXPECT_EQ (loadedPlaceAtlas(), nullptr) << "the editor loaded the atlas on the message thread";

    // Only now can the request be served; messages keep being delivered during the wait.
    processor.astro.start();
    EXPECT_TRUE (widgetharness::deliverUntil ([] { return loadedPlaceAtlas() != nullptr; }))
        << "the engine's thread did not load the atlas within a minute";

    // The processor has to forget its active editor before the editor is deleted, which the
    // unique_ptr does at the end of the scope, ahead of the processor.
    processor.editorBeingDeleted (editor.get());
}
