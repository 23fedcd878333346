// The factory bank as a musician meets it in the menus: 78 presets in their
// order with their names, categories, moments, places and patterns, the four
// sounds whose every value is fixed, and every value one its parameter takes.
#include "PresetFields.h"

#include "core/CorvaneProcessor.h"
#include "core/FactoryPreset.h"
#include "tests/feeds/OfflineFeeds.h"
#include "tests/support/RunPython.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// One line of the fixture, transcribed from the bank's published table.
struct Row
{
    // Counted from one, while the bank is indexed from zero: row 78 is checked against bank[77].
    int number = 0;
    std::string name, category, moment, placeName, pattern;
    double latitude = 0.0, longitude = 0.0;
    double tempo = 0.0, swing = 0.0, root = 0.0;
    // False leaves tempo, swing and root at zero. Those zeros mean "not given" and are not
    // compared with the bank.
    bool hasPattern = false;
};

// Returns the rows in file order, which the order test relies on. A file that cannot be opened
// gives an empty list and no error here; the order test's size check is what reports it.
std::vector<Row> readFixture()
{
    // The macro has to be a string literal, because it is joined to the path by literal
    // concatenation at compile time.
    std::ifstream in (MERIDANE_SOURCE_DIR "/tests/presets/factory_bank.tsv");
    std::vector<Row> rows;
    std::string line;
    while (std::getline (in, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> cells;
        std::stringstream split (line);
        std::string cell;
        while (std::getline (split, cell, '\t'))
            cells.push_back (cell);
        // std::getline yields no last cell for a line that ends in a tab, so a row without a
        // pattern can come out shorter. Padding to eleven makes cells[0] to cells[10] valid to
        // read, with an empty string for what was absent.
        cells.resize (11);

        Row r;
        // std::stoi and std::stod throw on text that is not a number, so a damaged row ends the
        // test instead of slipping through as zero.
        r.number = std::stoi (cells[0]);
        r.name = cells[1];
        r.category = cells[2];
        r.moment = cells[3];
        r.latitude = std::stod (cells[4]);
        r.longitude = std::stod (cells[5]);
        r.placeName = cells[6];
        // The pattern cell decides whether the three cells before it are read at all. A row
        // without a pattern may leave them empty, and std::stod would throw on an empty string.
        r.hasPattern = ! cells[10].empty();
        if (r.hasPattern)
        {
            r.tempo = std::stod (cells[7]);
            r.swing = std::stod (cells[8]);
            r.root = std::stod (cells[9]);
            r.pattern = cells[10];
        }
        rows.push_back (r);
    }
    return rows;
}

// A calendar date and time in the proleptic Gregorian calendar with a year zero, so -43 is 44 BC.
// The field order matters: the date list below fills it by position, in the same order as the
// arguments of civilToUtcMs.
struct Civil
{
    int year, month, day, hour, minute;
};

// "YYYY-MM-DD HH:MM", the year possibly negative ("-0043").
Civil parseMoment (const std::string& text)
{
    // Zeroed first, so a field that sscanf does not reach is zero and not an indeterminate value.
    Civil c {};
    // The sign is stepped over here and put back below. The hyphens in the format consume the
    // separators, so a month is not taken for a negative number, and %d reads decimal despite
    // leading zeros: "-0043-03-13 11:00" gives 43, 3, 13, 11, 0, and then the year becomes -43.
    std::sscanf (text.c_str() + (text[0] == '-' ? 1 : 0), "%d-%d-%d %d:%d", &c.year, &c.month, &c.day, &c.hour, &c.minute);
    if (text[0] == '-')
        c.year = -c.year;
    return c;
}

// Milliseconds of each date by Python's datetime. Its years run from 1, so
// an earlier date is moved on by whole 400-year cycles (146,097 days each in
// the proleptic Gregorian calendar) and moved back after.
std::vector<int64_t> pythonMilliseconds (const std::vector<Civil>& dates)
{
    // Commas hold a date together and spaces part the dates, so splitting on spaces later makes
    // one argument of each date.
    juce::String args;
    for (const auto& d : dates)
        args << d.year << "," << d.month << "," << d.day << "," << d.hour << "," << d.minute << " ";

    // For year -43 one cycle is enough (k = 1, year 357); for -4713 it takes twelve (year 87). The
    // shift keeps month, day and leap years the same. A timedelta holds whole days, possibly
    // negative, plus seconds from 0 to 86399, so the sum stays in exact integers.
    const char* script =
        "import sys, datetime\n"
        "out = []\n"
        "for a in sys.argv[1:]:\n"
        "    y, m, d, h, mi = map(int, a.split(','))\n"
        "    k = 0\n"
        "    while y + 400 * k < 1: k += 1\n"
        "    t = datetime.datetime(y + 400 * k, m, d, h, mi) - datetime.datetime(1970, 1, 1)\n"
        "    out.append(str((t.days - 146097 * k) * 86400000 + t.seconds * 1000))\n"
        "print(' '.join(out))\n";

    // Python stops reading options after -c and its script, so a date such as "-43,3,13,11,0"
    // reaches sys.argv as data despite its leading minus.
    juce::StringArray command { "-c", script };
    // Without the trim, the space after the last date would add an empty argument, which int()
    // rejects.
    command.addTokens (args.trim(), " ", "");
    const auto printed = juce::StringArray::fromTokens (runPython (command), " ", "");

    std::vector<int64_t> ms;
    // 64 bits are needed: a date in 2024 is already about 1.7 million million milliseconds. Text
    // that is no number would read as 0, so a failed run shows up as a wrong count or a wrong
    // value in the caller.
    for (const auto& s : printed)
        ms.push_back (s.getLargeIntValue());
    return ms;
}

// Every value a full load sets, the pattern, the moment and the place.
void expectSamePreset (const FactoryPreset& actual, const FactoryPreset& expected)
{
    // Walking the shared field table means a field added there is compared here too. The category
    // is left out, and the expected name serves just to label failures.
    for (const auto& field : PresetFields::fullLoad())
        EXPECT_FLOAT_EQ (field.value (actual), field.value (expected)) << expected.name << ": " << field.id;
    // EXPECT_STREQ accepts two null pointers as equal and fails when one side is null, so presets
    // without a pattern compare correctly.
    EXPECT_STREQ (actual.pattern, expected.pattern) << expected.name;
    EXPECT_EQ (actual.momentMs, expected.momentMs) << expected.name;
    EXPECT_DOUBLE_EQ (actual.latitude, expected.latitude) << expected.name;
    EXPECT_DOUBLE_EQ (actual.longitude, expected.longitude) << expected.name;
    EXPECT_STREQ (actual.placeName, expected.placeName) << expected.name;
}

// Looks a preset up by exact name and returns a reference into the bank.
const FactoryPreset& presetNamed (const char* name)
{
    const int index = findFactoryPreset (name);
    // A fatal ASSERT cannot be used in a function that returns a value. A missing name, index -1,
    // is therefore recorded as a failure, and the first preset is returned so that the reference
    // stays valid.
    EXPECT_GE (index, 0) << name;
    return getFactoryPresets()[(size_t) std::max (index, 0)];
}
} // namespace

