/*
 * Converts between dates and counts of days or UTC milliseconds in integer arithmetic. The
 * millisecond functions split off or add the time of day and leave the calendar to the two
 * day-count functions, which undo each other.
 */
#include "world/CivilDate.h"

namespace
{
constexpr std::int64_t msPerDay = 86400000;
}

std::int64_t daysFromCivil (std::int64_t y, std::int64_t m, std::int64_t d) noexcept
{
    // The inverse of civilFromDays: years begin on 1 March, so that the leap
    // day is the last day of a counted year.
    y -= m <= 2 ? 1 : 0;
    // Division truncates towards zero, so a negative year is lowered by 399 first: year -1 gives
    // era -1 and year 399 of it.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    // With March as month 0, the days before a month are (153 * month + 2) / 5: April gives 31,
    // May 61.
    const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civilFromDays (std::int64_t z, std::int64_t& y, std::int64_t& m, std::int64_t& dayOfMonth) noexcept
{
    // Days are counted in 400-year eras from 0000-03-01, so that the leap day
    // ends each counted year.
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    // The corrections take out the leap days: the last day of an era, 146096, gives year 399, not
    // 400.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    dayOfMonth = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = yoe + era * 400 + (m <= 2 ? 1 : 0);
}

void civilFromUtcMillis (std::int64_t utcMs, int& year, int& month, int& day, int& hour, int& minute) noexcept
{
    std::int64_t days = utcMs / msPerDay;
    std::int64_t rest = utcMs % msPerDay;

    // -1 ms divides to day 0, rest -1; this makes it day -1, 23:59.
    if (rest < 0)
    {
        --days;
        rest += msPerDay;
    }

    std::int64_t y, m, d;
    civilFromDays (days, y, m, d);

    year = (int) y;
    month = (int) m;
    day = (int) d;
    hour = (int) (rest / 3600000);
    minute = (int) ((rest / 60000) % 60);
}

std::int64_t utcMillisFromCivil (int year, int month, int day, int hour, int minute) noexcept
{
    return (daysFromCivil (year, month, day) * 1440 + minute) * 60000 + (std::int64_t) hour * 3600000;
}

int daysInMonth (int year, int month) noexcept
{
    static constexpr int lengths[12] { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };

    if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0))
        return 29;

    return lengths[month < 1 ? 0 : (month > 12 ? 11 : month - 1)];
}
