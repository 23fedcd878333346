/*
 * Checks the tour step by step through a fake host that logs each call it gets as a line of text.
 * A test starts the tour, notes the length of the log, shows a step and compares what was logged
 * after that point. Steps that change with time are ticked at chosen seconds after the moment they
 * were shown, so no test waits for real time. The mask, lock and influence tests also read the
 * state left in the fake. The alignment search is tested apart from the tour, against longitudes
 * that a Python script computes.
 */
#include "tests/tour/TourFixtures.h"

#include "tests/support/RunPython.h"

using tourfixtures::TourTest;

namespace
{
// Kept in 64 bits because products built on it, such as 1600 * 6 * hourMs = 34560000000, do not
// fit an int.
constexpr int64_t hourMs = 3600000;

// A moment near the start moment at which the Sun stands over the
// longitude.
int64_t momentWithSubsolarLongitude (int64_t near, double longitude)
{
    // Solved by repeated correction, because the point under the Sun does not move at a perfectly
    // even rate: each round measures the remaining error and shifts the moment by it. The result
    // may lie before or after the moment given.
    int64_t t = near;
    for (int i = 0; i < 6; ++i)
    {
        double declination = 0.0, subsolar = 0.0;
        sunDeclinationAndHourAngle (t, declination, subsolar);
        // Wrapped into -180 to 180, so a single correction is at most twelve hours and the search
        // stays close to its start.
        double off = subsolar - longitude;
        while (off > 180.0) off -= 360.0;
        while (off < -180.0) off += 360.0;
        // The point under the Sun moves west by 15 degrees an hour, so a point too far east needs
        // a later moment. With the Sun over 30 and a wanted longitude of 0, off is 30 and t grows
        // by two hours.
        t += (int64_t) (off / 15.0 * (double) hourMs);
    }
    return t;
}

// The ecliptic longitudes of the nine bodies after python3-ephem, one line
// per moment.
const char* const ephemLongitudes = R"(
import sys, math, ephem
bodies = [ephem.Sun(), ephem.Moon(), ephem.Mercury(), ephem.Venus(), ephem.Mars(),
          ephem.Jupiter(), ephem.Saturn(), ephem.Uranus(), ephem.Neptune()]
for ms in sys.argv[1:]:
    d = ephem.Date(ephem.Date('1970/1/1') + int(ms) / 86400000.0)
    row = []
    for b in bodies:
        b.compute(d, epoch=d)
        row.append('%.4f' % math.degrees(ephem.Ecliptic(b, epoch=d).lon))
    print(' '.join(row))
)";

// Gives one row of nine longitudes per moment, in the order of the moments, from a single Python
// run. If the script fails there are fewer rows than moments, so a caller has to compare the sizes
// before it pairs them up.
std::vector<std::vector<double>> ephemLongitudesAt (const std::vector<int64_t>& moments)
{
    // With "-c" Python puts the arguments after the script into sys.argv from index 1, which is
    // where the script starts reading.
    juce::StringArray args { "-c", ephemLongitudes };
    for (auto m : moments)
        args.add (juce::String (m));

    std::vector<std::vector<double>> rows;
    for (const auto& line : juce::StringArray::fromLines (runPython (args)))
    {
        std::vector<double> row;
        for (const auto& token : juce::StringArray::fromTokens (line, " ", {}))
            row.push_back (token.getDoubleValue());
        // Drops the lines that are not a full row, such as an empty one.
        if (row.size() == 9)
            rows.push_back (row);
    }
    return rows;
}

// How far a pair of longitudes lies from an aspect's angle.
double missOf (double a, double b, double angle)
{
    // Folds the difference into 0 to 180. Longitudes 350 and 10 differ by 340, which becomes a
    // separation of 20, so their miss is 20 from a conjunction and 40 from a sextile at 60.
    double sep = std::fmod (std::abs (a - b), 360.0);
    if (sep > 180.0)
        sep = 360.0 - sep;
    return std::abs (sep - angle);
}

// The instrument's aspect rule: orbs and body weights.
constexpr double aspectAngles[5] { 0.0, 60.0, 90.0, 120.0, 180.0 };
// In degrees, in the order of aspectAngles: at this distance from the exact angle the strength has
// fallen to 0.
constexpr double aspectOrbs[5] { 8.0, 4.0, 6.0, 6.0, 8.0 };
// In the order in which the script lists the bodies: 1.0 for Sun and Moon, 0.7 for Mercury, Venus
// and Mars, 0.4 for the rest.
constexpr double bodyWeights[9] { 1.0, 1.0, 0.7, 0.7, 0.7, 0.4, 0.4, 0.4, 0.4 };

