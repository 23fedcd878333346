#pragma once

#include <cstdint>

// A named area the search answers without the atlas (a country, a US state),
// at its centre in hundredths of a degree.
struct PlaceCentroid
{
    const char* name;
    std::int16_t latitude100;
    std::int16_t longitude100;
};
