/*
 * Normalises a sky snapshot into a fixed vector of 0..1 signals and supplies values for feeds that
 * gave none. A non-finite feed value means missing, and one fallback table serves the signals, the
 * merge and the modeled weather alike. A fresh sample goes through keepPreviousFeedValues, then
 * fillFeedDefaults, then toFeatureVector; in the reverse order the defaults would hide the
 * previous values. For a modeled sky, applyModeledWeather overwrites the feed values, taking its
 * solar activity from the sunspot cycle curve.
 */
#include "world/SkyFeatures.h"

#include "world/AstroState.h"

#include <cmath>
#include <limits>

namespace
{
    struct SignalRow
    {
        const char* name;
        // Also stands in when a directly read snapshot value is not finite. It is not the feed
        // fallback: Kp is 0.2 here, while a missing Kp reads as 2 / 9 = 0.22.
        float neutral;
        int group;
    };

    // Rows are found by position, so their order has to match the SkySignal values and the out[]
    // indices in toFeatureVector.
    const SignalRow signalRows[numSkySignals] =
    {
        { "Solar Wind", 0.0f,  skyGroupSun },
        { "Density",    0.0f,  skyGroupSun },
        { "Bz South",   0.0f,  skyGroupSun },
        { "Kp",         0.2f,  skyGroupSun },
        { "Sunspots",   0.4f,  skyGroupSun },
        { "F10.7",      0.0f,  skyGroupSun },
        { "X-ray",      0.0f,  skyGroupSun },
        { "Cloud",      0.0f,  skyGroupWx },
        { "Moon Phase", 0.5f,  skyGroupSky },
        { "Harmony",    0.0f,  skyGroupSky },
        { "Tension",    0.0f,  skyGroupSky },
        { "Sun Alt",    0.35f, skyGroupSky },
        { "Moon Alt",   0.0f,  skyGroupSky },
        { "Seismic",    0.0f,  skyGroupEarth },
        { "Tide",       0.5f,  skyGroupEarth },
        { "Mag Field",  0.5f,  skyGroupEarth },
        { "Mag Decl",   0.5f,  skyGroupEarth },
        { "Rain",       0.0f,  skyGroupWx },
        { "Storm",      0.0f,  skyGroupWx },
        { "Wind",       0.0f,  skyGroupWx },
        { "Rumble",     0.0f,  skyGroupQuake },
        { "Rumble Hi",  0.3f,  skyGroupQuake },
    };

    // What a feed value stands at while its feed has given none: the fallback
    // of the signal it drives, the default a merged sample fills in, and the
    // modeled weather. Precipitation, storm index and wind are not filled in
    // after a merge; their signals read them through the fallback instead.
    struct FeedFallback
    {
        // A member pointer lets one loop read and write the same field in any snapshot.
        float AstroState::* field;
        float value;
        bool filledAfterMerge;
    };

    // Values are in the units of the fields, before normalising. Bt, temperature and pressure
    // drive no signal but still need rows, since the merge and the modeled weather work only
    // through this table.
    constexpr FeedFallback feedFallbacks[] =
    {
        { &AstroState::solarWindSpeed,   400.0f,  true },
        { &AstroState::solarWindDensity, 5.0f,    true },
        { &AstroState::bz,               0.0f,    true },
        { &AstroState::bt,               5.0f,    true },
        { &AstroState::kp,               2.0f,    true },
        { &AstroState::sunspotNumber,    120.0f,  true },
        { &AstroState::f107,             150.0f,  true },
        { &AstroState::xrayFluxLong,     1.0e-7f, true },
        { &AstroState::cloudCover,       30.0f,   true },
        { &AstroState::temperature,      15.0f,   true },
        { &AstroState::pressure,         1013.0f, true },
        { &AstroState::precipitation,    0.0f,    false },
        { &AstroState::cape,             300.0f,  false },
        { &AstroState::windSpeed10m,     4.0f,    false },
    };

    float fallbackOf (float AstroState::* field) noexcept
    {
        for (const auto& row : feedFallbacks)
            if (row.field == field)
                return row.value;

        // A field without a row stops a debug build here; a release build carries on with 0.
        jassertfalse;   // every feed field has a row
        return 0.0f;
    }

    constexpr bool inRange (int index) noexcept { return index >= 0 && index < numSkySignals; }

    // Limits to 0..1. A comparison lets NaN straight through and would turn an
    // infinity into a hard edge, so anything not finite takes the given value.
    float limit (float v, float whenNotFinite) noexcept
    {
        if (! std::isfinite (v))
            return whenNotFinite;

        return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
    }

