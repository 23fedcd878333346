#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The world coastline the map draws: polylines of points in hundredths of a
// degree, their point counts in one table and all their points, in the same
// order, in another. A polyline that crosses the date line steps from one
// edge of the map to the other (its longitude jumps by more than 180
// degrees); the map starts a new piece of line there.
struct Coastline
{
    struct Point
    {
        std::int16_t longitude100 = 0;  // degrees east x 100, -18000..18000
        std::int16_t latitude100 = 0;   // degrees north x 100
    };

    std::vector<std::int32_t> counts;   // points of each polyline
    std::vector<Point> points;          // every polyline's points, in order

    bool isEmpty() const noexcept { return counts.empty(); }
};

// The embedded coastline, read on the first call and kept until the process
// ends. Read-only; message thread.
const Coastline& getCoastline();

// Two little-endian tables: int32 point counts, and for each point an int16
// longitude x 100 then an int16 latitude x 100. Tables that are not whole
// records, a negative count, counts that do not add up to the points, or a
// point off the globe give an empty coastline.
Coastline parseCoastline (const void* countData, std::size_t countBytes,
                          const void* pointData, std::size_t pointBytes);