// Falls in a straight line from the pair's weight at the exact angle to 0 at the orb. Sun and Moon
// 4 degrees off an opposition give (1 - 4 / 8) * 1.0 = 0.5. The weight also caps the result: Sun
// and Jupiter reach at most sqrt (0.4), about 0.63, and two of the outer bodies 0.4. The type
// indexes the tables unchecked and must be 0 to 4.
double strengthOf (const std::vector<double>& longitudes, int a, int b, int type)
{
    const double miss = missOf (longitudes[(size_t) a], longitudes[(size_t) b], aspectAngles[type]);
    return miss < aspectOrbs[type] ? (1.0 - miss / aspectOrbs[type]) * std::sqrt (bodyWeights[a] * bodyWeights[b]) : 0.0;
}
} // namespace

TEST_F (TourTest, TheStepsCarryTheirTextsAndAnchors)
{
    struct Row { int index; const char* title; const char* anchor; size_t bars; };
    const Row rows[] {
        { 0, "Welcome to the tour", "plate", 0 },
        { 1, "Starting from a clean sound", "plate", 0 },
        { 2, "Noon on the equator", "map", 1 },
        { 3, "Midnight, on the far side of the world", "map", 1 },
        { 4, "Sunset", "map", 1 },
        { 5, "Your turn on the map", "map", 1 },
        { 6, "Tokyo: a shaking ground", "map", 0 },
        { 7, "Singapore: a rainy coast", "map", 0 },
        { 8, "The next opposition", "wheel", 2 },
        { 9, "The next square", "wheel", 2 },
        { 10, "The next trine", "wheel", 2 },
        { 11, "Your turn on the wheel", "wheel", 2 },
        { 12, "Feeds: what is allowed in", "feeds", 3 },
        { 13, "Influence: how hard the sky pushes", "influence", 3 },
        { 14, "Locks: what the sky may not touch", "locks", 0 },
        { 15, "The world is yours", "plate", 0 },
    };

    for (const auto& row : rows)
    {
        const auto& step = tour->getStep (row.index);
        EXPECT_EQ (step.title, row.title);
        EXPECT_EQ (step.anchor, row.anchor) << row.title;
        // A step may have no ranges callback. It is tested before it is called, and its absence
        // counts as no bars.
        EXPECT_EQ (step.ranges ? step.ranges().size() : 0u, row.bars) << row.title;
    }

    EXPECT_EQ (tour->getStep (1).body, "The tour loads the default sound and lets every part of the world reach it: all feeds "
                                       "on, no locks, Influence at one, the Cavity reverb. Your own sound is one Ctrl-Z away.");
    EXPECT_TRUE (tour->getStep (5).body.contains ("begins with \"sky drive\" prints"));
    // The bend key is named as the wheel's own hint names it.
    EXPECT_TRUE (tour->getStep (11).body.contains (" Hold Alt while dragging to bend it ")) << tour->getStep (11).body;
    EXPECT_EQ (tour->getStep (8).prompt, "Play a chord and hold it.");
    EXPECT_EQ (tour->getStep (15).prompt, "Press FINISH.");
}

// The whole list is compared, so a call that is added, missing or moved fails the test. The place
// in the log is noted after the tour has started, which keeps the calls of the start itself out of
// the comparison.
TEST_F (TourTest, TheCleanSoundStepResetsInOrderEveryTimeItIsShown)
{
    startTour();
    const std::vector<juce::String> expected { "showPage 0", "initialisePatch", "setFeedMask 31", "setLockMask 0",
                                               "setInfluence 1.00", "setReverbMode 1" };

    auto before = fake.calls.size();
    tour->showStep (1);
    EXPECT_EQ (fake.callsSince (before), expected);

    // Going back to it loads the default sound again.
    tour->showStep (2);
    // Noted again here, so that the calls of step 2 do not count as calls of the way back.
    before = fake.calls.size();
    tour->getCard().backButton.onClick();
    EXPECT_EQ (fake.callsSince (before), expected);
    EXPECT_EQ (fake.initialisations, 2);
}

