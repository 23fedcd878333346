/*
 * Helpers for sky tests: one loads a numeric CSV into rows of doubles, the other turns a UTC date
 * into epoch milliseconds with integer arithmetic alone.
 */
#pragma once

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Rows of numbers from a CSV fixture of this folder (header line skipped).
inline std::vector<std::vector<double>> readNumberTable (const std::string& fileName)
{
    std::ifstream in (std::string (MERIDANE_SOURCE_DIR "/tests/sky/") + fileName);
    std::vector<std::vector<double>> rows;
    std::string line;
    std::getline (in, line);
    while (std::getline (in, line))
    {
        std::vector<double> row;
        std::stringstream stream (line);
        std::string cell;
        while (std::getline (stream, cell, ','))
            row.push_back (std::stod (cell));
        if (! row.empty())
            rows.push_back (row);
    }
    return rows;
}

// Milliseconds since 1970 of a UTC civil time (proleptic Gregorian calendar).
inline std::int64_t utcMs (int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int ms = 0)
{
    // Years start in March here, which puts the leap day last.
    const std::int64_t y = year - (month <= 2 ? 1 : 0);
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    // Days since 1 March: 1 April gives (153 * 1 + 2) / 5 = 31.
    const std::int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01 the sum before the subtraction is 4 * 146097 + 135080 = 719468, which gives
    // day 0.
    const std::int64_t days = era * 146097 + doe - 719468;
    return ((days * 24 + hour) * 60 + minute) * 60000 + second * 1000 + ms;
}

constexpr std::int64_t msPerDay = 86400000;
