/*
 * Tests the ways a user changes the sky's moment and place on the page: typed text, picker menus,
 * plate clicks and the map. Many tests fill an editor or pass a pick straight to the page, then
 * read the processor's astro state, the live value and the status line to see what moved and what
 * stayed. Tests on PageInWindow send mouse clicks through a window and look at the menus the page
 * recorded. Places are found at once when the atlas and its index are ready, and otherwise by the
 * engine's thread, whose answer the tests await by pumping messages.
 */
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "tests/skypage/SkyPageFixtures.h"
#include "tests/support/HeadlessWindow.h"
#include "tests/toolkit/PaintProbe.h"
#include "views/SkyReadouts.h"
#include "world/CivilDate.h"
#include "world/PlaceSearch.h"

using namespace skypagefixtures;

namespace
{

struct MenuItem
{
    int id;
    juce::String text;
    bool ticked;
};

// Lists the menu's own entries in order; the iterator does not go into submenus unless asked.
std::vector<MenuItem> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<MenuItem> items;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        items.push_back ({ item.itemID, item.text, item.isTicked });
    }

    return items;
}

// A key as the editor gets it; it hands Return and Escape on through a
// message of its own, delivered here.
void pressKey (juce::TextEditor& editor, int keyCode)
{
    editor.keyPressed (juce::KeyPress (keyCode));

    bool delivered = false;
    // Posted after the editor's own message and delivered in order, so once the flag is set the
    // editor's Return or Escape callback has run.
    juce::MessageManager::callAsync ([&delivered] { delivered = true; });
    pumpUntil ([&delivered] { return delivered; });
}

// The page in a window of its own, so that clicks go through the framework
// and the editors can take the keyboard focus.
class PageInWindow : public PageTest
{
protected:
    std::unique_ptr<HeadlessWindow> window;

    void SetUp() override
    {
        PageTest::SetUp();
        window = std::make_unique<HeadlessWindow> (page);
    }

    // The window was built on the page, so it goes first, while the fixture's page still exists.
    void TearDown() override { window.reset(); }

    // Gives the centre of an area of c in the coordinates of c's parent. It fits direct children
    // of the page, since one level of offset is added.
    juce::Point<float> centreOf (const juce::Component& c, juce::Rectangle<float> local) const
    {
        return c.getPosition().toFloat() + local.getCentre();
    }

    juce::Point<float> centreOfPart (int part) const
    {
        return centreOf (page.dateFlip, page.dateFlip.partBounds (part));
    }
};

} // namespace

TEST_F (PageTest, TypedMomentGoesToThatSkyAndLeavesLive)
{
    // Starts live, so the later checks prove that the typed moment switched it off.
    setLive (true);
    page.setDateEditing (true);
    // 31 February runs past the 29 days of 2024 to 2 March. The false argument keeps setText from
    // sending a change message.
    page.dateEditor.setText ("2024-02-31 10:00", false);
    pressKey (page.dateEditor, juce::KeyPress::returnKey);

    EXPECT_EQ (processor.astro.getSkyTime(), utcMs (2024, 3, 2, 10, 0));
    EXPECT_EQ (liveValue(), 0.0f);
    EXPECT_FALSE (processor.astro.followsNow.load());
    EXPECT_FALSE (page.dateEditing);
    EXPECT_TRUE (page.dateFlip.isVisible());
    EXPECT_FALSE (page.dateEditor.isVisible());
    EXPECT_EQ (page.dateFlip.skyTimeUtcMs, utcMs (2024, 3, 2, 10, 0));
}

TEST_F (PageTest, RefusedMomentsSayWhyAndChangeNothing)
{
    setLive (true);
    const auto before = processor.astro.getSkyTime();

    // Years 0 and 4001 lie just outside 1 to 4000, and the last text has no day. The refusal must
    // leave the sky's time and live mode as they were.
    const struct { const char* text; const char* message; } cases[] {
        { "0-05-05 10:00", "year out of range" },
        { "4001-05-05", "year out of range" },
        { "2024-05", "use YYYY-MM-DD HH:MM" },
    };

    for (const auto& c : cases)
    {
        page.setDateEditing (true);
        page.dateEditor.setText (c.text, false);
        page.goButton.onClick();

        EXPECT_EQ (status(), c.message) << c.text;
        EXPECT_EQ (processor.astro.getSkyTime(), before) << c.text;
        EXPECT_EQ (liveValue(), 1.0f) << c.text;
        EXPECT_FALSE (page.dateEditing) << "the editor closes either way";
    }

    // Escape closes without applying.
    page.setDateEditing (true);
    page.dateEditor.setText ("1999-01-01 00:00", false);
    pressKey (page.dateEditor, juce::KeyPress::escapeKey);
    EXPECT_FALSE (page.dateEditing);
    EXPECT_EQ (processor.astro.getSkyTime(), before);
}

