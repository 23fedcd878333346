#pragma once

#include "world/PlaceAtlas.h"
#include "world/PlaceCentroid.h"
#include "world/PlaceQualifier.h"
#include "world/PlaceSearchResult.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

// Offline place search and position naming over the place atlas. Everything
// here only reads the atlas and constant tables, so any thread may call it at
// any time. The forms without an atlas use the process-wide one.

// The key two place names are compared by: lower case, no dots, trimmed, and
// "saint", "sainte", "mount", "fort" and "port" as whole words shortened to
// "st", "ste", "mt", "ft" and "pt" ("St. Louis" and "Saint Louis" give
// "st louis").
juce::String normalisePlaceName (const juce::String& text);

// What the user typed ("Paris", "London, ON", "Springfield, IL", "Bombay",
// "Germany") as a position and a display name. Aliases ("Bombay", "NYC") are
// replaced first; pieces after the first comma narrow the search to a region
// or a country; countries and US states are answered from their centres; then
// the most important place that matches the name exactly, by region, by the
// start of its name and last by a part of its name wins.
// The atlas's search index leads each step to the places that can match; the
// first search of an atlas builds it and waits for it.
PlaceSearchResult searchPlaceAtlas (const PlaceAtlas& atlas, const juce::String& query);
PlaceSearchResult searchPlaceAtlas (const juce::String& query);

// The search through the process-wide atlas when the atlas and its index are
// there already; nothing otherwise, and nothing loaded, built or waited for:
// the message thread then hands the query to the engine thread
// (AstroEngine::requestGeocode), which may wait.
std::optional<PlaceSearchResult> searchLoadedPlaceAtlas (const juce::String& query);

// The same search by walking every place at each step, as it was before the
// index: slow, and the measure the indexed search is held to.
PlaceSearchResult searchPlaceAtlasByScan (const PlaceAtlas& atlas, const juce::String& query);

// One qualifier from a trimmed piece of the query.
PlaceQualifier makePlaceQualifier (const juce::String& piece);

// True when every qualifier matches the place (an empty list matches every
// place): by country code, by the country an alias names, by a region the
// qualifier abbreviates, or, for a qualifier of at least 4 letters, by the
// start of the place's region or country name.
bool matchesQualifiers (const PlaceAtlas& atlas, const std::vector<PlaceQualifier>& qualifiers, const PlaceRecord& place);

// True when the place's name or alternate name normalises to key; names whose
// lower-cased first letter is not `initial` are not normalised at all.
bool placeNameMatches (const juce::String& key, juce::juce_wchar initial, const PlaceRecord& place);

// The first row whose name equals head (or, with prefix set, starts with it),
// ignoring case, fills `out` with its centre and name.
bool matchCentroidTable (const PlaceCentroid* rows, int numRows, bool prefix, const juce::String& head, PlaceSearchResult& out);

// A found result at the place, named "place, region, country" (no region part
// when the place has none).
void makeSearchResult (const PlaceAtlas& atlas, const PlaceRecord& place, PlaceSearchResult& out);

// A short name for a position: "place, region, country" within 15 km of the
// nearest settlement, "near place, country" within 120 km, the coordinates
// with the country in parentheses within 600 km, else "open water  " and the
// coordinates. Among the places close to the nearest distance the most
// important one is named.
juce::String describePosition (const PlaceAtlas& atlas, double latitude, double longitude);
juce::String describePosition (double latitude, double longitude);

// The same from the process-wide atlas when it is loaded already, and the
// plain coordinates until then, as from an atlas with no places: never loads
// it and never waits, for the message thread's drags.
juce::String describePositionIfLoaded (double latitude, double longitude);

// "51.5N 0.1W": degrees with one decimal and the hemisphere letters.
juce::String formatCoordinates (double latitude, double longitude);
