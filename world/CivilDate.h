#pragma once

#include <cstdint>

// Dates of the proleptic Gregorian calendar (every date, before 1582 too, by
// today's leap-year rule) from a count of days or milliseconds since
// 1970-01-01 00:00 UTC. Pure and allocation-free.

// The day count since 1970-01-01 of a date (negative before it), with
// astronomical years (year 0 is 1 BC). A day past the end of its month runs
// on into the next month.
std::int64_t daysFromCivil (std::int64_t year, std::int64_t month, std::int64_t dayOfMonth) noexcept;

// The date of a day count since 1970-01-01 (negative before it).
void civilFromDays (std::int64_t days, std::int64_t& year, std::int64_t& month, std::int64_t& dayOfMonth) noexcept;

// Year, month 1..12, day 1..31, hour 0..23 and minute 0..59 of a moment; the
// day is counted towards minus infinity, so a moment before 1970 falls on the
// day it belongs to.
void civilFromUtcMillis (std::int64_t utcMs, int& year, int& month, int& day, int& hour, int& minute) noexcept;

// The moment of a civil date and time in UTC, to the minute (no range checks:
// day 31 of February is 2 or 3 March, minute 90 is half past the next hour).
std::int64_t utcMillisFromCivil (int year, int month, int day, int hour, int minute) noexcept;

// 28..31; 29 for February of a leap year (divisible by 4 and not by 100, or
// by 400). A month below 1 counts as January, above 12 as December.
int daysInMonth (int year, int month) noexcept;