TEST (FactoryBank, HoldsThePublishedPresetsInTheirOrder)
{
    const auto rows = readFixture();
    const auto& bank = getFactoryPresets();
    // Both sizes are fatal checks because the loop below uses one index for the two lists.
    ASSERT_EQ (rows.size(), 78u);
    ASSERT_EQ (bank.size(), 78u);
    EXPECT_STREQ (bank.front().name, "Solar Corona");
    EXPECT_STREQ (bank.back().name, "Neptune Found");

    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto& r = rows[i];
        const auto& p = bank[i];
        EXPECT_EQ (r.number, (int) i + 1);
        EXPECT_EQ (p.name, r.name) << r.number;
        EXPECT_EQ (p.category, r.category) << r.name;
        EXPECT_DOUBLE_EQ (p.latitude, r.latitude) << r.name;
        EXPECT_DOUBLE_EQ (p.longitude, r.longitude) << r.name;
        EXPECT_EQ (p.placeName, r.placeName) << r.name;

        // "now" in the fixture corresponds to a stored moment of 0.
        if (r.moment == "now")
            EXPECT_EQ (p.momentMs, 0) << r.name;
        else
        {
            const auto c = parseMoment (r.moment);
            EXPECT_EQ (p.momentMs, civilToUtcMs (c.year, c.month, c.day, c.hour, c.minute)) << r.name;
        }

        EXPECT_EQ (p.pattern != nullptr, r.hasPattern) << r.name;
        EXPECT_EQ (p.seqOn, r.hasPattern ? 1 : 0) << r.name;
        // The null check is repeated because the mismatch above does not stop the test, and
        // comparing a null char pointer with a std::string is undefined.
        if (r.hasPattern && p.pattern != nullptr)
        {
            EXPECT_EQ (p.pattern, r.pattern) << r.name;
            EXPECT_FLOAT_EQ (p.tempo, (float) r.tempo) << r.name;
            EXPECT_FLOAT_EQ (p.swing, (float) r.swing) << r.name;
            EXPECT_FLOAT_EQ (p.rootNote, (float) r.root) << r.name;
        }

        // The kits play the drum engine; everything else the synth.
        EXPECT_EQ (p.engineMode, r.category == "DRUM KITS" ? 1 : 0) << r.name;

        // The orbit presets speak through the orbit voice.
        if (r.category == "ORBITS")
        {
            EXPECT_EQ (p.osc1Wave, 5) << r.name;
            EXPECT_EQ (p.osc2Wave, 1) << r.name;
            EXPECT_FLOAT_EQ (p.osc2Level, 0.0f) << r.name;
            EXPECT_EQ (p.unisonVoices, 1) << r.name;
        }
    }
}

