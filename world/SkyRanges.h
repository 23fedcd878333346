#pragma once

#include <cstdint>

struct AstroState;

// The ranges a place and a sky from outside the instrument (a restored state,
// a sky-preset file, a patch) are held to before the world-data engine
// computes with them, so that no computation meets a coordinate of 1e306 or
// a moment no calendar holds, and none converts such a value to an integer.
// A value that is no number takes the record's default; any other is held.
namespace SkyRanges
{
// 1 Jan -8000 (8001 BC), 00:00 UTC and 31 Dec 8000, 23:59:59.999 UTC: the
// years the sky is worked out for. The planets' orbital elements move on
// linearly with time, and beyond these years the first eccentricity leaves
// its range (Neptune's falls below 0 about 8960 BC); within them lies every
// moment the instrument offers, from the bank's 44 BC to the date entry's
// year 4000.
constexpr std::int64_t earliestMomentMs = -314622835200000LL;
constexpr std::int64_t latestMomentMs = 190320019199999LL;

// Degrees north, held to -90..90; no number gives Greenwich's latitude.
double heldLatitude (double degrees);

// Degrees east, held to -180..180: a longitude beyond is the same meridian
// counted again and is brought into (-180, 180]; no number gives 0.
double heldLongitude (double degrees);

// A moment held to those years.
std::int64_t heldMoment (std::int64_t utcMs) noexcept;

// The place and moment as above; each body's offset into [-180, 180], its
// natural longitude into [0, 360) and its latitude held to -90..90 (0 when
// no number); the rain, quake and seismic values held to 0..1 (their
// defaults when no number). What the engine recomputes from these when it
// finishes the sky (shown longitudes, altitudes, ascendant, houses, aspects,
// phase, tide, field) and the feed values (missing when not finite, for
// every reader) are left as they are. A moment that had to be held is
// written to the log with the moment it became, so that a sky that moved is
// never moved in silence.
void holdSky (AstroState& sky);
} // namespace SkyRanges
