#include <gtest/gtest.h>

#include <ctime>
#include <limits>

#include "tests/skypage/SkyPageFixtures.h"
#include "tests/support/ScopedEnv.h"
#include "views/SkyPresetStore.h"
#include "world/AstroState.h"
#include "world/SkyDerivations.h"

using namespace skypagefixtures;

namespace
{

// A time zone for the length of a scope, given as a rule so that no zone
// database is needed: Central European Time with its summer time.
class ScopedTimeZone
{
public:
    explicit ScopedTimeZone (const char* rule) : zone ("TZ", rule) { ::tzset(); }

private:
    // Declared first, so that it reads the zone again after the old value is
    // back.
    struct ReadAgain { ~ReadAgain() { ::tzset(); } } readAgain;
    ScopedEnv zone;
};

constexpr const char* centralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

AstroState pragueSky (std::int64_t moment)
{
    AstroState s;
    s.skyTimeUtcMs = moment;
    s.latitude = 50.08;
    s.longitude = 14.42;
    s.locationName = juce::String::fromUTF8 ("Praha, Hlavn\xc3\xad m\xc4\x9bsto Praha, CZ");
    s.bodyOffsetDeg[4] = 25.0;
    computeSky (s);
    s.solarWindSpeed = 455.0f;
    s.kp = 4.3f;
    s.cloudCover = 12.0f;
    return s;
}

juce::MemoryBlock bytesOf (const juce::File& f)
{
    juce::MemoryBlock block;
    f.loadFileAsData (block);
    return block;
}

juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;

    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
        names.add (f.getFileName());

    names.sort (false);
    return names;
}

class PresetStore : public ::testing::Test
{
protected:
    ScopedHome home;
    ScopedTimeZone zone { centralEurope };
};

} // namespace

TEST_F (PresetStore, TheFolderIsInTheUsersApplicationData)
{
    const auto folder = skyPresetFolder();
    EXPECT_EQ (folder, home.root.getChildFile (".config/Meridane/SkyPresets"));
    EXPECT_TRUE (folder.isDirectory());

    folder.deleteRecursively();
    EXPECT_TRUE (skyPresetFolder().isDirectory()) << "made again on every call";
}

TEST_F (PresetStore, DefaultNamesInLocalTime)
{
    auto s = pragueSky (utcMs (2024, 3, 5, 13, 5));
    s.locationName = juce::String::fromUTF8 ("Paris, \xc3\x8e" "le-de-France, FR");
    EXPECT_EQ (defaultSkyPresetName (s), "Paris - 2024-03-05 1405");

    const struct { std::int64_t moment; const char* name; } cases[] {
        { utcMs (2024, 7, 1, 12, 0), "Paris - 2024-07-01 1400" },     // summer time
        { utcMs (2024, 12, 31, 23, 30), "Paris - 2025-01-01 0030" },  // a new year locally
        { utcMs (1950, 1, 1, 0, 30), "Paris - 1950-01-01 0130" },     // before 1970
        { utcMs (812, 1, 15, 8, 9), "Paris - 812-01-15 0909" },       // no leading zeros in the year
        { utcMs (2024, 3, 5, 13, 5, 59, 999), "Paris - 2024-03-05 1405" },
        { -1, "Paris - 1970-01-01 0100" },                            // seconds truncated toward zero
    };

    for (const auto& c : cases)
    {
        s.skyTimeUtcMs = c.moment;
        EXPECT_EQ (defaultSkyPresetName (s), c.name) << c.moment;
    }

    std::int64_t offset = 0;
    EXPECT_TRUE (localTimeOffset (utcMs (2024, 1, 10, 0, 0), offset));
    EXPECT_EQ (offset, 3600000);
    EXPECT_TRUE (localTimeOffset (utcMs (2024, 8, 10, 0, 0), offset));
    EXPECT_EQ (offset, 7200000);
}