TEST_F (TourTest, NoonMidnightAndSunsetStandOnTheEquator)
{
    // The Sun is put over 170 before the tour starts, and the three places follow from that.
    // Midnight is 180 degrees on, 350 or -10, and sunset is 90 degrees east of the Sun, 260 or
    // -100, so both also test the wrap at the date line. The places are compared as text with two
    // decimals, which is why the moment has to be found so closely.
    fake.sky.skyTimeUtcMs = momentWithSubsolarLongitude (tourfixtures::march2026, 170.0);
    startTour();

    struct Row { int index; const char* place; const char* status; };
    const Row rows[] {
        { 2, "setLocation 0.00 170.00 the equator at noon", "showStatus tour: noon on the equator" },
        { 3, "setLocation 0.00 -10.00 the equator at midnight", "showStatus tour: midnight on the equator" },
        { 4, "setLocation 0.00 -100.00 the equator at sunset", "showStatus tour: sunset" },
    };

    for (const auto& row : rows)
    {
        const auto before = fake.calls.size();
        tour->showStep (row.index);
        EXPECT_EQ (fake.callsSince (before), (std::vector<juce::String> { row.place, row.status }));
    }
}

// Longitude counts in plain degrees, not shortened by latitude: the move from 20 to 18.99 at
// latitude 10 is a little under one degree of arc, yet it counts.
TEST_F (TourTest, TheMapStepCountsAMoveOfMoreThanOneDegree)
{
    startTour();

    struct Row { double lat0, lon0, lat1, lon1; bool done; };
    const Row rows[] {
        { 10.0, 20.0, 11.0, 20.0, false },     // exactly one degree
        { 10.0, 20.0, 11.01, 20.0, true },
        { 10.0, 20.0, 10.0, 21.0, false },
        { 10.0, 20.0, 10.0, 18.99, true },
        { 10.0, 179.5, 10.0, -179.8, false },  // 0.7 degrees across the date line
        { 10.0, -179.5, 10.0, 179.0, true },   // 1.5 degrees the other way
        { 10.0, 20.0, 10.5, 20.5, false },
    };

    for (const auto& row : rows)
    {
        // The starting place has to be set before the step is shown, since the move is measured
        // from where the step was entered. Showing the step anew for each row keeps the rows
        // independent.
        fake.sky.latitude = row.lat0;
        fake.sky.longitude = row.lon0;
        const double shown = show (5);
        fake.sky.latitude = row.lat1;
        fake.sky.longitude = row.lon1;
        tickAt (0.1, shown);
        EXPECT_EQ (tour->getCard().done, row.done) << row.lat1 << " " << row.lon1;
    }
}

TEST_F (TourTest, TokyoRumblesEveryFourSeconds)
{
    startTour();
    const auto before = fake.calls.size();
    const double shown = show (6);
    EXPECT_EQ (fake.callsSince (before), (std::vector<juce::String> { "setLocation 35.68 139.69 Tokyo",
                                                                        "showStatus tour: a shaking ground" }));

    std::vector<double> firings;
    // Thirteen seconds of ticks, a tenth of a second apart.
    for (int tick = 1; tick <= 130; ++tick)
    {
        const auto count = fake.calls.size();
        tickAt (tick * 0.1, shown);
        for (const auto& call : fake.callsSince (count))
        {
            EXPECT_EQ (call, "boostWorld 0.00 0.85 0.00");
            firings.push_back (tick * 0.1);
        }
    }

    // Stops the test here on a wrong count, because the lines below index the list. The firings
    // lie 4.1 seconds apart: the tick at four seconds after a firing does not fire yet, the one
    // after it does.
    ASSERT_EQ (firings.size(), 4u);
    EXPECT_NEAR (firings[0], 0.1, 1e-9);
    EXPECT_NEAR (firings[1], 4.2, 1e-9);
    EXPECT_NEAR (firings[2], 8.3, 1e-9);
    EXPECT_NEAR (firings[3], 12.4, 1e-9);
}