TEST_F (PageTest, CoordinatesKeepTheirTextAsTheName)
{
    page.setPlaceEditing (true);
    // The spaces at the ends are trimmed from the name; the text between is kept as typed.
    page.placeEditor.setText ("  48.85, 2.35 ", false);
    pressKey (page.placeEditor, juce::KeyPress::returnKey);

    const auto sky = processor.astro.getState();
    EXPECT_DOUBLE_EQ (sky.latitude, 48.85);
    EXPECT_DOUBLE_EQ (sky.longitude, 2.35);
    EXPECT_EQ (sky.locationName, "48.85, 2.35");
    EXPECT_EQ (status(), "location set");
    EXPECT_FALSE (page.placeEditing);
    EXPECT_EQ (page.locationPlate.placeName, "48.85, 2.35");
}

TEST_F (PageTest, PlacesComeFromTheAtlasThenFromTheEngine)
{
    // The real atlas: a city by name.
    const auto paris = searchPlaceAtlas ("Paris");
    ASSERT_TRUE (paris.found);

    page.placeEditor.setText ("Paris", false);
    // The direct search above has the atlas and its index ready, so this call finds Paris at once
    // instead of leaving it to the engine.
    page.applyPlaceText();
    auto sky = processor.astro.getState();
    EXPECT_DOUBLE_EQ (sky.latitude, paris.latitude);
    EXPECT_DOUBLE_EQ (sky.longitude, paris.longitude);
    EXPECT_EQ (sky.locationName, paris.displayName);
    EXPECT_EQ (status(), "found: " + paris.displayName);
    EXPECT_TRUE (paris.displayName.startsWith ("Paris"));

    // Out of range, and the texts that used to pass as coordinates: none
    // moves the listener; each goes to the atlas and then to the engine.
    for (const char* text : { "91, 0", ",", "+,-", "0, 181" })
    {
        // Cleared before each text, or a request left from the one before would pass the check. 91
        // is past the latitude limit of 90 and 181 past the longitude limit of 180; the other two
        // have no digits.
        processor.astro.geocodeRequested = false;
        page.placeEditor.setText (text, false);
        page.applyPlaceText();

        sky = processor.astro.getState();
        EXPECT_DOUBLE_EQ (sky.latitude, paris.latitude) << text;
        EXPECT_EQ (sky.locationName, paris.displayName) << text;
        EXPECT_TRUE (processor.astro.geocodeRequested.load()) << text;
    }

    // An empty text does nothing at all.
    processor.astro.geocodeRequested = false;
    page.placeEditor.setText ("   ", false);
    page.applyPlaceText();
    EXPECT_FALSE (processor.astro.geocodeRequested.load());
}

// Until the place atlas and its index are there, Set hands the typed place
// to the engine's thread, which may wait for them: the key press loads and
// builds nothing. The thread's answer moves the listener.
TEST_F (PageTest, APlaceTypedBeforeTheAtlasIsThereIsFoundByTheEngine)
{
    // The atlas is shared by the whole process; loaded already, it would leave nothing to prove
    // here.
    ASSERT_EQ (loadedPlaceAtlas(), nullptr) << "each test runs in a process of its own";
    const auto before = processor.astro.getState();

    processor.astro.geocodeRequested = false;
    page.placeEditor.setText ("Paris", false);
    page.applyPlaceText();
    EXPECT_TRUE (processor.astro.geocodeRequested.load());
    EXPECT_EQ (loadedPlaceAtlas(), nullptr) << "the key press loaded the atlas";
    EXPECT_EQ (processor.astro.getState().locationName, before.locationName);

    // Loaded (as the engine's thread does when the editor opens), not yet
    // searched: still the engine's to find.
    std::thread ([] { getPlaceAtlas(); }).join();
    // The join above means the atlas is fully loaded now. The flag is cleared to show that the
    // second attempt raises it again.
    processor.astro.geocodeRequested = false;
    page.applyPlaceText();
    EXPECT_TRUE (processor.astro.geocodeRequested.load());
    EXPECT_EQ (getPlaceAtlas().builtSearchIndex(), nullptr) << "the key press built the search index";

    // The engine is started after the checks above, so they see the request still unanswered; its
    // thread then takes up the waiting one.
    processor.astro.start();
    // fromUTF8 is needed for the Î, as juce::String expects ASCII from a plain char literal.
    const auto paris = juce::String::fromUTF8 ("Paris, Île-de-France, France");
    EXPECT_TRUE (pumpUntil ([this, &paris] { return page.placeEditor.getText() == paris; }, 60000))
        << page.placeEditor.getText();
    EXPECT_EQ (processor.astro.getState().locationName, paris);
    EXPECT_NE (getPlaceAtlas().builtSearchIndex(), nullptr);
}