TEST_F (PresetStore, AZoneOfHalfHours)
{
    ScopedTimeZone india ("IST-5:30");
    std::int64_t offset = 0;
    EXPECT_TRUE (localTimeOffset (utcMs (2024, 1, 10, 0, 0), offset));
    EXPECT_EQ (offset, 19800000);

    auto s = pragueSky (utcMs (2024, 1, 10, 20, 45));
    EXPECT_EQ (defaultSkyPresetName (s), "Praha - 2024-01-11 0215");
}

TEST_F (PresetStore, MomentsTheLocalClockCannotExpressAreNamedInUtc)
{
    // Different moments keep different names, with " UTC" after them.
    EXPECT_EQ (skyPresetMomentText (utcMs (1950, 1, 1, 0, 30), false, 0), "1950-01-01 0030 UTC");
    EXPECT_EQ (skyPresetMomentText (utcMs (1949, 5, 2, 7, 1), false, 0), "1949-05-02 0701 UTC");
    EXPECT_EQ (skyPresetMomentText (utcMs (1950, 1, 1, 0, 30), true, 3600000), "1950-01-01 0130");

    // An offset that would carry the moment past the end of the range.
    const auto last = std::numeric_limits<std::int64_t>::max();
    EXPECT_TRUE (skyPresetMomentText (last, true, 3600000).endsWith (" UTC"));
    EXPECT_TRUE (skyPresetMomentText (std::numeric_limits<std::int64_t>::min(), true, -3600000).endsWith (" UTC"));

    auto s = pragueSky (last);
    EXPECT_TRUE (defaultSkyPresetName (s).startsWith ("Praha - "));
}

TEST_F (PresetStore, PlacePartOfTheName)
{
    auto s = pragueSky (utcMs (2024, 3, 5, 13, 5));

    const struct { const char* place; const char* name; } cases[] {
        { "", "Somewhere - 2024-03-05 1405" },
        { "  Lyon  , Auvergne", "Lyon - 2024-03-05 1405" },
        { "Timbuktu", "Timbuktu - 2024-03-05 1405" },
        { "48.85, 2.35", "48.85 - 2024-03-05 1405" },
        { " , FR", "Somewhere - 2024-03-05 1405" },
    };

    for (const auto& c : cases)
    {
        s.locationName = c.place;
        EXPECT_EQ (defaultSkyPresetName (s), c.name) << c.place;
    }
}

TEST_F (PresetStore, ARoundTripKeepsTheSnapshotByteForByte)
{
    const auto s = pragueSky (utcMs (2024, 3, 5, 13, 5));
    ASSERT_TRUE (saveSkyPreset (s, {}));

    const auto file = skyPresetFolder().getChildFile ("Praha - 2024-03-05 1405.mersky");
    ASSERT_TRUE (file.existsAsFile());

    const auto json = s.toJson();
    const juce::MemoryBlock expected (json.toRawUTF8(), json.getNumBytesAsUTF8());
    EXPECT_EQ (bytesOf (file), expected) << "exactly the JSON: no byte-order mark, no line end";

    AstroState loaded;
    ASSERT_TRUE (loadSkyPreset (file, loaded));
    EXPECT_EQ (loaded.toJson(), json);
    EXPECT_EQ (loaded.bodyOffsetDeg[4], 25.0);
    EXPECT_TRUE (std::isnan (loaded.sunspotNumber)) << "a missing value stays missing";

    // The same name again replaces the file whole; nothing else is left.
    auto later = s;
    later.kp = 7.0f;
    ASSERT_TRUE (saveSkyPreset (later, "Praha - 2024-03-05 1405"));
    EXPECT_EQ (namesIn (skyPresetFolder()), juce::StringArray ("Praha - 2024-03-05 1405.mersky"));
    ASSERT_TRUE (loadSkyPreset (file, loaded));
    EXPECT_FLOAT_EQ (loaded.kp, 7.0f);
}

