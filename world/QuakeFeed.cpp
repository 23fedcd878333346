/*
 * Reads an earthquake feed in JSON into a list of records with an overall activity level, and
 * works out how strongly quakes bear on a given place. The fetch downloads the text and hands it
 * to the reader, which drops unusable features, sums the energy of the rest, sorts them and cuts
 * the list to a fixed length. The distance and influence functions work on records passed to them,
 * and no state is shared between calls.
 */
#include "world/QuakeFeed.h"

#include "world/FeedTable.h"
#include "world/HttpGet.h"
#include "world/JsonDocument.h"
#include "world/JsonMember.h"
#include "world/Utf8Text.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr size_t keptQuakes = 60;
constexpr double earthRadiusKm = 6371.0;
constexpr double degrees = 3.141592653589793 / 180.0;

bool isNumber (const juce::var& v)
{
    // Testing the type first matters because a juce::var holding a string or a bool would also
    // convert to a double.
    return v.isInt() || v.isInt64() || v.isDouble();
}

// A coordinate is a finite number; anything else leaves the feature out.
bool readCoordinate (const juce::var& v, double& out)
{
    if (! isNumber (v))
        return false;

    out = (double) v;
    return std::isfinite (out);
}

// Whole milliseconds; a missing or unreadable time reads 0, and one beyond
// the 64-bit range is held at its end.
std::int64_t readEventTime (const juce::var& v)
{
    // Integers skip the double path, which would lose exactness beyond 2^53.
    if (v.isInt() || v.isInt64())
        return (std::int64_t) (juce::int64) v;

    const double t = v.isVoid() ? 0.0 : (double) v;

    if (! std::isfinite (t))
        return 0;

    // Just under 2^63 (about 9.223e18), so the cast of a clamped value stays defined.
    constexpr double limit = 9.2e18;
    return (std::int64_t) std::clamp (t, -limit, limit);
}

// May leave the record partly filled when it returns false, so the caller must discard it.
bool readQuake (const juce::var& feature, QuakeRecord& quake)
{
    const auto properties = jsonMember (feature, "properties");
    const auto geometry = jsonMember (feature, "geometry");

    if (! isJsonObject (feature) || ! isJsonObject (properties) || ! isJsonObject (geometry))
        return false;

    const auto* coordinates = jsonMember (geometry, "coordinates").getArray();

    // The third coordinate, the depth, does not matter here.
    if (coordinates == nullptr || coordinates->size() < 2
        || ! readCoordinate (coordinates->getReference (0), quake.longitude)
        || ! readCoordinate (coordinates->getReference (1), quake.latitude))
        return false;

    const auto magnitude = jsonMember (properties, "mag");
    quake.magnitude = magnitude.isVoid() ? 0.0f : (float) (double) magnitude;
    quake.timeUtcMs = readEventTime (jsonMember (properties, "time"));

    // The range test is false for NaN as well.
    return quake.magnitude >= lowestQuakeMagnitude && quake.magnitude <= highestQuakeMagnitude;
}

// cos of the central angle, held to [-1, 1] against rounding.
double centralAngle (double latitudeA, double longitudeA, double latitudeB, double longitudeB)
{
    const double phiA = latitudeA * degrees, phiB = latitudeB * degrees;
    const double c = std::cos (phiB) * std::cos (phiA) * std::cos ((longitudeB - longitudeA) * degrees)
                   + std::sin (phiB) * std::sin (phiA);
    // The result is an angle in radians, from 0 for the same point to pi for opposite ones.
    // Without the clamp, a cosine rounded just above 1 would give NaN.
    return std::acos (std::clamp (c, -1.0, 1.0));
}
} // namespace

QuakeList readQuakeFeed (const juce::String& text)
{
    QuakeList list;

    if (text.isEmpty())
        return list;

    const auto root = parseJsonDocument (text);
    const auto features = jsonMember (root, "features");

    if (! isJsonObject (root) || ! features.isArray())
        return list;

    // Set before any feature is read, so an empty features array yields a valid list with no
    // quakes and activity 0.
    list.valid = true;
    double energy = 0.0;

    for (const auto& feature : *features.getArray())
    {
        QuakeRecord quake;

        if (! readQuake (feature, quake))
            continue;

        list.quakes.push_back (quake);
        // Relative energy, 1 at magnitude 5 and 1000 at magnitude 7. Quakes later cut from the
        // list still count here.
        energy += std::pow (10.0, 1.5 * ((double) quake.magnitude - 5.0));
    }

    // Must precede the cut, which keeps whatever the comparison puts first. NaN magnitudes were
    // rejected earlier, so they cannot upset the ordering.
    std::sort (list.quakes.begin(), list.quakes.end(), compareQuakeMagnitude);

    if (list.quakes.size() > keptQuakes)
        list.quakes.resize (keptQuakes);

    // A single magnitude 6 gives energy 31.6 and activity of about 0.50; an energy of 999 reaches
    // the full 1.
    list.activity = (float) std::clamp (std::log10 (1.0 + energy) / 3.0, 0.0, 1.0);
    return list;
}

QuakeList fetchQuakeFeed()
{
    return readQuakeFeed (utf8Text (httpGet (FeedTable::baseAddress (FeedTable::earthquakes) + quakeFeedPath, 15000)));
}

double greatCircleKm (double latitudeA, double longitudeA, double latitudeB, double longitudeB)
{
    return earthRadiusKm * centralAngle (latitudeA, longitudeA, latitudeB, longitudeB);
}

std::pair<float, float> quakeEventFor (const QuakeRecord& quake, double observerLatitude, double observerLongitude)
{
    const double d = greatCircleKm (observerLatitude, observerLongitude, quake.latitude, quake.longitude);
    // The farthest possible distance is about 20015 km, so this runs from 0 to roughly 1. A
    // magnitude 6 quake 5000 km away gives the pair 5.5 and 1.0.
    const float halfGlobes = (float) (d / 20000.0);
    return { quake.magnitude - 2.0f * halfGlobes, (float) (d / 5000.0) };
}

void quakeInfluenceAt (const std::vector<QuakeRecord>& quakes, double latitude, double longitude,
                       std::int64_t nowMs, float& rumble, float& bright)
{
    rumble = 0.0f;
    bright = 0.3f;

    if (quakes.empty())
        return;

    double total = 0.0, near = 0.0;

    for (const auto& q : quakes)
    {
        const double d = greatCircleKm (latitude, longitude, q.latitude, q.longitude);
        // Both times become doubles before the subtraction, so extreme event times cannot overflow
        // an integer.
        const double ageHours = ((double) nowMs - (double) q.timeUtcMs) / 3600000.0;
        // A quake dated after nowMs counts as age 0 with weight 1; after 12 hours the weight is
        // about 0.37.
        const double ageWeight = std::exp (-std::max (ageHours, 0.0) / 12.0);
        const double magWeight = std::pow (10.0, 1.5 * ((double) q.magnitude - 4.0));
        // Distance halves the weight at 1500 km.
        const double w = magWeight * ageWeight / (1.0 + (d / 1500.0) * (d / 1500.0));
        total += w;
        near += w / (1.0 + d / 800.0);
    }

    rumble = (float) std::clamp (std::log10 (1.0 + total) / 2.2, 0.0, 1.0);
    // The weighted mean of 1 / (1 + d / 800), times 1.6: a single strong quake gives 0.8 at 800 km
    // and 1 within 480 km. The small constant prevents 0 / 0 when the weights of very old quakes
    // underflow to zero.
    bright = (float) std::clamp (1.6 * near / (1.0e-9 + total), 0.0, 1.0);
}