TEST (FactoryBank, CategoriesAndPatternsAreCountedAsPublished)
{
    // The fourteen sizes add up to 78. Whole maps are compared, so a missing, extra or misspelt
    // category fails as well as a wrong count.
    const std::map<std::string, int> sizes {
        { "PADS", 5 }, { "OMENS & ANOMALIES", 8 }, { "KEYS", 3 }, { "BASS", 3 }, { "DRONES", 5 },
        { "TEXTURES", 6 }, { "DRUM KITS", 13 }, { "TURNING POINTS", 4 }, { "OLD BATTLES", 6 },
        { "CATACLYSMS", 6 }, { "REVOLUTIONS", 5 }, { "CORONATIONS", 4 }, { "FIRSTS", 3 }, { "ORBITS", 7 },
    };
    std::map<std::string, int> counted;
    int withPattern = 0, withMoment = 0;
    for (const auto& p : getFactoryPresets())
    {
        ++counted[p.category];
        withPattern += p.pattern != nullptr ? 1 : 0;
        withMoment += p.momentMs != 0 ? 1 : 0;
    }
    EXPECT_EQ (counted, sizes);
    EXPECT_EQ (withPattern, 12);
    // Thirteen presets keep the moment 0, which leaves 65. Moments before 1970 are negative and
    // still count as set.
    EXPECT_EQ (withMoment, 78 - 13);

    // The second preset stands between two pads.
    EXPECT_STREQ (getFactoryPresets()[1].name, "Sunquake");
    EXPECT_STREQ (getFactoryPresets()[1].category, "OMENS & ANOMALIES");
}