TEST_F (TourTest, SingaporeRainsAndStormsOnlyOnTheFirstFiring)
{
    startTour();
    const auto before = fake.calls.size();
    const double shown = show (7);
    EXPECT_EQ (fake.callsSince (before)[0], "setLocation 1.35 103.82 Singapore");

    const auto firstBoost = fake.calls.size();
    // Nine seconds hold three firings at the pace of the Tokyo step: 0.1, 4.2 and 8.3. Only the
    // first carries the third amount, 0.90.
    for (int tick = 1; tick <= 90; ++tick)
        tickAt (tick * 0.1, shown);

    EXPECT_EQ (fake.callsSince (firstBoost), (std::vector<juce::String> { "boostWorld 0.85 0.00 0.90",
                                                                            "boostWorld 0.85 0.00 0.00",
                                                                            "boostWorld 0.85 0.00 0.00" }));

    // Coming back to Tokyo starts its pace afresh.
    const double again = show (6);
    // One call on the very first tick shows that the wait left over from an earlier showing is
    // forgotten.
    const auto count = fake.calls.size();
    tickAt (0.1, again);
    EXPECT_EQ (fake.callsSince (count).size(), 1u);
}

TEST_F (TourTest, TheFeedsStepSwitchesSkyEveryTwoSeconds)
{
    startTour();
    // A mask other than 31, so that the check below proves that entering the step turns every feed
    // on.
    fake.feedMask = 5;
    const double shown = show (12);
    EXPECT_EQ (fake.feedMask, 31);

    struct Row { double t; bool skyOn; };
    const Row rows[] { { 0.5, true }, { 1.9, true }, { 2.1, false }, { 3.9, false }, { 4.1, true },
                       { 5.9, true }, { 6.1, false }, { 7.9, false }, { 8.1, true }, { 12.0, true } };

    for (const auto& row : rows)
    {
        const auto count = fake.calls.size();
        // Kept from before the tick to tell whether it changed the mask. Rows 0.5 and 1.9 both
        // have SKY on and must send nothing, while 2.1 turns it off and must send one call.
        const int maskBefore = fake.feedMask;
        tickAt (row.t, shown);
        EXPECT_EQ ((fake.feedMask & 2) != 0, row.skyOn) << row.t;
        // SKY is bit 2, and 31 without it is 29: the other four feeds must stay on throughout.
        EXPECT_EQ ((fake.feedMask & ~2), 29) << row.t;
        EXPECT_EQ (fake.callsSince (count).size(), maskBefore == fake.feedMask ? 0u : 1u) << "sent only on a change";
    }

    // After eight seconds SKY comes back even when switched off meanwhile.
    fake.feedMask = 29;
    tickAt (12.5, shown);
    EXPECT_EQ (fake.feedMask, 31);

    // Done once something sounds after eight seconds.
    EXPECT_FALSE (tour->getCard().done);
    // Showing the step again restarts its eight seconds, so sound at 7.9 is still too early
    // although the first showing ran to 12.5.
    const double shownAgain = show (12);
    fake.sounding = true;
    tickAt (7.9, shownAgain);
    EXPECT_FALSE (tour->getCard().done);
    tickAt (8.1, shownAgain);
    EXPECT_TRUE (tour->getCard().done);
}

TEST_F (TourTest, TheInfluenceStepSweepsUpToTwoAndBack)
{
    startTour();
    fake.influence = 1.0f;
    const double shown = show (13);

    // Two straight ramps of six seconds each, a third per second: 0.1 / 3 = 0.0333 on the way up,
    // (12 - 11.9) / 3 = 0.0333 on the way down. From twelve seconds on the value rests at 1.
    struct Row { double t; float influence; };
    const Row rows[] { { 0.1, 0.0333f }, { 3.0, 1.0f }, { 6.0, 2.0f }, { 9.0, 1.0f }, { 11.9, 0.0333f }, { 12.1, 1.0f },
                       { 20.0, 1.0f } };

    for (const auto& row : rows)
    {
        tickAt (row.t, shown);
        EXPECT_NEAR (fake.influence, row.influence, 0.002f) << row.t;
    }

    // A change of 0.01 or less is not sent.
    fake.influence = 1.005f;
    // The sweep is long over and wants 1.0, only 0.005 away from what the fake holds.
    const auto count = fake.calls.size();
    tickAt (21.0, shown);
    EXPECT_EQ (fake.callsSince (count).size(), 0u);

    // Done after the sweep and its settling, sounding or not.
    const double again = show (13);
    tickAt (12.4, again);
    EXPECT_FALSE (tour->getCard().done);
    tickAt (12.6, again);
    EXPECT_TRUE (tour->getCard().done);
}

