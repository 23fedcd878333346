#include "world/SpaceWeatherFeeds.h"

#include "world/AstroState.h"
#include "world/FeedTable.h"
#include "world/HttpGet.h"
#include "world/JsonDocument.h"
#include "world/JsonMember.h"
#include "world/Utf8Text.h"

#include <cmath>
#include <limits>

namespace
{
constexpr float missing = std::numeric_limits<float>::quiet_NaN();

// A row counts unless it says "active": false.
bool isActive (const juce::var& row)
{
    auto* object = row.getDynamicObject();
    return object == nullptr || ! object->hasProperty ("active") || (bool) object->getProperty ("active");
}

// The first active object row, in document order, whose `key` is a finite
// number; writes it and `partnerKey` of the same row.
void readFirstActive (const juce::var& rows, const char* key, float& value,
                      const char* partnerKey, float& partner)
{
    for (auto& row : *rows.getArray())
    {
        if (! isJsonObject (row) || ! isActive (row))
            continue;

        const float v = jsonNumber (jsonMember (row, key));

        if (std::isfinite (v))
        {
            value = v;
            partner = jsonNumber (jsonMember (row, partnerKey));
            return;
        }
    }
}

void readKpRows (const juce::var& rows, AstroState& state)
{
    auto& array = *rows.getArray();

    for (int i = array.size(); --i >= 0;)
    {
        const auto& row = array.getReference (i);
        float v = missing;

        if (isJsonObject (row))
            v = jsonNumber (jsonMember (row, "Kp"));
        else if (auto* cells = row.getArray())
            v = (i > 0 && cells->size() >= 2) ? jsonNumber (cells->getReference (1)) : missing;

        if (std::isfinite (v))
        {
            state.kp = v;
            return;
        }
    }
}

void readXrayRows (const juce::var& rows, AstroState& state)
{
    auto& array = *rows.getArray();

    for (int i = array.size(); --i >= 0;)
    {
        const auto& row = array.getReference (i);

        if (! isJsonObject (row) || jsonMember (row, "energy").toString() != "0.1-0.8nm")
            continue;

        const float flux = jsonNumber (jsonMember (row, "flux"));

        if (std::isfinite (flux) && flux > 0.0f)
        {
            state.xrayFluxLong = flux;
            return;
        }
    }
}

void readCycleRows (const juce::var& rows, AstroState& state)
{
    auto& array = *rows.getArray();

    for (int i = array.size(); --i >= 0;)
    {
        const auto& row = array.getReference (i);

        if (! isJsonObject (row))
            continue;

        const float ssn = jsonNumber (jsonMember (row, "ssn"));

        if (! (std::isfinite (ssn) && ssn >= 0.0f))
            continue;

        state.sunspotNumber = ssn;
        const float f = jsonNumber (jsonMember (row, "f10.7"));

        if (std::isfinite (f) && f > 0.0f)
            state.f107 = f;

        return;
    }
}

void readDailyFluxRows (const juce::var& rows, AstroState& state)
{
    for (auto& row : *rows.getArray())
    {
        if (! isJsonObject (row))
            continue;

        const float flux = jsonNumber (jsonMember (row, "flux"));

        if (std::isfinite (flux) && flux > 0.0f)
        {
            state.f107 = flux;
            return;
        }
    }
}

// Parses one document and hands it to `read` when it is an array.
template <typename Reader>
void withRows (const juce::String& text, Reader&& read)
{
    const auto document = parseJsonDocument (text);

    if (document.isArray())
        read (document);
}

// The document at spaceWeatherBase() + path; empty when there is no answer
// or it is not UTF-8 text.
juce::String fetchDocument (const char* path)
{
    return utf8Text (httpGet (spaceWeatherBase() + path, 15000));
}
} // namespace

juce::String spaceWeatherBase()
{
    return FeedTable::baseAddress (FeedTable::spaceWeather);
}

float jsonNumber (const juce::var& value)
{
    if (value.isVoid() || value.isUndefined())
        return missing;

    if (value.isString())
    {
        const auto text = value.toString().trim();

        if (text.isEmpty() || text.equalsIgnoreCase ("null"))
            return missing;

        return (float) text.getDoubleValue();
    }

    return (float) (double) value;
}

void readSolarWindPlasma (const juce::String& text, AstroState& state)
{
    withRows (text, [&] (const juce::var& rows)
    {
        readFirstActive (rows, "proton_speed", state.solarWindSpeed, "proton_density", state.solarWindDensity);
    });
}

void readSolarWindField (const juce::String& text, AstroState& state)
{
    withRows (text, [&] (const juce::var& rows)
    {
        readFirstActive (rows, "bz_gsm", state.bz, "bt", state.bt);
    });
}

void readKpIndex (const juce::String& text, AstroState& state)
{
    withRows (text, [&] (const juce::var& rows) { readKpRows (rows, state); });
}

void readXrayFlux (const juce::String& text, AstroState& state)
{
    withRows (text, [&] (const juce::var& rows) { readXrayRows (rows, state); });
}

void readCycleIndices (const juce::String& text, AstroState& state)
{
    withRows (text, [&] (const juce::var& rows) { readCycleRows (rows, state); });
}

void readDailyFlux (const juce::String& text, AstroState& state)
{
    withRows (text, [&] (const juce::var& rows) { readDailyFluxRows (rows, state); });
}

void fetchSpaceWeather (AstroState& state)
{
    readSolarWindPlasma (fetchDocument ("/json/rtsw/rtsw_wind_1m.json"), state);
    readSolarWindField (fetchDocument ("/json/rtsw/rtsw_mag_1m.json"), state);
    readKpIndex (fetchDocument ("/products/noaa-planetary-k-index.json"), state);
    readXrayFlux (fetchDocument ("/json/goes/primary/xrays-1-day.json"), state);
}

void fetchSolarCycle (AstroState& state)
{
    readCycleIndices (fetchDocument ("/json/solar-cycle/observed-solar-cycle-indices.json"), state);
    readDailyFlux (fetchDocument ("/json/f107_cm_flux.json"), state);
}