    // Rows with a fallback: a missing input reads as its field's fallback.
    template <typename Formula>
    float withFallback (const AstroState& st, float AstroState::* field, Formula formula) noexcept
    {
        const float fallback = fallbackOf (field);
        const float v = st.*field;
        const float input = std::isfinite (v) ? v : fallback;
        // The fallback goes through the same formula as a real value, so missing cloud cover gives
        // 30 / 100 = 0.3. Its level also replaces a result that is not finite.
        return limit (formula (input), limit (formula (fallback), 0.0f));
    }

    float xrayLevel (float flux) noexcept
    {
        // A flux of 1e-8 gives 0, 1e-7 gives 0.25 and 1e-4 gives 1. The floor of 1e-9 keeps the
        // logarithm defined for zero or negative flux; it yields -0.25, which the caller limits to
        // 0.
        return (std::log10 (std::fmax (flux, 1.0e-9f)) + 8.0f) * 0.25f;
    }

    // The altitude is narrowed to float first; one beyond the float range
    // (undefined to narrow) counts as not finite.
    float altitudeLevel (double altitudeDeg) noexcept
    {
        // The negated test catches NaN as well as huge values. Returning NaN leaves the choice of
        // a substitute to limit, which uses the signal's neutral value.
        if (! (std::fabs (altitudeDeg) <= (double) std::numeric_limits<float>::max()))
            return std::numeric_limits<float>::quiet_NaN();

        // Runs from 0 at 30 degrees below the horizon to 1 at 45 above, with 0.4 on the horizon.
        return ((float) altitudeDeg + 30.0f) / 75.0f;
    }

    // Decimal years of the sunspot-cycle minima.
    const double cycleMinima[] =
    {
        1755.2, 1766.5, 1775.5, 1784.7, 1798.3, 1810.6, 1823.3, 1833.9, 1843.5,
        1856.0, 1867.2, 1878.9, 1890.2, 1902.0, 1913.6, 1923.6, 1933.8, 1944.2,
        1954.3, 1964.9, 1976.5, 1986.8, 1996.4, 2008.9, 2019.9
    };

    constexpr double cycleYears = 11.0;
}

const char* getSkySignalName (int index) noexcept
{
    return inRange (index) ? signalRows[index].name : "";
}

float getSkySignalNeutral (int index) noexcept
{
    return inRange (index) ? signalRows[index].neutral : 0.0f;
}

int getSkySignalGroup (int index) noexcept
{
    return inRange (index) ? signalRows[index].group : 0;
}

void toFeatureVector (const AstroState& st, float (&out)[numSkySignals]) noexcept
{
    auto neutral = [] (int index) { return signalRows[index].neutral; };

    // Speeds of 250 to 800 span the range, so the fallback of 400 reads as about 0.27.
    out[0]  = withFallback (st, &AstroState::solarWindSpeed,   [] (float v) { return (v - 250.0f) / 550.0f; });
    out[1]  = withFallback (st, &AstroState::solarWindDensity, [] (float v) { return v / 20.0f; });
    // Only negative Bz raises this signal: -10 gives 0.5, while zero and positive values end at 0.
    out[2]  = withFallback (st, &AstroState::bz,               [] (float v) { return -v / 20.0f; });
    out[3]  = withFallback (st, &AstroState::kp,               [] (float v) { return v / 9.0f; });
    out[4]  = withFallback (st, &AstroState::sunspotNumber,    [] (float v) { return v / 250.0f; });
    out[5]  = withFallback (st, &AstroState::f107,             [] (float v) { return (v - 65.0f) / 185.0f; });
    out[6]  = withFallback (st, &AstroState::xrayFluxLong,     xrayLevel);
    out[7]  = withFallback (st, &AstroState::cloudCover,       [] (float v) { return v / 100.0f; });

    // These values have no fallback row, so a non-finite one takes its neutral value directly.
    out[8]  = limit (st.moonPhase, neutral (8));
    out[9]  = limit (st.harmonyIndex, neutral (9));
    out[10] = limit (st.tensionIndex, neutral (10));
    out[11] = limit (altitudeLevel (st.altitudeDeg[0]), neutral (11));
    out[12] = limit (altitudeLevel (st.altitudeDeg[1]), neutral (12));
    out[13] = limit (st.seismicity, neutral (13));
    out[14] = limit (st.tide, neutral (14));
    out[15] = limit ((st.fieldIntensity - 25.0f) / 40.0f, neutral (15));
    // An intensity of 25 to 65 spans the range; the declination below spans -25 to 25, so 0 reads
    // as 0.5.
    out[16] = limit ((st.fieldDeclination + 25.0f) / 50.0f, neutral (16));

    // Rain: the imagery at the place or the forecast, whichever is heavier.
    const float rainImage = limit (st.rainHere, neutral (17));
    const float rainForecast = withFallback (st, &AstroState::precipitation, [] (float v) { return v / 6.0f; });
    // Both inputs are already finite and within 0..1. A missing forecast reads as 0 and leaves the
    // decision to the imagery.
    out[17] = std::fmax (rainImage, rainForecast);

    out[18] = withFallback (st, &AstroState::cape,         [] (float v) { return v / 2200.0f; });
    out[19] = withFallback (st, &AstroState::windSpeed10m, [] (float v) { return v / 18.0f; });
    out[20] = limit (st.quakeRumble, neutral (20));
    out[21] = limit (st.quakeRumbleBright, neutral (21));
}