// Each block starts from a default FactoryPreset and sets what differs, so the values it does not
// mention are checked too: they must equal the defaults. Changing a default can therefore break
// these sounds.
TEST (FactoryBank, TheFourPublishedSoundsHaveExactlyTheirValues)
{
    {
        FactoryPreset e;
        e.name = "Solar Corona";
        e.osc1Wave = 3; e.osc2Wave = 3; e.osc2Octave = -1; e.filterDrive = 0.1f; e.noise = 0.04f; e.sub = 0.24f;
        e.cutoff = 900; e.filterEnvAmount = 0.25f; e.ampAttack = 0.8f; e.ampSustain = 0.9f; e.ampRelease = 2.5f;
        e.filterAttack = 1.5f; e.filterSustain = 0.7f; e.unisonVoices = 5; e.unisonDetune = 14; e.unisonSpread = 0.9f;
        e.delayMix = 0.15f; e.reverbSize = 0.8f; e.reverbMix = 0.4f; e.trim = -9.2f;
        expectSamePreset (presetNamed ("Solar Corona"), e);
    }
    {
        FactoryPreset e;
        e.name = "Dusty Tape Kit";
        e.filterDrive = 0.22f; e.sub = 0.2f; e.engineMode = 1; e.drumTone = 3000; e.drumDecay = 0.8f; e.drumTune = -1;
        e.kickPitch = 48; e.kickPunch = 0.5f; e.kickClick = 0.2f; e.snareBody = 175; e.snareSnap = 0.55f; e.hatTone = 3800;
        e.drumDrive = 0.55f; e.drumCrush = 0.42f; e.drumWobble = 0.6f;
        // Patterns are compared as text. This one has eight groups of sixteen; adding a ninth
        // group of zeros would already count as a difference.
        e.pattern = "9000000700800000/0000000000000000/0000900000009000/0000000000000000/7050705070507050/0000000000000000/0000000000000060/0000000000000000";
        e.seqOn = 1; e.swing = 0.12f; e.tempo = 84;
        e.delayFeedback = 0.28f; e.delayTone = 2200; e.delayMix = 0.12f; e.reverbSize = 0.35f; e.reverbMix = 0.1f; e.trim = -1.4f;
        expectSamePreset (presetNamed ("Dusty Tape Kit"), e);
    }
    {
        FactoryPreset e;
        e.name = "Rose of Venus";
        e.osc1Wave = 5; e.osc2Wave = 1; e.osc1Level = 0.85f; e.osc2Level = 0; e.unisonVoices = 1;
        const float levels[] { 0, 0.15f, 0.35f, 1, 0.5f, 0.25f, 0.25f, 0.2f, 0.2f };
        // Copies all nine levels, so orbitLevels must have room for at least nine.
        std::copy (std::begin (levels), std::end (levels), std::begin (e.orbitLevels));
        e.sub = 0.15f; e.cutoff = 2400; e.resonance = 0.8f; e.filterEnvAmount = 0.2f; e.ampAttack = 0.9f; e.ampDecay = 0.6f;
        e.ampSustain = 0.85f; e.ampRelease = 2.8f; e.filterAttack = 1.8f; e.filterSustain = 0.7f; e.filterRelease = 2;
        e.driftPitch = 3; e.delayMix = 0.12f; e.reverbSize = 0.8f; e.reverbMix = 0.38f; e.trim = -9.4f;
        e.orbitTonic = 3; e.orbitLaw = 2.5f; e.orbitSoften = 0.3f;
        // The moment is given in UTC: 6 June 2012, 01:30 is 15,497 days and 90 minutes after the
        // epoch, or 1338946200000 ms.
        e.momentMs = civilToUtcMs (2012, 6, 6, 1, 30); e.latitude = 21.3069; e.longitude = -157.8583; e.placeName = "Honolulu, US";
        expectSamePreset (presetNamed ("Rose of Venus"), e);
    }
    {
        FactoryPreset e;
        e.name = "Dancing Plague";
        e.osc1Wave = 2; e.osc2Wave = 3; e.osc2Level = 0.4f; e.pulseWidth = 0.25f; e.filterDrive = 0.28f; e.sub = 0.14f;
        e.pitchEnvAmount = 2; e.cutoff = 2400; e.filterEnvAmount = 0.5f; e.ampAttack = 0.002f; e.ampDecay = 0.3f;
        e.ampSustain = 0.2f; e.ampRelease = 0.3f; e.filterDecay = 0.3f; e.filterSustain = 0.1f;
        e.pattern = "9000900090009000/0090009000900090/0000000000000000/0000000000000000/7070707070707070/0000000000000000/0000000000000000/6060606060606060/0307030703070307";
        e.seqOn = 1; e.swing = 0.08f; e.tempo = 126; e.rootNote = 45;
        e.delayTimeL = 0.24f; e.delayTimeR = 0.36f; e.delayMix = 0.2f; e.reverbSize = 0.55f; e.trim = -5;
        e.momentMs = civilToUtcMs (1518, 7, 24, 14, 0); e.latitude = 48.57; e.longitude = 7.75; e.placeName = "Strasbourg, FR";
        expectSamePreset (presetNamed ("Dancing Plague"), e);
    }
}

