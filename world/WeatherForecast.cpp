#include "world/WeatherForecast.h"

#include "world/AstroState.h"
#include "world/FeedTable.h"
#include "world/ForecastCache.h"
#include "world/JsonMember.h"
#include "world/PhysicalRange.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
constexpr float missing = std::numeric_limits<float>::quiet_NaN();

// The details the forecast gives, in the service's units, with the ranges
// they can take: fractions and humidity in percent, temperatures between
// the coldest and the hottest air on record, sea-level pressure between
// the deepest cyclone and the strongest high, wind in m/s below the fastest
// gust measured, and an hour's rain below any recorded.
struct DetailRange
{
    const char* name;
    PhysicalRange range;
};

constexpr DetailRange detailRanges[] {
    { "cloud_area_fraction", { 0.0f, 100.0f } },
    { "relative_humidity", { 0.0f, 100.0f } },
    { "air_temperature", { -100.0f, 70.0f } },
    { "air_pressure_at_sea_level", { 800.0f, 1100.0f } },
    { "wind_speed", { 0.0f, 120.0f } },
    { "precipitation_amount", { 0.0f, 500.0f } },
};

PhysicalRange rangeOfDetail (const char* name)
{
    for (const auto& d : detailRanges)
        if (std::strcmp (d.name, name) == 0)
            return d.range;

    return {};
}

// Degrees as the forecast address writes them. Held to a turn first, so that
// the whole hundredths always fit the integer (a place is held to its range
// before it gets here; this keeps the conversion defined whatever arrives).
juce::String twoDecimals (double degrees)
{
    degrees = std::isfinite (degrees) ? std::clamp (degrees, -360.0, 360.0) : 0.0;
    const auto hundredths = (juce::int64) std::floor (std::abs (degrees) * 100.0 + 0.5);
    const auto fraction = juce::String (hundredths % 100).paddedLeft ('0', 2);
    return (degrees < 0.0 ? "-" : "") + juce::String (hundredths / 100) + "." + fraction;
}
} // namespace

juce::String forecastAddress (double latitude, double longitude)
{
    return FeedTable::baseAddress (FeedTable::weather)
         + "/weatherapi/locationforecast/2.0/compact?lat=" + twoDecimals (latitude)
         + "&lon=" + twoDecimals (longitude);
}

juce::int64 parseForecastTime (const juce::var& entry)
{
    return juce::Time::fromISO8601 (jsonMember (entry, "time").toString()).toMilliseconds();
}

float readDetail (const juce::var& details, const char* name)
{
    const auto value = jsonMember (details, name);

    if (value.isVoid() || value.isUndefined())
        return missing;

    return rangeOfDetail (name).valueOrMissing ((float) (double) value);
}

float lerpFinite (float a, float b, float t)
{
    if (! std::isfinite (a))
        return b;

    if (! std::isfinite (b))
        return a;

    return a + (b - a) * t;
}

float dewPoint (float temperatureC, float relativeHumidityPercent)
{
    if (! std::isfinite (temperatureC) || ! std::isfinite (relativeHumidityPercent) || relativeHumidityPercent <= 0.0f)
        return missing;

    const float g = std::log (relativeHumidityPercent / 100.0f) + 17.62f * temperatureC / (243.12f + temperatureC);
    return 243.12f * g / (17.62f - g);
}

float stormIndex (const juce::String& symbolCode, float dewPointC)
{
    float s = std::isfinite (dewPointC) ? std::clamp ((dewPointC - 8.0f) * 75.0f, 0.0f, 900.0f) : 300.0f;

    if (symbolCode.contains ("thunder"))
        s = std::max (s, 1700.0f);
    else if (symbolCode.contains ("showers"))
        s = std::max (s, 700.0f);

    return s;
}

void fetchWeather (double latitude, double longitude, AstroState& state)
{
    fetchWeather (latitude, longitude, state, juce::Time::currentTimeMillis());
}

void fetchWeather (double latitude, double longitude, AstroState& state, juce::int64 now)
{
    if (! std::isfinite (latitude) || ! std::isfinite (longitude))
        return;

    readForecastAt (fetchForecastCached (forecastAddress (latitude, longitude), now), now, state);
}

void readForecastAt (const juce::var& timeseries, juce::int64 now, AstroState& state)
{
    const auto* entries = timeseries.getArray();

    if (entries == nullptr || entries->isEmpty())
        return;

    // A: the last entry at or before now (the first when now lies before all
    // of them); B: the one after it (A itself at the end).
    const int n = entries->size();
    int c = 0;

    while (c + 1 < n && parseForecastTime (entries->getReference (c + 1)) <= now)
        ++c;

    const auto& a = entries->getReference (c);
    const auto& b = entries->getReference (std::min (c + 1, n - 1));
    const auto tA = parseForecastTime (a), tB = parseForecastTime (b);
    float t = 0.0f;

    // In double: entry times far apart (a damaged answer) would overflow the
    // 64-bit differences.
    if (tB > tA)
        t = std::clamp ((float) (((double) now - (double) tA) / ((double) tB - (double) tA)), 0.0f, 1.0f);

    const auto detailsA = jsonMember (jsonMember (jsonMember (a, "data"), "instant"), "details");
    const auto detailsB = jsonMember (jsonMember (jsonMember (b, "data"), "instant"), "details");

    auto interpolateDetail = [&] (const char* name)
    {
        return lerpFinite (readDetail (detailsA, name), readDetail (detailsB, name), t);
    };

    state.cloudCover = interpolateDetail ("cloud_area_fraction");
    state.temperature = interpolateDetail ("air_temperature");
    state.pressure = interpolateDetail ("air_pressure_at_sea_level");
    state.windSpeed10m = interpolateDetail ("wind_speed");

    const auto nextHour = jsonMember (jsonMember (a, "data"), "next_1_hours");
    state.precipitation = readDetail (jsonMember (nextHour, "details"), "precipitation_amount");
    const auto symbol = jsonMember (jsonMember (nextHour, "summary"), "symbol_code").toString();

    const float rh = interpolateDetail ("relative_humidity");
    state.cape = stormIndex (symbol, dewPoint (state.temperature, rh));
}
