#pragma once

#include <cstdint>

// One place of the atlas. The texts point into the atlas's string store and
// live as long as the atlas.
struct PlaceRecord
{
    const char* name = nullptr;           // UTF-8, never empty
    const char* alternateName = nullptr;  // plain-letter or shortened form, or null
    const char* countryCode = nullptr;    // two upper-case letters
    std::int16_t latitude100 = 0;         // hundredths of a degree
    std::int16_t longitude100 = 0;
    std::uint16_t regionIndex = 0;        // into the atlas's region names
    std::uint8_t isAdminDivision = 0;     // 1 for a county, district or province
};