TEST (FactoryBank, ThePresetBuildersStartFromTheDefaults)
{
    const FactoryPreset defaults;
    std::vector<FactoryPreset> bank;
    auto& added = addFactoryPreset (bank, "Test", "PADS");
    EXPECT_STREQ (added.name, "Test");
    EXPECT_STREQ (added.category, "PADS");
    expectSamePreset (added, defaults);
    // The comparison above would still pass if the defaults and the builder changed together, so a
    // few defaults are pinned to literal values.
    EXPECT_EQ (defaults.osc1Wave, 0);
    EXPECT_FLOAT_EQ (defaults.cutoff, 1400.0f);
    EXPECT_EQ (defaults.orbitTonic, 9);
    EXPECT_STREQ (defaults.placeName, "Greenwich, GB");
    EXPECT_DOUBLE_EQ (defaults.latitude, 51.4779);

    const float levels[] { 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f };
    setOrbitVoice (added, levels);
    EXPECT_EQ (added.osc1Wave, 5);
    EXPECT_EQ (added.osc2Wave, 1);
    EXPECT_FLOAT_EQ (added.osc1Level, 0.85f);
    EXPECT_FLOAT_EQ (added.osc2Level, 0.0f);
    EXPECT_EQ (added.unisonVoices, 1);
    for (int body = 0; body < 9; ++body)
        EXPECT_FLOAT_EQ (added.orbitLevels[body], levels[body]);
    // The cutoff still has its default, a sample of what setOrbitVoice must leave alone.
    EXPECT_FLOAT_EQ (added.cutoff, 1400.0f);
}

TEST (FactoryBank, EveryValueIsOneItsParameterTakes)
{
    CorvaneProcessor p;
    p.astro.shutdown();

    for (const auto& preset : getFactoryPresets())
    {
        for (const auto& field : PresetFields::fullLoad())
        {
            auto* parameter = p.parameters.getParameter (field.id);
            // Fatal, since the pointer is dereferenced on the next line. It also catches a field
            // whose id no parameter has.
            ASSERT_NE (parameter, nullptr) << field.id;
            const auto& range = parameter->getNormalisableRange();
            const float v = field.value (preset);
            EXPECT_TRUE (std::isfinite (v)) << preset.name << ": " << field.id;
            EXPECT_GE (v, range.start) << preset.name << ": " << field.id;
            EXPECT_LE (v, range.end) << preset.name << ": " << field.id;
            // A choice, count or switch is one of its steps.
            if (range.interval >= 1.0f)
            {
                // With steps of 1 from 0, a value of 2.5 would snap to 3 and fail, though it lies
                // inside the range. Finer parameters are held to their limits alone.
                EXPECT_FLOAT_EQ (v, range.snapToLegalValue (v)) << preset.name << ": " << field.id;
            }
        }
        // The place is not among the parameters looped over above, so its limits in degrees are
        // written out here.
        EXPECT_GE (preset.latitude, -90.0) << preset.name;
        EXPECT_LE (preset.latitude, 90.0) << preset.name;
        EXPECT_GE (preset.longitude, -180.0) << preset.name;
        EXPECT_LE (preset.longitude, 180.0) << preset.name;
        EXPECT_GT (std::strlen (preset.placeName), 0u) << preset.name;
    }
}

