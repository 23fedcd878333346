#pragma once

#include <juce_core/juce_core.h>

struct AstroState;

// Space weather and the solar cycle, read from the space-weather service's
// public JSON documents. Each value found is written into the state; a value
// not found leaves its member as it came in, so the caller prepares the state
// with NaN where it wants fresh values and merges afterwards.
//
// Every request goes through httpGet under the "Space weather" feed bit. Runs
// on the world-data thread only; the state is the caller's private copy.

// Scheme and host of the service, no trailing slash; each document path
// below starts with a slash. Follows the feed table's configured endpoint.
juce::String spaceWeatherBase();

// NaN for void or undefined, for blank text and for "null" in any letter
// case; the leading number of other text (0 when it has none); otherwise the
// value's number.
float jsonNumber (const juce::var& value);

// Solar wind plasma and field, planetary K index, long-band X-ray flux.
void fetchSpaceWeather (AstroState& state);

// Sunspot number and the 10.7 cm flux (the daily value wins over the monthly).
void fetchSolarCycle (AstroState& state);

// The reading steps of the two fetches, one per document, each given the
// document's text: a text that is no JSON array leaves the state as it is.
void readSolarWindPlasma (const juce::String& text, AstroState& state);   // speed, density
void readSolarWindField (const juce::String& text, AstroState& state);    // bz, bt
void readKpIndex (const juce::String& text, AstroState& state);
void readXrayFlux (const juce::String& text, AstroState& state);
void readCycleIndices (const juce::String& text, AstroState& state);      // sunspots, monthly flux
void readDailyFlux (const juce::String& text, AstroState& state);