TEST_F (PageTest, APlaceNobodyKnowsIsReportedByTheEngine)
{
    // The answer comes from the engine's thread, so it must be running before a request can be
    // reported on.
    processor.astro.start();
    const auto before = processor.astro.getState();

    page.placeEditor.setText ("Qxzzvyl Wrrbt", false);
    page.applyPlaceText();

    EXPECT_TRUE (pumpUntil ([this] { return status() == "location not found"; }));
    EXPECT_EQ (processor.astro.getState().locationName, before.locationName);

    // A found answer puts the name in the editor.
    page.placeEditor.setText ("typed", false);
    processor.astro.requestGeocode ("Reykjavik");
    EXPECT_TRUE (pumpUntil ([this] { return page.placeEditor.getText().startsWith ("Reykjav"); }))
        << page.placeEditor.getText();
}

TEST_F (PageTest, MapMovesShowOnThePage)
{
    processor.astro.relocate (-33.92, 18.42, "Cape Town, Western Cape, ZA", false);
    page.placeEditor.setText ("stale", false);
    page.locationSetFromMap();

    EXPECT_EQ (page.placeEditor.getText(), "Cape Town, Western Cape, ZA");
    EXPECT_EQ (page.locationPlate.placeName, "Cape Town, Western Cape, ZA");
    EXPECT_DOUBLE_EQ (page.locationPlate.latitude, -33.92);
    EXPECT_EQ (status(), "location set from map");
}

TEST (DatePicker, YearListsStayInsideOneToFourThousand)
{
    // The list runs 150 years either way and is cut at 1 and 4000: 2024 gives 1874 to 2174, year 1
    // gives 1 to 151, and 3990 stops at 4000 instead of 4140.
    const struct { int year; int first, last; } cases[] { { 1, 1, 151 }, { 3990, 3840, 4000 }, { 2024, 1874, 2174 } };

    for (const auto& c : cases)
    {
        const auto items = itemsOf (AstroPanel::makeDatePickerMenu (DateFlip::yearPart, c.year, 6, 15));
        ASSERT_EQ ((int) items.size(), c.last - c.first + 1) << c.year;
        EXPECT_EQ (items.front().id, c.first + 10000);
        EXPECT_EQ (items.front().text, juce::String (c.first));
        EXPECT_EQ (items.back().id, c.last + 10000);

        for (const auto& item : items)
            EXPECT_EQ (item.ticked, item.id == c.year + 10000);
    }
}

TEST (DatePicker, DayAndMonthLists)
{
    const auto days = itemsOf (AstroPanel::makeDatePickerMenu (DateFlip::dayPart, 2024, 2, 10));
    ASSERT_EQ (days.size(), 29u);
    EXPECT_EQ (days[9].text, "10");
    EXPECT_TRUE (days[9].ticked);
    EXPECT_EQ (itemsOf (AstroPanel::makeDatePickerMenu (DateFlip::dayPart, 2023, 2, 10)).size(), 28u);

    const auto months = itemsOf (AstroPanel::makeDatePickerMenu (DateFlip::monthPart, 2024, 9, 1));
    ASSERT_EQ (months.size(), 12u);
    EXPECT_EQ (months[0].text, "January");
    EXPECT_EQ (months[8].text, "September");
    EXPECT_TRUE (months[8].ticked);
    EXPECT_EQ (months[11].id, 12);
}