TEST (FactoryBank, FindsAPresetByItsExactNameOrItsIndex)
{
    EXPECT_EQ (findFactoryPreset ("Solar Corona"), 0);
    EXPECT_EQ (findFactoryPreset ("Neptune Found"), 77);
    EXPECT_EQ (findFactoryPreset ("Now, Here"), 22);
    // The search is sensitive to case and does not trim spaces; a miss gives -1.
    EXPECT_EQ (findFactoryPreset ("solar corona"), -1);
    EXPECT_EQ (findFactoryPreset ("Solar Corona "), -1);
    EXPECT_EQ (findFactoryPreset (""), -1);
    // Addresses are compared, so the result must point at the bank's own entry and not at a copy.
    EXPECT_EQ (getFactoryPreset (0), &getFactoryPresets().front());
    EXPECT_EQ (getFactoryPreset (77), &getFactoryPresets().back());
    // 78 is the first index past the end; it and a negative index give null.
    EXPECT_EQ (getFactoryPreset (78), nullptr);
    EXPECT_EQ (getFactoryPreset (-1), nullptr);
}

TEST (CivilToUtcMs, AgreesWithPythonsCalendarIncludingYearsBeforeOne)
{
    // The dates sit on the calendar's edges: the leap day of 2000, the day after February in 1900,
    // which had no leap day, a day in the October 1582 gap that exists in the proleptic calendar,
    // and both sides of years 1 and 0. Year 0 is a leap year. The last one is in the highest year
    // datetime accepts.
    std::vector<Civil> dates {
        { 1970, 1, 1, 0, 0 }, { 2024, 5, 10, 22, 0 }, { 2000, 2, 29, 23, 59 }, { 1900, 3, 1, 0, 0 },
        { 1600, 2, 29, 12, 0 }, { 1582, 10, 10, 0, 0 }, { 1, 1, 1, 0, 0 }, { 0, 12, 31, 23, 59 },
        { 0, 2, 29, 0, 0 }, { 0, 1, 1, 0, 0 }, { -1, 3, 1, 0, 0 }, { -43, 3, 13, 11, 0 },
        { -100, 2, 28, 6, 30 }, { -400, 3, 1, 0, 0 }, { -401, 2, 28, 0, 0 }, { -4713, 11, 24, 12, 0 },
        { 9999, 12, 31, 23, 59 },
    };
    // And every moment of the bank.
    for (const auto& r : readFixture())
        if (r.moment != "now")
            dates.push_back (parseMoment (r.moment));

    const auto reference = pythonMilliseconds (dates);
    // A failed or partial Python run must stop here, before reference is indexed by the dates'
    // count.
    ASSERT_EQ (reference.size(), dates.size());
    for (size_t i = 0; i < dates.size(); ++i)
    {
        const auto& d = dates[i];
        EXPECT_EQ (civilToUtcMs (d.year, d.month, d.day, d.hour, d.minute), reference[i])
            << d.year << "-" << d.month << "-" << d.day << " " << d.hour << ":" << d.minute;
    }

    // Fixed anchors that do not depend on Python. The second is 19,853 days of 86,400,000 ms plus
    // 22 hours.
    EXPECT_EQ (civilToUtcMs (1970, 1, 1, 0, 0), 0);
    EXPECT_EQ (civilToUtcMs (2024, 5, 10, 22, 0), 1715378400000LL);
    EXPECT_LT (civilToUtcMs (-43, 3, 13, 11, 0), 0);
}
