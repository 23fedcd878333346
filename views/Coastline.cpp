/*
 * Turns two embedded byte tables into the coastline's polylines, once, on first use.
 * getCoastline() keeps the result in a function static, which loadEmbeddedCoastline() fills by
 * fetching both resources and passing them to parseCoastline(). Parsing is all or nothing: a
 * failed check gives an empty Coastline, never a partly filled one.
 */
#include "views/Coastline.h"

#include "MeridaneData.h"

namespace
{
std::int32_t readInt32 (const unsigned char* p) noexcept
{
    return (std::int32_t) ((std::uint32_t) p[0] | ((std::uint32_t) p[1] << 8)
                           | ((std::uint32_t) p[2] << 16) | ((std::uint32_t) p[3] << 24));
}

// The bytes f0 d8 make 0xd8f0, 55536 unsigned, which the cast to int16 turns into -10000, or 100
// degrees west.
std::int16_t readInt16 (const unsigned char* p) noexcept
{
    return (std::int16_t) (std::uint16_t) ((unsigned) p[0] | ((unsigned) p[1] << 8));
}

Coastline loadEmbeddedCoastline()
{
    int countBytes = 0, pointBytes = 0;
    const auto* counts = MeridaneData::getNamedResource ("coastcounts_bin", countBytes);
    const auto* points = MeridaneData::getNamedResource ("coastpoints_bin", pointBytes);

    if (counts == nullptr || points == nullptr || countBytes <= 0 || pointBytes <= 0)
        return {};

    return parseCoastline (counts, (std::size_t) countBytes, points, (std::size_t) pointBytes);
}
} // namespace

const Coastline& getCoastline()
{
    static const Coastline coastline = loadEmbeddedCoastline();
    return coastline;
}

Coastline parseCoastline (const void* countData, std::size_t countBytes,
                          const void* pointData, std::size_t pointBytes)
{
    if (countData == nullptr || pointData == nullptr || countBytes % 4 != 0 || pointBytes % 4 != 0)
        return {};

    const auto* c = static_cast<const unsigned char*> (countData);
    const auto* p = static_cast<const unsigned char*> (pointData);
    const std::size_t numLines = countBytes / 4, numPoints = pointBytes / 4;

    Coastline coast;
    coast.counts.reserve (numLines);
    std::size_t total = 0;

    for (std::size_t i = 0; i < numLines; ++i)
    {
        const auto n = readInt32 (c + 4 * i);

        // total never exceeds numPoints, so the subtraction cannot wrap. With 10 points and counts
        // 6 and 5, the second is held against the remaining 4 and refused.
        if (n < 0 || (std::size_t) n > numPoints - total)
            return {};

        total += (std::size_t) n;
        coast.counts.push_back (n);
    }

    // Counts that claim fewer points than are stored are refused here; the loop has already ruled
    // out more.
    if (total != numPoints)
        return {};

    coast.points.resize (numPoints);

    for (std::size_t i = 0; i < numPoints; ++i)
    {
        auto& point = coast.points[i];
        point.longitude100 = readInt16 (p + 4 * i);
        point.latitude100 = readInt16 (p + 4 * i + 2);

        if (point.longitude100 < -18000 || point.longitude100 > 18000
            || point.latitude100 < -9000 || point.latitude100 > 9000)
            return {};
    }

    return coast;
}
