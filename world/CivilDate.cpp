#include "world/CivilDate.h"

namespace
{
constexpr std::int64_t msPerDay = 86400000;
}

void civilFromDays (std::int64_t z, std::int64_t& y, std::int64_t& m, std::int64_t& dayOfMonth) noexcept
{
    // Days are counted in 400-year eras from 0000-03-01, so that the leap day
    // ends each counted year.
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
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