TEST_F (PresetStore, AFailedReplaceKeepsWhatWasThere)
{
    const auto s = pragueSky (utcMs (2024, 3, 5, 13, 5));
    const auto target = skyPresetFolder().getChildFile ("Praha - 2024-03-05 1405.mersky");

    // A folder stands where the file goes, with a file of its own inside.
    ASSERT_TRUE (target.createDirectory());
    ASSERT_TRUE (target.getChildFile ("keep.txt").replaceWithText ("mine"));

    EXPECT_FALSE (saveSkyPreset (s, {}));
    EXPECT_TRUE (target.isDirectory());
    EXPECT_EQ (target.getChildFile ("keep.txt").loadFileAsString(), "mine");
    EXPECT_EQ (namesIn (skyPresetFolder()), juce::StringArray ("Praha - 2024-03-05 1405.mersky"))
        << "no temporary file is left beside it";
    EXPECT_TRUE (listSkyPresets().isEmpty());

    // A name that is no file name at all writes nothing.
    EXPECT_FALSE (saveSkyPreset (s, "///"));
}

TEST_F (PresetStore, ListLoadAndDelete)
{
    const auto folder = skyPresetFolder();
    const auto json = pragueSky (utcMs (2024, 3, 5, 13, 5)).toJson();

    folder.getChildFile ("b.mersky").replaceWithText (json);
    folder.getChildFile ("a.halsky").replaceWithText (json);
    folder.getChildFile (".mersky").replaceWithText (json);
    folder.getChildFile ("notes.txt").replaceWithText (json);
    folder.getChildFile ("sub").createDirectory();
    folder.getChildFile ("sub/c.mersky").replaceWithText (json);
    folder.getChildFile ("d.mersky").createDirectory();

    const auto list = listSkyPresets();
    ASSERT_EQ (list.size(), 3);
    EXPECT_EQ (list[0].getFileName(), ".mersky");
    EXPECT_EQ (list[1].getFileName(), "a.halsky");
    EXPECT_EQ (list[2].getFileName(), "b.mersky");

    AstroState s;
    EXPECT_TRUE (loadSkyPreset (list[1], s));
    EXPECT_EQ (s.skyTimeUtcMs, utcMs (2024, 3, 5, 13, 5));
    EXPECT_FALSE (loadSkyPreset (folder.getChildFile ("d.mersky"), s));
    EXPECT_FALSE (loadSkyPreset ({}, s));
    EXPECT_FALSE (loadSkyPreset (folder.getChildFile ("missing.mersky"), s));

    // Only files of the two extensions inside the folder go.
    const auto outside = home.root.getChildFile ("elsewhere.mersky");
    outside.replaceWithText (json);
    EXPECT_FALSE (deleteSkyPreset (outside));
    EXPECT_FALSE (deleteSkyPreset (folder.getChildFile ("notes.txt")));
    EXPECT_FALSE (deleteSkyPreset (folder.getChildFile ("sub/../../../elsewhere.mersky")));
    EXPECT_FALSE (deleteSkyPreset (folder.getChildFile ("d.mersky")));
    EXPECT_TRUE (outside.existsAsFile());
    EXPECT_TRUE (folder.getChildFile ("notes.txt").existsAsFile());

    folder.getChildFile ("E.MERSKY").replaceWithText (json);
    EXPECT_TRUE (deleteSkyPreset (folder.getChildFile ("E.MERSKY")));
    EXPECT_TRUE (deleteSkyPreset (folder.getChildFile ("a.halsky")));
    EXPECT_TRUE (deleteSkyPreset (folder.getChildFile ("sub/c.mersky")));
    EXPECT_FALSE (folder.getChildFile ("a.halsky").exists());
    EXPECT_FALSE (deleteSkyPreset (folder.getChildFile ("a.halsky"))) << "gone already";
}