TEST_F (PageTest, PickingFebruaryFromTheThirtiethOfJanuary)
{
    // A picked month keeps the day if it fits and otherwise takes the month's last: 30 January
    // becomes 28 February 2023 or 29 February 2024. Typed dates differ, as they run on into March.
    const struct { int year; int day; } cases[] { { 2023, 28 }, { 2024, 29 } };

    for (const auto& c : cases)
    {
        setLive (true);
        // The first argument is the chosen item's id; the braces give the part picked and the
        // moment the pick starts from.
        page.applyPickedDate (2, { DateFlip::monthPart, c.year, 1, 30, 8, 15 });
        EXPECT_EQ (processor.astro.getSkyTime(), utcMs (c.year, 2, c.day, 8, 15)) << c.year;
        EXPECT_EQ (liveValue(), 0.0f);
    }

    // A day and a year picked.
    page.applyPickedDate (17, { DateFlip::dayPart, 2024, 5, 3, 1, 2 });
    EXPECT_EQ (processor.astro.getSkyTime(), utcMs (2024, 5, 17, 1, 2));
    // A year item's id is the year plus 10000, so 12023 means 2023, where 29 February is cut to
    // the 28th.
    page.applyPickedDate (12023, { DateFlip::yearPart, 2024, 2, 29, 1, 2 });
    EXPECT_EQ (processor.astro.getSkyTime(), utcMs (2023, 2, 28, 1, 2));
}

TEST_F (PageTest, ADismissedPickerChangesNothing)
{
    setLive (true);
    const auto before = processor.astro.getSkyTime();
    // A JUCE menu answers 0 when it is closed without a choice.
    page.applyPickedDate (0, { DateFlip::monthPart, 2023, 1, 30, 8, 15 });
    EXPECT_EQ (processor.astro.getSkyTime(), before);
    EXPECT_EQ (liveValue(), 1.0f);
}

TEST_F (PageInWindow, PlateClicksOpenPickersAndEditors)
{
    processor.astro.setSkyTime (utcMs (2023, 1, 30, 8, 15));
    // Brings the new time to the plates, so that the click below finds January 2023 on them.
    page.updateReadouts();

    // The month plate: its list, on the plate, scrolled to January.
    window->click (centreOfPart (DateFlip::monthPart));
    ASSERT_EQ (page.menus.size(), 1u);
    // This reference points into page.menus, so it is used before the next click adds an entry
    // there.
    const auto& shown = page.menus.back();
    const auto area = page.dateFlip.partBounds (DateFlip::monthPart).toNearestInt();
    EXPECT_EQ (shown.options.getTargetComponent(), &page.dateFlip);
    EXPECT_EQ (shown.options.getTargetScreenArea(), page.dateFlip.localAreaToGlobal (area));
    EXPECT_EQ (shown.options.getMinimumWidth(), juce::jmax (72, area.getWidth()));
    EXPECT_EQ (shown.options.getMaximumNumColumns(), 1);
    EXPECT_EQ (shown.options.getStandardItemHeight(), 22);
    EXPECT_EQ (shown.options.getInitiallySelectedItemId(), 1);
    EXPECT_EQ (itemsOf (shown.menu).size(), 12u);

    shown.answer (2);
    EXPECT_EQ (processor.astro.getSkyTime(), utcMs (2023, 2, 28, 8, 15));

    window->click (centreOfPart (DateFlip::yearPart));
    ASSERT_EQ (page.menus.size(), 2u);
    EXPECT_EQ (page.menus.back().options.getInitiallySelectedItemId(), 12023);

    // The time plate opens the typed editor with the moment, focused and
    // selected.
    window->click (centreOfPart (DateFlip::timePart));
    EXPECT_TRUE (page.dateEditing);
    EXPECT_FALSE (page.dateFlip.isVisible());
    EXPECT_TRUE (page.dateEditor.isVisible());
    EXPECT_TRUE (page.goButton.isVisible());
    EXPECT_TRUE (page.dateEditor.hasKeyboardFocus (true));
    EXPECT_EQ (page.dateEditor.getText(), "2023-02-28 08:15");
    // The whole moment is selected, so the first key typed replaces it.
    EXPECT_EQ (page.dateEditor.getHighlightedRegion().getLength(), page.dateEditor.getTotalNumChars());

    // While it has the focus the refresh leaves what is typed alone.
    page.dateEditor.setText ("2000-01-", false);
    page.timerCallback();
    EXPECT_EQ (page.dateEditor.getText(), "2000-01-");
    EXPECT_EQ (page.menus.size(), 2u);
}

