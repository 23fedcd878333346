#pragma once

#include <cstdint>

// Dates of the proleptic Gregorian calendar (every date, before 1582 too, by
// today's leap-year rule) from a count of days or milliseconds since
// 1970-01-01 00:00 UTC. Pure and allocation-free.

// The date of a day count since 1970-01-01 (negative before it).
void civilFromDays (std::int64_t days, std::int64_t& year, std::int64_t& month, std::int64_t& dayOfMonth) noexcept;

// Year, month 1..12, day 1..31, hour 0..23 and minute 0..59 of a moment; the
// day is counted towards minus infinity, so a moment before 1970 falls on the
// day it belongs to.
void civilFromUtcMillis (std::int64_t utcMs, int& year, int& month, int& day, int& hour, int& minute) noexcept;
