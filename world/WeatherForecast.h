#pragma once

#include <juce_core/juce_core.h>

struct AstroState;

// The local weather of a sample: the point forecast for the observer's place,
// interpolated to the present moment. Writes cloud cover, temperature,
// sea-level pressure, wind speed, the next hour's precipitation and the storm
// index; leaves the state as it came in when no forecast is at hand.
// Requests go through the shared forecast cache and httpGet under the
// "Weather" feed bit. Runs on the world-data thread; the state is the
// caller's private copy.
void fetchWeather (double latitude, double longitude, AstroState& state);

// The same at the moment nowMs (ms since 1970 UTC) instead of the clock.
void fetchWeather (double latitude, double longitude, AstroState& state, juce::int64 nowMs);

// The reading step of fetchWeather: the same given the forecast's
// "timeseries" array (see readForecastTimeseries) and the moment nowMs.
void readForecastAt (const juce::var& timeseries, juce::int64 nowMs, AstroState& state);

// The request address for a place, each coordinate with exactly two decimals
// (rounded half up on the magnitude, a minus for a negative coordinate).
juce::String forecastAddress (double latitude, double longitude);

// The entry's "time" in ms since 1970 UTC; 0 when it cannot be read.
juce::int64 parseForecastTime (const juce::var& entry);

// The member `name` of a details object as a number; NaN when the details
// are no object, the member is missing, or its number lies outside what the
// quantity can be (a cloud cover of 250 %, a wind of 1e38 m/s).
float readDetail (const juce::var& details, const char* name);

// a + (b - a) * t, or the finite one of a and b when the other is not.
float lerpFinite (float a, float b, float t);

// Dew point (Magnus form) in degrees C; NaN unless both inputs are finite and
// the humidity is above 0.
float dewPoint (float temperatureC, float relativeHumidityPercent);

// 0..900 from the dew point (300 when it is unknown), at least 700 with a
// showers symbol, 1700 with a thunder symbol.
float stormIndex (const juce::String& symbolCode, float dewPointC);
