#pragma once

#include "world/QuakeList.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <utility>
#include <vector>

// The earthquake summary feed (GeoJSON, magnitude 2.5 and above, past day) and
// what the engine derives from it. Requests go through httpGet under the
// "Earthquakes" feed bit; the rest is plain computation on copies.

// The feed's path below the configured earthquake host.
constexpr const char* quakeFeedPath = "/earthquakes/feed/v1.0/summary/2.5_day.geojson";

// Magnitudes outside this range are no earthquake the feed could report; a
// record with one would swamp every weight it enters.
constexpr float lowestQuakeMagnitude = -2.0f;
constexpr float highestQuakeMagnitude = 10.0f;

// Reads a feed answer. Valid only when the answer is a JSON object with a
// "features" array; then every feature with usable coordinates and a
// believable magnitude becomes a record, the records are sorted by
// compareQuakeMagnitude and the first 60 kept, and the activity counts every
// record read, those cut off included.
QuakeList readQuakeFeed (const juce::String& text);

// Requests and reads the feed (not valid when there is no answer).
QuakeList fetchQuakeFeed();

// Great-circle distance in km on a sphere of radius 6371 km.
double greatCircleKm (double latitudeA, double longitudeA, double latitudeB, double longitudeB);

// The sound event of a new quake heard by an observer: the magnitude less two
// units over half the globe, and a delay of one second per 5000 km.
std::pair<float, float> quakeEventFor (const QuakeRecord& quake, double observerLatitude, double observerLongitude);

// How strongly the listed quakes are felt at a place at moment nowMs: rumble
// grows with their magnitude-weighted, distance- and age-damped sum; bright
// is the share of it that comes from near the place. With no quakes, rumble 0
// and bright 0.3.
void quakeInfluenceAt (const std::vector<QuakeRecord>& quakes, double latitude, double longitude,
                       std::int64_t nowMs, float& rumble, float& bright);