TEST_F (PresetStore, OnlySnapshotsWithAMomentArePresets)
{
    const auto folder = skyPresetFolder();

    const struct { const char* text; bool valid; } cases[] {
        { "{\"latitude\": 10, \"locationName\": \"x\"}", false },   // no moment
        { "{\"skyTimeUtcMs\": 0}", false },
        { "{\"skyTimeUtcMs\": 86400000}", true },
        { "{\"fetchTimeUtcMs\": 86400000}", true },               // older snapshots knew only this
        { "not json at all", false },
        { "{\"skyTimeUtcMs\": 864000", false },                    // cut off
        { "", false },
    };

    for (const auto& c : cases)
    {
        const auto file = folder.getChildFile ("case.mersky");
        file.replaceWithText (c.text);
        AstroState s;
        EXPECT_EQ (loadSkyPreset (file, s), c.valid) << c.text;
    }

    // A file far larger than any preset is not read.
    const auto huge = folder.getChildFile ("huge.mersky");
    {
        juce::FileOutputStream out (huge);
        out << "{\"skyTimeUtcMs\": 86400000, \"locationName\": \"";
        const juce::String block = juce::String::repeatedString ("x", 65536);

        for (int i = 0; i < 20; ++i)
            out << block;

        out << "\"}";
    }

    AstroState s;
    EXPECT_FALSE (loadSkyPreset (huge, s));
}

//==============================================================================
namespace
{

class PresetsOnThePage : public PageTest
{
protected:
    ScopedTimeZone zone { centralEurope };

    juce::StringArray items() const
    {
        juce::StringArray texts;

        for (int i = 0; i < page.skyPresetBox.getNumItems(); ++i)
            texts.add (juce::String (page.skyPresetBox.getItemId (i)) + ":" + page.skyPresetBox.getItemText (i));

        return texts;
    }
};

} // namespace

TEST_F (PresetsOnThePage, SaveListsTheNewPreset)
{
    processor.astro.restoreSky (pragueSky (utcMs (2024, 3, 5, 13, 5)));
    EXPECT_EQ (page.skyPresetBox.getTextWhenNothingSelected(), "sky presets...");
    EXPECT_EQ (page.skyPresetBox.getNumItems(), 0);

    page.saveSkyButton.onClick();
    EXPECT_EQ (status(), "saved: Praha - 2024-03-05 1405");
    EXPECT_EQ (items(), juce::StringArray ("1:Praha - 2024-03-05 1405"));
    EXPECT_EQ (page.skyPresetBox.getSelectedId(), 0);

    // Saved again within the same minute at the same place (with Mercury
    // bent meanwhile), the preset of that name is replaced by the newer sky.
    processor.astro.setBodyLongitude (2, 10.0);
    page.saveSkyButton.onClick();
    EXPECT_EQ (status(), "saved: Praha - 2024-03-05 1405");
    EXPECT_EQ (items(), juce::StringArray ("1:Praha - 2024-03-05 1405"));
    AstroState saved;
    ASSERT_TRUE (loadSkyPreset (skyPresetFolder().getChildFile ("Praha - 2024-03-05 1405.mersky"), saved));
    EXPECT_NEAR (saved.bodyOffsetDeg[2], processor.astro.bodyOffsetDeg[2].load(), 1e-9);
    EXPECT_NE (saved.bodyOffsetDeg[2], 0.0);

    // No folder for presets (a file has its name): the status says so and
    // the list stays.
    const auto folder = skyPresetFolder();
    ASSERT_TRUE (folder.deleteRecursively());
    ASSERT_TRUE (folder.replaceWithText ("in the way"));
    processor.astro.setBodyLongitude (2, 20.0);
    page.saveSkyButton.onClick();
    EXPECT_EQ (status(), "sky not saved - its folder does not exist; nothing was written");
    EXPECT_EQ (items().size(), 1);
    folder.deleteFile();
}