TEST_F (PageInWindow, GapsDragsAndTheWheelsTimeLabel)
{
    // A click in the 3 px gap between the day and month plates toggles the
    // typed editor.
    const auto day = page.dateFlip.partBounds (DateFlip::dayPart);
    // The day plate's right edge plus 1.5 px is the middle of the gap, where no part is hit.
    window->click ({ (float) page.dateFlip.getX() + day.getRight() + 1.5f, (float) page.dateFlip.getBounds().getCentreY() });
    EXPECT_TRUE (page.dateEditing);
    EXPECT_TRUE (page.menus.empty());

    page.setDateEditing (false);

    // A release after a drag across the plates does nothing.
    window->drag (centreOfPart (DateFlip::dayPart), centreOfPart (DateFlip::timePart));
    EXPECT_FALSE (page.dateEditing);
    EXPECT_TRUE (page.menus.empty());

    // The drag runs from 40 px left to 40 px right of the plate's centre, so the movement is what
    // tells it from the click below.
    window->drag (centreOf (page.locationPlate, page.locationPlate.getLocalBounds().toFloat()).translated (-40.0f, 0.0f),
                  centreOf (page.locationPlate, page.locationPlate.getLocalBounds().toFloat()).translated (40.0f, 0.0f));
    EXPECT_FALSE (page.placeEditing);

    window->click (centreOf (page.locationPlate, page.locationPlate.getLocalBounds().toFloat()));
    EXPECT_TRUE (page.placeEditing);
    EXPECT_TRUE (page.placeEditor.hasKeyboardFocus (true));
    EXPECT_EQ (page.placeEditor.getText(), processor.astro.getPlaceName());
    pressKey (page.placeEditor, juce::KeyPress::escapeKey);
    EXPECT_FALSE (page.placeEditing);
    EXPECT_TRUE (page.locationPlate.isVisible());

    // The wheel's time label opens the date editor, and closes it again
    // without applying what was typed; live mode stays as it was.
    setLive (true);
    paintprobe::paint (page); // the label's place is known once it is drawn
    const auto label = page.wheel.getTimeLabelArea().toFloat().getCentre() + page.wheel.getPosition().toFloat();
    const auto before = processor.astro.getSkyTime();

    window->click (label);
    EXPECT_TRUE (page.dateEditing);
    page.dateEditor.setText ("1999-01-01 00:00", false);
    // Time must pass here, or the two clicks on the same spot could count as a double click.
    window->pause (600);
    window->click (label);
    EXPECT_FALSE (page.dateEditing);
    EXPECT_EQ (processor.astro.getSkyTime(), before);
    EXPECT_EQ (liveValue(), 1.0f);
}

TEST_F (PageTest, APickerAnsweredAfterThePageWentDoesNothing)
{
    auto other = std::make_unique<AstroPanelProbe> (processor);
    other->showDatePicker (DateFlip::dayPart);
    ASSERT_EQ (other->menus.size(), 1u);

    // Copied out, since the list dies with the page. The call below then runs a callback whose
    // page is gone, and it must leave the sky's time alone.
    const auto answer = other->menus.back().answer;
    const auto before = processor.astro.getSkyTime();
    other.reset();

    answer (5);
    EXPECT_EQ (processor.astro.getSkyTime(), before);
}

TEST (LocationPlate, AnEmptyNameReadsSomewhere)
{
    paintprobe::ScopedTheme theme (false);
    LocationPlate empty, named;
    empty.setSize (187, 44);
    named.setSize (187, 44);
    named.placeName = "somewhere";
    // Not one pixel may differ between the empty name and the literal one; the Paris check then
    // shows that the comparison does see a changed name.
    EXPECT_EQ (paintprobe::countChanged (paintprobe::paint (empty), paintprobe::paint (named), { 0, 0, 187, 44 }, 0), 0);

    named.placeName = "Paris";
    EXPECT_GT (paintprobe::countChanged (paintprobe::paint (empty), paintprobe::paint (named), { 0, 0, 187, 44 }, 0), 20);
}

TEST (DateFlip, PartBounds)
{
    DateFlip flip;
    // Three gaps of 3 px leave 187 - 9 = 178 for the plates, and the first three take 0.18, 0.24
    // and 0.27 of it. The third starts at 35.04 + 42.72 + 3 = 80.76, and the time plate gets 187 -
    // 131.82 = 55.18.
    flip.setSize (187, 40);

    // a = 178: widths 32.04, 42.72 and 48.06, and the time plate the rest.
    const struct { int part; float x, w; } cases[] {
        { 0, 0.0f, 32.04f }, { 1, 35.04f, 42.72f }, { 2, 80.76f, 48.06f }, { 3, 131.82f, 55.18f },
    };

    for (const auto& c : cases)
    {
        const auto r = flip.partBounds (c.part);
        EXPECT_NEAR (r.getX(), c.x, 1e-3) << c.part;
        EXPECT_NEAR (r.getWidth(), c.w, 1e-3) << c.part;
        EXPECT_EQ (r.getY(), 1.0f);
        EXPECT_EQ (r.getHeight(), 36.0f);
    }
}
