#include "world/AstroState.h"

#include "world/JsonDocument.h"
#include "world/JsonNumber.h"

#include <cmath>
#include <limits>

namespace
{
    // The feed values in the order they are written and read.
    struct FeedKey
    {
        const char* key;
        float AstroState::* field;
    };

    const FeedKey feedKeys[] =
    {
        { "solarWindSpeed",   &AstroState::solarWindSpeed },
        { "solarWindDensity", &AstroState::solarWindDensity },
        { "bz",               &AstroState::bz },
        { "bt",               &AstroState::bt },
        { "kp",               &AstroState::kp },
        { "sunspotNumber",    &AstroState::sunspotNumber },
        { "f107",             &AstroState::f107 },
        { "xrayFluxLong",     &AstroState::xrayFluxLong },
        { "cloudCover",       &AstroState::cloudCover },
        { "temperature",      &AstroState::temperature },
        { "pressure",         &AstroState::pressure },
        { "precipitation",    &AstroState::precipitation },
        { "cape",             &AstroState::cape },
        { "windSpeed10m",     &AstroState::windSpeed10m },
    };

    bool isPresent (const juce::var& object, const juce::Identifier& key)
    {
        if (auto* o = object.getDynamicObject())
            return o->hasProperty (key);

        return false;
    }

    // The framework turns an object or an array into true; a stored snapshot
    // reads them as false, like null.
    bool readBool (const juce::var& v)
    {
        if (v.isObject() || v.isArray())
            return false;

        return static_cast<bool> (v);
    }

    // Narrowing a double beyond the float range is undefined; it becomes an
    // infinity of the same sign, which the readers below take as missing.
    // The range reaches half a float step past the largest float: a double
    // below that rounds to the largest float, as the largest float's own
    // shortest spelling (3.4028235e38) does.
    float narrow (double v)
    {
        constexpr double largest = (double) std::numeric_limits<float>::max();
        constexpr double halfStep = 0x1.0p103;

        if (v >= largest + halfStep)  return std::numeric_limits<float>::infinity();
        if (v <= -largest - halfStep) return -std::numeric_limits<float>::infinity();
        return (float) v;
    }

    // A stored number too large for a double (1e999) reads as an infinity,
    // which the writer writes as null: it reads as null does, 0, so that the
    // record written from it reads back to itself.
    double finiteOrZero (double v)
    {
        return std::isfinite (v) ? v : 0.0;
    }

    bool isPresentAndNotNull (const juce::var& object, const juce::Identifier& key)
    {
        return isPresent (object, key) && ! object[key].isVoid() && ! object[key].isUndefined();
    }

    // A whole number from a stored value. A floating-point value that is not
    // finite or lies outside the type's range (a damaged or hand-edited
    // snapshot) reads as 0 instead of overflowing the conversion.
    template <typename Int>
    Int readWholeNumber (const juce::var& value)
    {
        if (value.isDouble())
        {
            const double d = static_cast<double> (value);
            if (! std::isfinite (d)
                || d < (double) std::numeric_limits<Int>::min()
                || d >= -(double) std::numeric_limits<Int>::min())
                return 0;
            return (Int) d;
        }
        if (value.isInt64() && ! std::is_same<Int, juce::int64>::value)
        {
            const auto wide = static_cast<juce::int64> (value);
            if (wide < std::numeric_limits<Int>::min() || wide > std::numeric_limits<Int>::max())
                return 0;
            return (Int) wide;
        }
        return (Int) static_cast<juce::int64> (value);
    }
}

//==============================================================================
void AstroState::putFinite (juce::DynamicObject& object, const juce::Identifier& key, float value)
{
    if (std::isfinite (value))
        object.setProperty (key, (double) value);
}

void AstroState::putDoubleArray (juce::DynamicObject& object, const juce::Identifier& key,
                                 const double (&values)[numBodies])
{
    juce::Array<juce::var> list;
    list.ensureStorageAllocated (numBodies);

    for (auto v : values)
        list.add (JsonNumber::exact (v));

    object.setProperty (key, juce::var (std::move (list)));
}

float AstroState::readFloat (const juce::var& object, const juce::Identifier& key, float fallback)
{
    if (! isPresentAndNotNull (object, key))
        return fallback;

    // Beyond the float range the value is not one the record can write (the
    // writer leaves a value that is not finite out, or writes it as null):
    // it reads as its fallback, as a missing one does.
    const float value = narrow (static_cast<double> (object[key]));
    return std::isfinite (value) ? value : fallback;
}

void AstroState::readDoubleArray (const juce::var& object, const juce::Identifier& key,
                                  double (&values)[numBodies])
{
    if (auto* list = object[key].getArray())
    {
        const int count = juce::jmin (list->size(), (int) numBodies);

        for (int i = 0; i < count; ++i)
            values[i] = finiteOrZero (static_cast<double> (list->getReference (i)));
    }
}

