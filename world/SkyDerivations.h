#pragma once

#include <cstdint>

struct AstroState;
struct SkyModRecord;

// Everything the sky snapshot holds beyond the raw body positions: shown
// positions with the user's offsets, retrograde flags, altitudes, aspects with
// harmony and tension, ascendant and equal houses, moon phase, tide and the
// magnetic field; plus the time seeker, the subsolar point and the per-body
// orbit phases and brightness gains for the sound engine. All functions work
// only on the records they are given and may run on any thread; the aspect
// list is the only thing that may allocate (and only until it has grown once).

// Full derivation for state.skyTimeUtcMs at the state's observer.
void computeSky (AstroState& state);

// What follows from the natural positions: run alone when only the observer or
// the offsets change. dayNumber is the day number of state.skyTimeUtcMs.
void finishSky (double dayNumber, AstroState& state);

// Natural ecliptic longitude of a body (index clamped to 0..8) at a time, in
// degrees, without offsets.
double bodyLongitudeAt (int body, std::int64_t utcMs) noexcept;

// The time near startUtcMs at which the body's natural longitude equals the
// target; found tells whether the result lies within 1 degree of it. Always
// returns a time (the best one it saw). When evaluations is not null it
// receives the number of positions computed (at most 24 + 6 x 81).
std::int64_t findTimeOfLongitude (int body, double targetLongitudeDeg, std::int64_t startUtcMs, bool& found,
                                  int* evaluations = nullptr) noexcept;

// The Sun's declination and the longitude where it stands on the meridian,
// both in degrees; the longitude in (-180, 180].
void sunDeclinationAndHourAngle (std::int64_t utcMs, double& declinationDeg, double& subsolarLongitudeDeg) noexcept;

// Orbit phases, brightness gains, elevation gains and frame rotation of the
// sky. When details is not null it must hold 18 doubles and receives the nine
// apparent magnitudes followed by the nine geocentric distances (AU).
void computeBodyBrightness (SkyModRecord& out, const AstroState& state, double* details) noexcept;
