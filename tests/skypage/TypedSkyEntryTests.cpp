// The typed moment and the typed place read from their text alone, as the
// sky page's editors hand it over.

#include <gtest/gtest.h>

#include "views/TypedSkyEntry.h"

namespace
{
using Verdict = TypedSkyEntry::Moment::Verdict;
} // namespace

TEST (TypedMoment, Table)
{
    const struct { const char* text; Verdict verdict; int year = 0, month = 0, day = 0, hour = 0, minute = 0; } cases[] {
        { "2024-03-05", Verdict::accepted, 2024, 3, 5, 12, 0 },            // a date alone is noon
        { "2024/03/05T06:07", Verdict::accepted, 2024, 3, 5, 6, 7 },
        { "  2024-03-05 06:07  ", Verdict::accepted, 2024, 3, 5, 6, 7 },
        { "2024-02-31 10:00", Verdict::accepted, 2024, 2, 31, 10, 0 },     // day 31 is within 1..31
        { "2024-03-05  06:07", Verdict::accepted, 2024, 3, 5, 0, 0 },      // two spaces: an empty time
        { "2024-03-05 7", Verdict::accepted, 2024, 3, 5, 7, 0 },
        { "2024-03-05 6:", Verdict::accepted, 2024, 3, 5, 6, 0 },
        { "2024-13-40 25:70", Verdict::accepted, 2024, 12, 31, 23, 59 },   // held to their ranges
        { "2024-0-0 -3:-5", Verdict::accepted, 2024, 1, 1, 0, 0 },
        { "1-1-1", Verdict::accepted, 1, 1, 1, 12, 0 },
        { "4000-12-31 23:59", Verdict::accepted, 4000, 12, 31, 23, 59 },
        { "2024-3x-5y 6h:7m", Verdict::accepted, 2024, 3, 5, 6, 7 },       // numbers as atoi reads them
        { "0-01-01", Verdict::yearOutOfRange },
        { "4001-01-01", Verdict::yearOutOfRange },
        { "99999999999-1-1", Verdict::yearOutOfRange },
        { "abc-def-ghi", Verdict::yearOutOfRange },
        { "2024-03", Verdict::tooFewDateParts },                           // year and month only
        { "2024", Verdict::tooFewDateParts },
        { "", Verdict::tooFewDateParts },
        { "   ", Verdict::tooFewDateParts },
    };

    for (const auto& c : cases)
    {
        const auto m = TypedSkyEntry::readMoment (c.text);
        EXPECT_EQ (m.verdict, c.verdict) << c.text;

        if (c.verdict == Verdict::accepted)
        {
            EXPECT_EQ (m.year, c.year) << c.text;
            EXPECT_EQ (m.month, c.month) << c.text;
            EXPECT_EQ (m.day, c.day) << c.text;
            EXPECT_EQ (m.hour, c.hour) << c.text;
            EXPECT_EQ (m.minute, c.minute) << c.text;
        }
    }
}

TEST (TypedCoordinates, Table)
{
    const struct { const char* text; bool coordinates; double latitude = 0.0, longitude = 0.0; } cases[] {
        { "48.85, 2.35", true, 48.85, 2.35 },
        { "-33.9,18.4", true, -33.9, 18.4 },
        { "+10 , -20", true, 10.0, -20.0 },
        { "91, 0", true, 91.0, 0.0 },        // a pair, out of range: the page goes to the atlas
        { "1,2,3", true, 1.0, 2.0 },
        { ",", false },                      // no digits on either side
        { "+,-", false },
        { "12,", false },
        { ", 5", false },
        { "48.85", false },                  // no comma
        { "Paris", false },
        { "48.85, 2.35e0", false },
    };

    for (const auto& c : cases)
    {
        double latitude = -1.0, longitude = -1.0;
        EXPECT_EQ (TypedSkyEntry::readCoordinates (c.text, latitude, longitude), c.coordinates) << c.text;

        if (c.coordinates)
        {
            EXPECT_DOUBLE_EQ (latitude, c.latitude) << c.text;
            EXPECT_DOUBLE_EQ (longitude, c.longitude) << c.text;
        }
    }
}
