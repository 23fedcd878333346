#pragma once

#include <cstdint>

struct AstroState;

// The 22 sky signals: the form in which the sound engine feels the sky, each
// value normalised to 0..1, in a fixed order. Computed from a snapshot by
// toFeatureVector on any thread; the world-data engine publishes them and the
// audio thread ramps towards them.
//
//  0 Solar Wind   1 Density    2 Bz South   3 Kp          4 Sunspots
//  5 F10.7        6 X-ray      7 Cloud      8 Moon Phase  9 Harmony
// 10 Tension     11 Sun Alt   12 Moon Alt  13 Seismic    14 Tide
// 15 Mag Field   16 Mag Decl  17 Rain      18 Storm      19 Wind
// 20 Rumble      21 Rumble Hi
constexpr int numSkySignals = 22;

// Positions of the signals in the vector.
enum SkySignal : int
{
    skySolarWind = 0, skyDensity, skyBzSouth, skyKp, skySunspots,
    skyF107, skyXray, skyCloud, skyMoonPhase, skyHarmony,
    skyTension, skySunAlt, skyMoonAlt, skySeismic, skyTide,
    skyMagField, skyMagDecl, skyRain, skyStorm, skyWind,
    skyRumble, skyRumbleHi
};

// Feed groups of the sky feed mask; while a group is switched off the sound
// engine uses each of its signals' neutral value instead.
enum SkyFeedGroup : int
{
    skyGroupSun   = 1,
    skyGroupSky   = 2,
    skyGroupWx    = 4,
    skyGroupEarth = 8,
    skyGroupQuake = 16
};

// Display name of a signal ("Solar Wind" .. "Rumble Hi"), empty out of range.
const char* getSkySignalName (int index) noexcept;

// Value used in place of the signal while its feed group is off.
float getSkySignalNeutral (int index) noexcept;

// The feed group (one SkyFeedGroup bit) a signal belongs to, 0 out of range.
int getSkySignalGroup (int index) noexcept;

// Fills the 22 signals of a snapshot. Missing or non-finite inputs take the
// row's fallback; a result that still is not finite takes the neutral value.
// Pure and allocation-free.
void toFeatureVector (const AstroState& state, float (&out)[numSkySignals]) noexcept;

// Merging a new sample with the previous snapshot: each of the fourteen feed
// values the sample did not obtain (NaN or infinite) takes the previous value
// when that one is finite.
void keepPreviousFeedValues (AstroState& fresh, const AstroState& previous) noexcept;

// After a sample has been merged with the previous snapshot: every space-weather
// and weather value that is still missing takes its default. Precipitation,
// storm index and wind are left missing; the signal fallbacks cover them.
void fillFeedDefaults (AstroState& state) noexcept;

// Modeled space weather and weather for a chosen moment or the start-up sky.
void applyModeledWeather (AstroState& state) noexcept;

// A smooth solar-cycle shape through the tabled sunspot minima (11-year cycles
// beyond them): 3 at a minimum, 140 at 36 % of a cycle.
float modeledSunspotNumber (int64_t utcMs) noexcept;

// F10.7 flux that goes with a sunspot number: 0.55 * ssn + 67.
float modeledF107 (float sunspotNumber) noexcept;
