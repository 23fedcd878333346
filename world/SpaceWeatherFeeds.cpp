#include "world/SpaceWeatherFeeds.h"

#include "world/AstroState.h"
#include "world/FeedTable.h"
#include "world/HttpGet.h"
#include "world/JsonDocument.h"
#include "world/JsonMember.h"
#include "world/PhysicalRange.h"
#include "world/Utf8Text.h"

#include <cmath>
#include <limits>

namespace
{
constexpr float missing = std::numeric_limits<float>::quiet_NaN();

// What the service's quantities can be, in its units, with room for the
// strongest storms on record: the solar wind has not been seen above about
// 3000 km/s nor denser than a few hundred protons per cm3, the field near
// Earth not beyond a few hundred nT; Kp runs from 0 to 9; the long-band
// X-ray flux of the largest flares stays below 0.01 W/m2; monthly sunspot
// numbers have stayed below 400 and the 10.7 cm flux below a few thousand
// solar flux units. The flux ranges start above 0, as the service writes 0
// for a missing reading.
constexpr PhysicalRange solarWindSpeedRange { 0.0f, 5000.0f };     // km/s
constexpr PhysicalRange solarWindDensityRange { 0.0f, 1000.0f };   // protons per cm3
constexpr PhysicalRange bzRange { -1000.0f, 1000.0f };             // nT
constexpr PhysicalRange btRange { 0.0f, 1000.0f };                 // nT
constexpr PhysicalRange kpRange { 0.0f, 9.0f };
constexpr PhysicalRange xrayFluxRange { std::numeric_limits<float>::min(), 0.1f };   // W/m2
constexpr PhysicalRange sunspotRange { 0.0f, 1000.0f };
constexpr PhysicalRange radioFluxRange { std::numeric_limits<float>::min(), 5000.0f }; // solar flux units

// A row counts unless it says "active": false.
bool isActive (const juce::var& row)
{
    auto* object = row.getDynamicObject();
    return object == nullptr || ! object->hasProperty ("active") || (bool) object->getProperty ("active");
}

// The first active object row, in document order, whose `key` is a number
// in its range; writes it and `partnerKey` of the same row (NaN when that is
// missing or out of its range).
void readFirstActive (const juce::var& rows, const char* key, PhysicalRange range, float& value,
                      const char* partnerKey, PhysicalRange partnerRange, float& partner)
{
    for (auto& row : *rows.getArray())
    {
        if (! isJsonObject (row) || ! isActive (row))
            continue;

        const float v = jsonNumber (jsonMember (row, key));

        if (range.holds (v))
        {
            value = v;
            partner = partnerRange.valueOrMissing (jsonNumber (jsonMember (row, partnerKey)));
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

        if (kpRange.holds (v))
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

        if (xrayFluxRange.holds (flux))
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

        if (! sunspotRange.holds (ssn))
            continue;

        state.sunspotNumber = ssn;
        const float f = jsonNumber (jsonMember (row, "f10.7"));

        if (radioFluxRange.holds (f))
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

        if (radioFluxRange.holds (flux))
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
        readFirstActive (rows, "proton_speed", solarWindSpeedRange, state.solarWindSpeed,
                         "proton_density", solarWindDensityRange, state.solarWindDensity);
    });
}

void readSolarWindField (const juce::String& text, AstroState& state)
{
    withRows (text, [&] (const juce::var& rows)
    {
        readFirstActive (rows, "bz_gsm", bzRange, state.bz, "bt", btRange, state.bt);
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
