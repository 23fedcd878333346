#pragma once

#include <cstdint>

// One earthquake of the quake feed. Its event time is also its identity: the
// engine reports a quake as new only once per time.
struct QuakeRecord
{
    double latitude = 0.0;      // degrees north
    double longitude = 0.0;     // degrees east
    float magnitude = 0.0f;     // as the feed gives it
    std::int64_t timeUtcMs = 0; // event time, ms since 1970 UTC
};

// The order of a quake list: the larger magnitude first.
inline bool compareQuakeMagnitude (const QuakeRecord& a, const QuakeRecord& b)
{
    return a.magnitude > b.magnitude;
}