//==============================================================================
juce::String AstroState::toJson() const
{
    auto* object = new juce::DynamicObject();
    juce::var holder (object);

    object->setProperty ("skyTimeUtcMs", (juce::int64) skyTimeUtcMs);
    object->setProperty ("latitude", JsonNumber::exact (latitude));
    object->setProperty ("longitude", JsonNumber::exact (longitude));
    object->setProperty ("locationName", locationName);
    object->setProperty ("fetchTimeUtcMs", (juce::int64) fetchTimeUtcMs);
    object->setProperty ("isLiveWeather", isLiveWeather);

    for (auto& feed : feedKeys)
        putFinite (*object, feed.key, this->*(feed.field));

    object->setProperty ("weatherCode", (int) weatherCode);
    object->setProperty ("moonPhase", (double) moonPhase);
    putFinite (*object, "seismicity", seismicity);
    putFinite (*object, "rainHere", rainHere);
    putFinite (*object, "quakeRumble", quakeRumble);
    putFinite (*object, "quakeRumbleBright", quakeRumbleBright);
    object->setProperty ("harmonyIndex", (double) harmonyIndex);
    object->setProperty ("tensionIndex", (double) tensionIndex);

    putDoubleArray (*object, "eclLongDeg", eclLongDeg);
    putDoubleArray (*object, "naturalLongDeg", naturalLongDeg);
    putDoubleArray (*object, "bodyOffsetDeg", bodyOffsetDeg);
    putDoubleArray (*object, "eclLatDeg", eclLatDeg);
    putDoubleArray (*object, "altitudeDeg", altitudeDeg);
    object->setProperty ("ascendantDeg", JsonNumber::exact (ascendantDeg));

    juce::Array<juce::var> retro;
    for (auto r : retrograde)
        retro.add (r);
    object->setProperty ("retrograde", juce::var (std::move (retro)));

    juce::Array<juce::var> aspectList;
    aspectList.ensureStorageAllocated (aspects.size());

    for (auto& asp : aspects)
    {
        auto* entry = new juce::DynamicObject();
        entry->setProperty ("a", (int) asp.a);
        entry->setProperty ("b", (int) asp.b);
        entry->setProperty ("t", (int) asp.t);
        entry->setProperty ("s", (double) asp.s);
        aspectList.add (juce::var (entry));
    }

    object->setProperty ("aspects", juce::var (std::move (aspectList)));

    return juce::JSON::toString (holder, true);
}

AstroState AstroState::fromJson (const juce::String& text)
{
    AstroState st;

    const auto root = parseJsonDocument (text);

    if (root.getDynamicObject() == nullptr)
        return st;

    st.skyTimeUtcMs = readWholeNumber<juce::int64> (root["skyTimeUtcMs"]);

    if (isPresent (root, "latitude"))      st.latitude = finiteOrZero (static_cast<double> (root["latitude"]));
    if (isPresent (root, "longitude"))     st.longitude = finiteOrZero (static_cast<double> (root["longitude"]));
    if (isPresent (root, "locationName"))  st.locationName = root["locationName"].toString();

    st.fetchTimeUtcMs = readWholeNumber<juce::int64> (root["fetchTimeUtcMs"]);
    st.isLiveWeather = readBool (root["isLiveWeather"]);

    // Snapshots that only knew their fetch time were taken for that moment.
    if (st.skyTimeUtcMs == 0)
        st.skyTimeUtcMs = st.fetchTimeUtcMs;

    for (auto& feed : feedKeys)
        st.*(feed.field) = readFloat (root, feed.key, std::numeric_limits<float>::quiet_NaN());

    st.weatherCode = readWholeNumber<int32_t> (root["weatherCode"]);

    st.moonPhase         = readFloat (root, "moonPhase", 0.0f);
    st.seismicity        = readFloat (root, "seismicity", 0.0f);
    st.rainHere          = readFloat (root, "rainHere", 0.0f);
    st.quakeRumble       = readFloat (root, "quakeRumble", 0.0f);
    st.quakeRumbleBright = readFloat (root, "quakeRumbleBright", 0.3f);
    st.harmonyIndex      = readFloat (root, "harmonyIndex", 0.0f);
    st.tensionIndex      = readFloat (root, "tensionIndex", 0.0f);

    readDoubleArray (root, "eclLongDeg", st.eclLongDeg);
    readDoubleArray (root, "naturalLongDeg", st.naturalLongDeg);
    readDoubleArray (root, "bodyOffsetDeg", st.bodyOffsetDeg);
    readDoubleArray (root, "eclLatDeg", st.eclLatDeg);
    readDoubleArray (root, "altitudeDeg", st.altitudeDeg);

    st.ascendantDeg = finiteOrZero (static_cast<double> (root["ascendantDeg"]));

    if (auto* retro = root["retrograde"].getArray())
    {
        const int count = juce::jmin (retro->size(), (int) numBodies);

        for (int i = 0; i < count; ++i)
            st.retrograde[i] = readBool (retro->getReference (i));
    }

    // Older snapshots stored only the shown longitudes.
    bool allNaturalZero = true;

    for (auto v : st.naturalLongDeg)
        allNaturalZero = allNaturalZero && (v == 0.0);

    if (allNaturalZero)
        std::copy (std::begin (st.eclLongDeg), std::end (st.eclLongDeg), std::begin (st.naturalLongDeg));

    if (auto* list = root["aspects"].getArray())
    {
        for (auto& item : *list)
        {
            if (item.getDynamicObject() == nullptr)
                continue;

            Aspect asp;
            asp.a = readWholeNumber<int32_t> (item["a"]);
            asp.b = readWholeNumber<int32_t> (item["b"]);
            asp.t = readWholeNumber<int32_t> (item["t"]);
            const float strength = narrow (static_cast<double> (item["s"]));
            asp.s = std::isfinite (strength) ? strength : 0.0f;
            st.aspects.add (asp);
        }
    }

    return st;
}
