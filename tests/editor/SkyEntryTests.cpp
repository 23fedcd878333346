// Places and moments typed on the sky page of the editor, on a real
// processor whose engine runs: coordinates that are none are refused with a
// message saying what is wrong and move nothing; a moment the page reads
// otherwise than it is written (a day past its month's end, numbers beyond
// their ranges, text after the numbers) says what it was read as.

#include "tests/editor/EditorHarness.h"
#include "tests/support/HeadlessWindow.h"

#include "views/AstroPanel.h"
#include "views/SkyReadouts.h"
#include "world/CivilDate.h"

using editorharness::EditorTest;

namespace
{
class SkyEntryTest : public EditorTest
{
protected:
    AstroPanel& page() { return *findOnCanvas<AstroPanel>(); }
    juce::String status() { return page().getStatusText(); }

    // The page's one text editor that shows (the place's or the date's, each
    // hidden until its plate is clicked).
    juce::TextEditor* shownEditor()
    {
        for (auto* e : widgetharness::childrenOfType<juce::TextEditor> (page()))
            if (e->isVisible())
                return e;
        return nullptr;
    }

    // A click on the plate, the text typed into the editor it opens, then a
    // click on the editor's button ("Set" or "Go").
    template <typename Plate>
    void enter (const juce::String& text, const char* button)
    {
        auto plates = widgetharness::childrenOfType<Plate> (page());
        ASSERT_EQ (plates.size(), 1u);
        ASSERT_EQ (shownEditor(), nullptr);
        plates.front()->onClick();
        auto* editor = shownEditor();
        ASSERT_NE (editor, nullptr);
        editor->setText (text, false);
        auto* b = widgetharness::buttonWithText (page(), button);
        ASSERT_NE (b, nullptr);
        // The button's handler at once, as a click's mouse-up runs it: a
        // click posted first let the page's refresh run before it, and with
        // no window the editor never holds the keyboard focus, so that the
        // refresh put the sky's place back over the text typed (the page
        // rewrites an editor without the focus) and "Set" applied that.
        b->onClick();
        widgetharness::deliverMessages();
        EXPECT_EQ (shownEditor(), nullptr) << "the editor closes either way";
    }

    // Delivers messages until the status line shows a text that begins so;
    // fails after thirty seconds (the engine answers between the steps of
    // its own work, which a loaded machine slows).
    ::testing::AssertionResult waitForStatus (const juce::String& start)
    {
        for (int i = 0; i < 1500; ++i)
        {
            if (status().startsWith (start))
                return ::testing::AssertionSuccess();
            widgetharness::deliverMessages (20);
        }
        return ::testing::AssertionFailure() << "the status line never began with \"" << start << "\"; it reads \"" << status() << "\"";
    }
};
} // namespace