TEST_F (TourTest, TheLocksStepLocksTheReverbEveryOtherTwoSeconds)
{
    startTour();
    fake.lockMask = 3;
    const double shown = show (14);
    EXPECT_EQ (fake.lockMask, 0);

    struct Row { double t; bool locked; };
    // The lock is on from 2 to 4 and from 6 to 8 seconds. From 8 on it stays off, so the step
    // never leaves the reverb locked.
    const Row rows[] { { 0.5, false }, { 1.9, false }, { 2.1, true }, { 3.9, true }, { 4.1, false },
                       { 6.1, true }, { 7.9, true }, { 8.0, false }, { 9.0, false } };

    for (const auto& row : rows)
    {
        tickAt (row.t, shown);
        EXPECT_EQ (fake.lockMask, row.locked ? 256 : 0) << row.t;
    }

    // The user's own locks stay as they are.
    fake.lockMask = 1 | 256;
    tickAt (10.0, shown);
    EXPECT_EQ (fake.lockMask, 1);
}

TEST_F (TourTest, TheWheelStepWantsAMovedPlanetOrHalfADay)
{
    startTour();

    const double shown = show (11);
    tickAt (0.1, shown);
    EXPECT_FALSE (tour->getCard().done);

    // The offset counts in either direction, and the limit itself does not: -0.6 is enough, 0.5 is
    // not. The mark goes out again because the rule is evaluated anew on each tick.
    fake.sky.bodyOffsetDeg[4] = -0.6;
    tickAt (0.2, shown);
    EXPECT_TRUE (tour->getCard().done);
    fake.sky.bodyOffsetDeg[4] = 0.5;
    tickAt (0.3, shown);
    EXPECT_FALSE (tour->getCard().done);

    // The offset of 0.5 is still in place but too small to count, so from here on only the time
    // decides. The time runs backwards, which shows that its distance is taken without sign.
    fake.sky.skyTimeUtcMs -= 12 * hourMs;
    tickAt (0.4, shown);
    EXPECT_FALSE (tour->getCard().done) << "exactly twelve hours";
    fake.sky.skyTimeUtcMs -= 1;
    tickAt (0.5, shown);
    EXPECT_TRUE (tour->getCard().done);
}

TEST (TourTexts, MomentsAndNames)
{
    EXPECT_EQ (Tour::formatUtc (1772695800000LL), "5 March 2026, 07:30 UTC");
    EXPECT_EQ (Tour::formatUtc (0), "1 January 1970, 00:00 UTC");
    // Moments before 1970 have to round down to the earlier minute. Cutting towards zero would
    // turn -1 into 00:00 on 1 January 1970.
    EXPECT_EQ (Tour::formatUtc (-1), "31 December 1969, 23:59 UTC");
    EXPECT_EQ (Tour::formatUtc (951782400000LL), "29 February 2000, 00:00 UTC");

    EXPECT_EQ (Tour::bodyName (0), "Sun");
    EXPECT_EQ (Tour::bodyName (8), "Neptune");
    // An index just outside the names gives "?" instead of reading past them.
    EXPECT_EQ (Tour::bodyName (9), "?");
    EXPECT_EQ (Tour::aspectWord (4), "opposite");
    EXPECT_EQ (Tour::aspectWord (0), "conjunct");
    EXPECT_EQ (Tour::aspectWord (-1), "?");
}

// The alignment steps move the sky to the strongest moment of the next
// window and name it; the next step searches on from there.
TEST_F (TourTest, AlignmentStepsGoOnFromEachOther)
{
    startTour();
    const auto start = fake.sky.skyTimeUtcMs;

    const char* const words[] { "opposite", "square", "trine" };
    int64_t previous = start;

    for (int k = 0; k < 3; ++k)
    {
        const auto before = fake.calls.size();
        tour->showStep (8 + k);

        const auto moved = fake.callsSince (before);
        // Exactly one call, the move of the sky, which also makes moved[0] below valid.
        ASSERT_EQ (moved.size(), 1u);
        const int64_t found = moved[0].fromFirstOccurrenceOf ("setSkyTime ", false, false).getLargeIntValue();
        EXPECT_GT (found, previous) << "searched from the moment the previous step left";
        // The search looks ahead in samples of six hours, at most 1600 of them, which is 400 days.
        // The moment it finds is therefore a whole number of six-hour steps after the previous
        // one.
        EXPECT_LE (found, previous + 1600 * 6 * hourMs);
        EXPECT_EQ ((found - previous) % (6 * hourMs), 0);

        const auto& card = tour->getCard();
        EXPECT_TRUE (card.title.getText().contains (juce::String (" ") + words[k] + " ")) << card.title.getText();
        EXPECT_EQ (card.body.getText(), Tour::formatUtc (found) + ". " + tour->getStep (8 + k).body
                                            + " The red line across the wheel is this alignment.");
        previous = found;
    }
}