TEST_F (PresetsOnThePage, ChoosingAPresetRestoresItsSky)
{
    const auto folder = skyPresetFolder();
    const auto sky = pragueSky (utcMs (1999, 8, 11, 11, 3));
    folder.getChildFile (".mersky").replaceWithText (pragueSky (utcMs (2000, 1, 1, 0, 0)).toJson());
    folder.getChildFile ("eclipse.halsky").replaceWithText (sky.toJson());
    folder.getChildFile ("nothing.mersky").replaceWithText ("{\"latitude\": 3}");

    page.deletePresetButton.onClick(); // nothing selected: nothing is asked, the status says why
    EXPECT_TRUE (page.menus.empty());
    EXPECT_EQ (status(), "choose a sky preset first, then X deletes it");
    page.refreshSkyPresetList();
    const auto list = items();
    ASSERT_EQ (list.size(), 2) << list.joinIntoString (", ");
    EXPECT_EQ (list[0], "2:eclipse");  // ".mersky" is listed but gets no item
    EXPECT_EQ (list[1], "3:nothing");
    EXPECT_EQ (page.skyPresetFiles.size(), 3);

    setLive (true);
    page.skyPresetBox.setSelectedId (2, juce::sendNotificationSync);

    const auto shown = processor.astro.getState();
    EXPECT_EQ (shown.skyTimeUtcMs, sky.skyTimeUtcMs);
    EXPECT_EQ (shown.locationName, sky.locationName);
    EXPECT_DOUBLE_EQ (processor.astro.bodyOffsetDeg[4].load(), 25.0);
    EXPECT_EQ (liveValue(), 0.0f);
    EXPECT_EQ (page.placeEditor.getText(), sky.locationName);
    EXPECT_EQ (page.dateFlip.skyTimeUtcMs, sky.skyTimeUtcMs);
    EXPECT_TRUE (status().startsWith ("restored sky of 11 Aug 1999")) << status();

    // A file without a moment is not loaded, and nothing is said.
    const auto nothingId = page.skyPresetFiles.indexOf (folder.getChildFile ("nothing.mersky")) + 1;
    setLive (true);
    page.skyPresetBox.setSelectedId (nothingId, juce::sendNotificationSync);
    EXPECT_EQ (processor.astro.getState().skyTimeUtcMs, sky.skyTimeUtcMs);
    EXPECT_EQ (liveValue(), 1.0f);

    // "X", once the user says so, deletes the chosen file (a ".halsky" one
    // too) and lists again.
    page.skyPresetBox.setSelectedId (2, juce::dontSendNotification);
    page.deletePresetButton.onClick();
    ASSERT_EQ (page.menus.size(), 1u);
    page.menus.back().answer (AstroPanelProbe::deletePresetItem);
    EXPECT_FALSE (folder.getChildFile ("eclipse.halsky").exists());
    EXPECT_EQ (page.skyPresetBox.getSelectedId(), 0);
    EXPECT_FALSE (items().joinIntoString (",").contains ("eclipse"));
}

