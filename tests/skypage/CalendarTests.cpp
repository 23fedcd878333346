/*
 * Checks the civil date functions and the printed sky moment against a table of 8000 rows and a
 * set of hand-picked edge cases. A table row is tested in both directions: its milliseconds must
 * give the row's date, and that date must give back the same moment cut to the minute. The other
 * tests pin down moments before 1970, days past a month's end, month lengths and the text form.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "views/SkyReadouts.h"
#include "world/CivilDate.h"

namespace
{

struct CalendarRow
{
    std::int64_t ms;
    int year, month, day, hour, minute, february;
};

// The table that make_calendar_table.py writes from Python's datetime.
std::vector<CalendarRow> calendarTable()
{
    std::ifstream in (MERIDANE_SOURCE_DIR "/tests/skypage/calendar_table.csv");
    std::vector<CalendarRow> rows;
    std::string line;
    std::getline (in, line);

    while (std::getline (in, line))
    {
        CalendarRow r {};
        char c;
        std::istringstream cells (line);

        // A row counts when all seven numbers parse; a blank or broken line is dropped, and the
        // row count in the test shows the loss.
        if (cells >> r.ms >> c >> r.year >> c >> r.month >> c >> r.day >> c >> r.hour >> c >> r.minute >> c >> r.february)
            rows.push_back (r);
    }

    return rows;
}

constexpr std::int64_t msPerMinute = 60000;

std::int64_t floorToMinute (std::int64_t ms)
{
    // Division truncates toward zero, so a negative remainder takes one more minute off: -1 gives
    // (0 - 1) * 60000 = -60000, while -60000 has no remainder and stays.
    return (ms / msPerMinute - (ms % msPerMinute < 0 ? 1 : 0)) * msPerMinute;
}

} // namespace

TEST (Calendar, AgreesWithPythonOverYearsOneToFourThousand)
{
    const auto rows = calendarTable();
    ASSERT_EQ (rows.size(), 8000u);

    for (const auto& r : rows)
    {
        int year, month, day, hour, minute;
        civilFromUtcMillis (r.ms, year, month, day, hour, minute);
        // ASSERT ends the test at the first wrong row, so a systematic error does not print
        // thousands of failures.
        ASSERT_EQ (year, r.year) << r.ms;
        ASSERT_EQ (month, r.month) << r.ms;
        ASSERT_EQ (day, r.day) << r.ms;
        ASSERT_EQ (hour, r.hour) << r.ms;
        ASSERT_EQ (minute, r.minute) << r.ms;

        // Back to the moment: seconds and milliseconds are dropped.
        ASSERT_EQ (utcMillisFromCivil (r.year, r.month, r.day, r.hour, r.minute), floorToMinute (r.ms)) << r.ms;
        ASSERT_EQ (daysInMonth (r.year, 2), r.february) << r.year;
    }
}

TEST (Calendar, MomentsBeforeNineteenSeventyBelongToTheirOwnDay)
{
    const struct { std::int64_t ms; int year, month, day, hour, minute; } cases[] {
        { -1, 1969, 12, 31, 23, 59 },
        { -60000, 1969, 12, 31, 23, 59 },
        { -60001, 1969, 12, 31, 23, 58 },
        { -86400000, 1969, 12, 31, 0, 0 },
        { -86400001, 1969, 12, 30, 23, 59 },
        { 0, 1970, 1, 1, 0, 0 },
        { -62135596800000, 1, 1, 1, 0, 0 },       // the first day of year 1
        { -62135596800001, 0, 12, 31, 23, 59 },   // and the last of the year before
    };

    for (const auto& c : cases)
    {
        int year, month, day, hour, minute;
        civilFromUtcMillis (c.ms, year, month, day, hour, minute);
        EXPECT_EQ (year, c.year) << c.ms;
        EXPECT_EQ (month, c.month) << c.ms;
        EXPECT_EQ (day, c.day) << c.ms;
        EXPECT_EQ (hour, c.hour) << c.ms;
        EXPECT_EQ (minute, c.minute) << c.ms;
    }
}

TEST (Calendar, DaysPastTheMonthRunOn)
{
    // February 2024 has 29 days, so the 31st is 2 March; with 28 days in 2023 it is 3 March.
    EXPECT_EQ (utcMillisFromCivil (2024, 2, 31, 10, 0), utcMillisFromCivil (2024, 3, 2, 10, 0));
    EXPECT_EQ (utcMillisFromCivil (2023, 2, 31, 10, 0), utcMillisFromCivil (2023, 3, 3, 10, 0));
    EXPECT_EQ (utcMillisFromCivil (1970, 1, 1, 0, 0), 0);
    EXPECT_EQ (utcMillisFromCivil (1970, 1, 1, 12, 30), 45000000);
}

TEST (Calendar, LeapYearsAndMonthLengths)
{
    // Century years are leap when 400 divides them: 1600 and 2000, not 1700 or 1900. Months
    // outside 1 to 12 must give 31.
    const struct { int year, month, days; } cases[] {
        { 2024, 2, 29 }, { 2023, 2, 28 }, { 1900, 2, 28 }, { 2000, 2, 29 }, { 1600, 2, 29 }, { 1700, 2, 28 },
        { 4, 2, 29 }, { 1, 2, 28 }, { 4000, 2, 29 }, { 2024, 1, 31 }, { 2024, 4, 30 }, { 2024, 12, 31 },
        { 2024, 0, 31 }, { 2024, 13, 31 }, { 2024, -5, 31 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (daysInMonth (c.year, c.month), c.days) << c.year << "-" << c.month;
}

TEST (Calendar, SkyMomentText)
{
    EXPECT_EQ (formatSkyMoment (utcMillisFromCivil (2024, 3, 5, 6, 7)).toStdString(), "2024-03-05 06:07");
    // The year is printed without leading zeros, the month, day and time with two digits.
    EXPECT_EQ (formatSkyMoment (utcMillisFromCivil (1, 1, 1, 0, 0)).toStdString(), "1-01-01 00:00");
    EXPECT_EQ (formatSkyMoment (utcMillisFromCivil (4000, 12, 31, 23, 59)).toStdString(), "4000-12-31 23:59");
    EXPECT_EQ (formatSkyMoment (-1).toStdString(), "1969-12-31 23:59");
}