TEST_F (TourTest, AnAlignmentThatNeverComesKeepsTheTitle)
{
    startTour();

    // No aspect has type 5: the search runs its whole 400 days and finds
    // nothing; the card keeps the title of the step it shows.
    const auto before = fake.calls.size();
    // The step is entered by hand and is not in the tour's list, so the tour still stands on step
    // 0 and the title to be kept is that of the welcome.
    auto step = tour->makeAlignmentStep ("Never", 5, "Some body.");
    step.onEnter();

    EXPECT_TRUE (fake.callsSince (before).empty()) << "the sky moved";
    EXPECT_EQ (tour->getCard().title.getText(), "Welcome to the tour");
    EXPECT_EQ (tour->getCard().body.getText(), "There is no such alignment in the coming year. Some body.");
}

// The search against an independent ephemeris: the moment found is one of a
// real alignment of the two bodies, and no earlier moment of the search had
// one clearly inside the window.
TEST (AlignmentSearch, AgreesWithAnIndependentEphemeris)
{
    const int64_t starts[] { tourfixtures::march2026, 946728000000LL /* 1 January 2000, 12:00 */ };

    for (auto start : starts)
    {
        for (int type : { 4, 2, 3, 0 })
        {
            AstroState sky;
            sky.skyTimeUtcMs = start;
            // Has to follow the change of the moment, so that the bodies belong to the start of
            // the search.
            computeSky (sky);

            const auto result = findNextAlignment (sky, type);
            ASSERT_TRUE (result.found) << type;
            // The instrument's own strength must reach 0.6. The ephemeris is held to 0.5 at the
            // same moment, which leaves room for small differences between the two sets of
            // longitudes.
            EXPECT_GE (result.strength, 0.6f);

            std::vector<int64_t> moments;
            // The same six-hour grid as the search, beginning one step after the start. Its last
            // entry is the moment found, which is why longitudes.back() below stands for it.
            for (int64_t t = start + 6 * hourMs; t <= result.moment; t += 6 * hourMs)
                moments.push_back (t);

            const auto longitudes = ephemLongitudesAt (moments);
            // With too few rows the indexing below would be wrong, so the test stops. The second
            // Python run happens only on failure and puts the reason, such as a missing ephem
            // module, into the message.
            ASSERT_EQ (longitudes.size(), moments.size()) << runPython ({ "-c", "import ephem" });

            // At the moment found the pair is in aspect by the ephemeris too.
            EXPECT_GT (strengthOf (longitudes.back(), result.bodyA, result.bodyB, type), 0.5)
                << type << " " << Tour::bodyName (result.bodyA) << " " << Tour::bodyName (result.bodyB);

            // The window the moment belongs to: the samples just before it of
            // the same pair still in it are allowed; anything earlier is not.
            size_t windowStart = longitudes.size() - 1;
            // Walks back from the moment found for as long as the same pair stays at 0.5 or more,
            // and stops at the first sample if the window reaches that far.
            while (windowStart > 0 && strengthOf (longitudes[windowStart - 1], result.bodyA, result.bodyB, type) >= 0.5)
                --windowStart;

            // The sample directly before the window is left out too: with windowStart 5, samples 0
            // to 3 are checked. Writing i + 1 also avoids subtracting from an unsigned 0. The
            // limit of 0.67 lies above the 0.6 of the search to allow for the differing
            // longitudes. A pair with Jupiter or a body beyond it cannot exceed about 0.63, so
            // only pairs of the first five bodies can fail here.
            for (size_t i = 0; i + 1 < windowStart; ++i)
                for (int a = 0; a < 9; ++a)
                    for (int b = a + 1; b < 9; ++b)
                        EXPECT_LT (strengthOf (longitudes[i], a, b, type), 0.67)
                            << "an earlier alignment at " << moments[i] << ": " << Tour::bodyName (a) << " "
                            << Tour::bodyName (b) << " type " << type;
        }
    }
}