void keepPreviousFeedValues (AstroState& fresh, const AstroState& previous) noexcept
{
    // Only the fields in the table are carried over; a finite fresh value is kept, even if it is
    // 0.
    for (const auto& row : feedFallbacks)
        if (! std::isfinite (fresh.*row.field) && std::isfinite (previous.*row.field))
            fresh.*row.field = previous.*row.field;
}

void fillFeedDefaults (AstroState& st) noexcept
{
    for (const auto& row : feedFallbacks)
        if (row.filledAfterMerge && ! std::isfinite (st.*row.field))
            st.*row.field = row.value;
}

void applyModeledWeather (AstroState& st) noexcept
{
    st.isLiveWeather = false;

    // Overwrites finite values too, and ignores filledAfterMerge. The special cases below have to
    // follow this loop or it would undo them.
    for (const auto& row : feedFallbacks)
        st.*row.field = row.value;

    // The modeled sky is a little clearer than an unknown one, and its Sun
    // follows the solar cycle.
    st.cloudCover = 20.0f;
    st.sunspotNumber = modeledSunspotNumber (st.skyTimeUtcMs);
    // Reads the sunspot number set one line earlier, so the two stay consistent.
    st.f107 = modeledF107 (st.sunspotNumber);
    st.weatherCode = -1;
}

float modeledSunspotNumber (int64_t utcMs) noexcept
{
    constexpr int numMinima = (int) (sizeof (cycleMinima) / sizeof (cycleMinima[0]));
    const double first = cycleMinima[0];
    const double last = cycleMinima[numMinima - 1];

    // Converts to decimal years of 365.25 days, the scale of the table of minima.
    const double y = (double) utcMs / 31557600000.0 + 1970.0;

    double s, e;

    if (y < first)
    {
        // Steps back in whole cycles until the start lies at or before y: for 1750, ceil (5.2 /
        // 11) = 1 gives the cycle 1744.2 to 1755.2.
        s = first - std::ceil ((first - y) / cycleYears) * cycleYears;
        e = s + cycleYears;
    }
    else if (y >= last)
    {
        // A moment exactly on the last minimum starts a new cycle. For 2035, floor (15.1 / 11) = 1
        // gives 2030.9 to 2041.9.
        s = last + std::floor ((y - last) / cycleYears) * cycleYears;
        e = s + cycleYears;
    }
    else
    {
        int i = 0;

        // Here y lies before the last minimum, so the search stops at least one entry short of the
        // end and i + 1 stays a valid index.
        while (i + 1 < numMinima && cycleMinima[i + 1] <= y)
            ++i;

        s = cycleMinima[i];
        e = cycleMinima[i + 1];
    }

    // Capped at 1 because past the end of the cycle the cosine turns negative, and its fractional
    // power would be NaN.
    const double p = std::fmin ((y - s) / (e - s), 1.0);
    constexpr double halfPi = 1.57079632679489661923;

    double shape;

    // The rise takes 36 % of the cycle and the fall 64 %; both pieces equal 1 where they meet.
    // Negative p is held at 0 for the same reason as the cap above. Half way up the rise, at p =
    // 0.18, the shape is about 0.59 and the result about 84.
    if (p < 0.0)
        shape = 0.0;
    else if (p < 0.36)
        shape = std::pow (std::sin (p * halfPi / 0.36), 1.5);
    else
        shape = std::pow (std::cos ((p - 0.36) * halfPi / 0.64), 1.3);

    return (float) (137.0 * shape + 3.0);
}

float modeledF107 (float sunspotNumber) noexcept
{
    // Over the modeled sunspot range of 3 to 140 this gives about 68.7 to 144, so the modeled
    // F10.7 signal stays between about 0.02 and 0.43.
    return 0.55f * sunspotNumber + 67.0f;
}