TEST_F (SkyEntryTest, CoordinatesThatAreNoneAreRefusedSayingWhatIsWrong)
{
    processor.astro.relocate (-33.8688, 151.2093, "Sydney, AU", false);

    const struct { const char* text; const char* why; } cases[] {
        { "--5, 3", "\"--5\" is not a latitude" },
        { "+-3, 4", "\"+-3\" is not a latitude" },
        { "10, --5", "\"--5\" is not a longitude" },
        { ". , 4", "\".\" is not a latitude" },
        { "91, 200", "latitude 91 is outside -90 to 90" },
        { "-90.5, 10", "latitude -90.5 is outside -90 to 90" },
        { "45, 200", "longitude 200 is outside -180 to 180" },
        { "45, -180.01", "longitude -180.01 is outside -180 to 180" },
        { "12,", "the longitude is missing" },
        { ", 5", "the latitude is missing" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        page().showStatus ("before");
        enter<LocationPlate> (c.text, "Set");

        ASSERT_TRUE (waitForStatus ("location not found"));
        EXPECT_EQ (status(), juce::String ("location not found - ") + c.why);

        const auto sky = processor.astro.getState();
        EXPECT_DOUBLE_EQ (sky.latitude, -33.8688);
        EXPECT_DOUBLE_EQ (sky.longitude, 151.2093);
        EXPECT_EQ (sky.locationName, "Sydney, AU");
    }

    // A name the atlas does not know says only that.
    enter<LocationPlate> ("Atlantis Under The Sea", "Set");
    ASSERT_TRUE (waitForStatus ("location not found"));
    EXPECT_EQ (status(), "location not found");

    // Coordinates in range are set, as before.
    enter<LocationPlate> ("48.85, 2.35", "Set");
    EXPECT_EQ (status(), "location set");
    EXPECT_DOUBLE_EQ (processor.astro.getState().latitude, 48.85);
}

TEST_F (SkyEntryTest, AMomentReadOtherwiseThanWrittenSaysWhatItWasReadAs)
{
    const struct
    {
        const char* text;
        int year, month, day, hour, minute;
        bool asWritten;
    } cases[] {
        { "2025-02-30", 2025, 3, 2, 12, 0, false },                  // the day runs on into March
        { "2025-13-45 25:61", 2025, 12, 31, 23, 59, false },         // each held to its range
        { "2025-03-05x 10:00", 2025, 3, 5, 10, 0, false },           // the number, then what follows left out
        { "2025-03-05 10:00 and then", 2025, 3, 5, 10, 0, false },
        { "2025-03-05-07 10:00", 2025, 3, 5, 10, 0, false },
        { "2025-03-05 10:00:30", 2025, 3, 5, 10, 0, false },
        { "2025-03-05  10:00", 2025, 3, 5, 0, 0, false },            // two spaces: an empty time
        { "2025-03-05 10:00", 2025, 3, 5, 10, 0, true },
        { "2025/03/05T06:07", 2025, 3, 5, 6, 7, true },
        { "2025-03-05", 2025, 3, 5, 12, 0, true },
        { "2024-02-29 7", 2024, 2, 29, 7, 0, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        enter<DateFlip> (c.text, "Go");

        const auto expected = utcMillisFromCivil (c.year, c.month, c.day, c.hour, c.minute);
        EXPECT_EQ (processor.astro.getSkyTime(), expected);
        if (c.asWritten)
            EXPECT_FALSE (status().startsWith ("read as")) << status();
        else
            EXPECT_EQ (status(), "read as " + formatSkyMoment (expected) + " UTC");
    }
}

// In a window, where the text editor holds the keyboard focus while it is
// typed in: a press on "Set" or "Go" held past the page's refresh still
// applies what was typed. (The press used to take the focus to the button,
// and the refresh then put the sky's place or moment back over the text.)
TEST_F (SkyEntryTest, APressOnTheButtonHeldPastARefreshAppliesWhatWasTyped)
{
    processor.astro.relocate (-33.8688, 151.2093, "Sydney, AU", false);
    editor->setSize (1300, 960);
    HeadlessWindow window (*editor);

    const auto pressHeldOver = [&] (auto& plate, const juce::String& text, const char* button)
    {
        plate.onClick();
        auto* typedInto = shownEditor();
        ASSERT_NE (typedInto, nullptr);
        ASSERT_TRUE (typedInto->hasKeyboardFocus (false));
        typedInto->setText (text, false);

        auto* b = widgetharness::buttonWithText (page(), button);
        ASSERT_NE (b, nullptr);
        const auto at = editor->getLocalPoint (b, b->getLocalBounds().toFloat().getCentre());
        window.press (at);
        page().updateReadouts();
        window.release (at);
        widgetharness::deliverMessages();
        EXPECT_EQ (shownEditor(), nullptr) << "the editor closes";
    };

    pressHeldOver (*widgetharness::childrenOfType<LocationPlate> (page()).front(), "48.85, 2.35", "Set");
    EXPECT_EQ (status(), "location set");
    EXPECT_DOUBLE_EQ (processor.astro.getState().latitude, 48.85);
    EXPECT_DOUBLE_EQ (processor.astro.getState().longitude, 2.35);

    pressHeldOver (*widgetharness::childrenOfType<DateFlip> (page()).front(), "2025-03-05 10:00", "Go");
    EXPECT_EQ (processor.astro.getSkyTime(), utcMillisFromCivil (2025, 3, 5, 10, 0));
}