// "X" says what it does and asks before a saved sky goes: the menu under the
// list names the preset; dismissed, or answered "Keep it", it keeps the file;
// "Delete this sky preset" moves the file to the trash where the home has
// one (it can be brought back from there) and deletes it where there is
// none, and the status line says which. A page gone before the answer does
// nothing.
TEST_F (PresetsOnThePage, TheXAsksBeforeASavedSkyGoes)
{
    EXPECT_TRUE (page.deletePresetButton.getTooltip().startsWith ("Delete the chosen sky preset")) << page.deletePresetButton.getTooltip();

    const auto folder = skyPresetFolder();
    const auto trash = home.root.getChildFile (".local/share/Trash/files");
    const auto json = pragueSky (utcMs (1999, 8, 11, 11, 3)).toJson();

    const struct
    {
        int answer;
        bool withTrash;
        bool kept;
        const char* status;
    } cases[] {
        { 0, false, true, nullptr },
        { AstroPanelProbe::keepPresetItem, false, true, nullptr },
        { AstroPanelProbe::deletePresetItem, false, false, "sky preset deleted: eclipse" },
        { AstroPanelProbe::deletePresetItem, true, false, "sky preset moved to the trash: eclipse" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.answer) + (c.withTrash ? " with a trash" : " without a trash"));
        const auto preset = folder.getChildFile ("eclipse.mersky");
        ASSERT_TRUE (preset.replaceWithText (json));
        folder.getChildFile ("other.mersky").replaceWithText (json);
        trash.getParentDirectory().deleteRecursively();
        if (c.withTrash)
            ASSERT_TRUE (trash.createDirectory());

        page.refreshSkyPresetList();
        page.menus.clear();
        page.showStatus ("before");
        page.skyPresetBox.setSelectedId (page.skyPresetFiles.indexOf (preset) + 1, juce::dontSendNotification);

        page.deletePresetButton.onClick();
        ASSERT_EQ (page.menus.size(), 1u);
        EXPECT_TRUE (preset.existsAsFile()) << "deleted before the user said so";
        EXPECT_EQ (page.menus.back().options.getTargetComponent(), &page.deletePresetButton);

        juce::StringArray texts;
        for (juce::PopupMenu::MenuItemIterator it (page.menus.back().menu); it.next();)
            texts.add (juce::String (it.getItem().itemID) + ":" + it.getItem().text);
        EXPECT_EQ (texts.joinIntoString ("|"), "0:eclipse|1:Delete this sky preset|2:Keep it");

        page.menus.back().answer (c.answer);
        EXPECT_EQ (preset.existsAsFile(), c.kept);
        EXPECT_TRUE (folder.getChildFile ("other.mersky").existsAsFile());
        EXPECT_EQ (status(), c.status != nullptr ? juce::String (c.status) : juce::String ("before"));
        EXPECT_EQ (page.skyPresetBox.getNumItems(), c.kept ? 2 : 1);

        if (c.withTrash)
            EXPECT_EQ (trash.getChildFile ("eclipse.mersky").loadFileAsString(), json) << "the trash does not hold it";
    }

    // The answer of a menu whose page is gone reaches nothing.
    auto other = std::make_unique<AstroPanelProbe> (processor);
    const auto preset = folder.getChildFile ("eclipse.mersky");
    preset.replaceWithText (json);
    other->refreshSkyPresetList();
    other->skyPresetBox.setSelectedId (other->skyPresetFiles.indexOf (preset) + 1, juce::dontSendNotification);
    other->deletePresetButton.onClick();
    ASSERT_EQ (other->menus.size(), 1u);
    const auto answer = other->menus.back().answer;
    other.reset();
    answer (AstroPanelProbe::deletePresetItem);
    EXPECT_TRUE (preset.existsAsFile());
}

TEST_F (PresetsOnThePage, AHostilePresetLoadsWithoutHarm)
{
    // Moments at the ends of the range, a place off the globe, offsets far
    // outside a circle, nonsense aspects and a name full of controls.
    const char* const texts[] {
        "{\"skyTimeUtcMs\": 9223372036854775807, \"latitude\": 1e308, \"longitude\": -1e308,"
        " \"bodyOffsetDeg\": [1e300, -1e300, 0, 0, 0, 0, 0, 0, 0], \"aspects\": [{\"a\": 99, \"b\": -4, \"t\": 12, \"s\": 1e30}]}",
        "{\"skyTimeUtcMs\": -9223372036854775807, \"latitude\": -91, \"longitude\": 720, \"moonPhase\": 1e30,"
        " \"locationName\": \"\\u0000\\n\\t\\r,,,\", \"kp\": -1e30, \"xrayFluxLong\": 1e30}",
    };

    juce::Image image (juce::Image::ARGB, pageWidth, pageHeight, true);

    for (const auto* text : texts)
    {
        const auto file = skyPresetFolder().getChildFile ("hostile.mersky");
        file.replaceWithText (text);
        page.refreshSkyPresetList();
        page.skyPresetBox.setSelectedId (1, juce::sendNotificationSync);

        page.timerCallback();
        juce::Graphics g (image);
        page.paintEntireComponent (g, false);

        EXPECT_FALSE (page.skyReadout.getText().containsIgnoreCase ("nan")) << text;
        EXPECT_FALSE (page.chartReadout.getText().containsIgnoreCase ("nan")) << text;

        // And the wheel's gestures still work on such a sky.
        page.wheel.onScrub (-0.25);
        page.wheel.onBodyDragged (0, 10.0, false);
        page.wheel.onBodyDragged (0, 10.0, true);
        page.timerCallback();
    }
}
