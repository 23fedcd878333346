#include "core/PersistedState.h"

#include "world/JsonNumber.h"
#include "world/SkyRanges.h"

#include <cmath>

const juce::Identifier PersistedState::versionProperty { "stateVersion" };

namespace
{
constexpr int oldNetAllowEverything = 127;
constexpr int oldSkyFeedEverything = 15;

// A coordinate as the tree holds it: present and a finite number. A restored
// tree holds the text of the saved attribute, read here to the double its
// digits round to (the framework's reading may be a few units of the last
// digit away).
bool readCoordinate (const juce::ValueTree& state, const juce::Identifier& name, double& value)
{
    if (! state.hasProperty (name))
        return false;

    const auto& stored = state[name];
    if (! stored.isString() || ! JsonNumber::read (stored.toString(), value))
        value = (double) stored;

    return std::isfinite (value);
}
} // namespace

PersistedState PersistedState::read (const juce::ValueTree& state)
{
    PersistedState saved;
    const bool versioned = (int) state.getProperty (versionProperty, 1) >= currentVersion;

    saved.pattern = state["seqPattern"].toString();

    saved.netAllowMask = state.getProperty ("netAllowMask", 255);
    if (! versioned && saved.netAllowMask == oldNetAllowEverything)
    {
        saved.netAllowMask = 255;
        saved.netAllowMaskMigrated = true;
    }

    saved.auxTexturePath = state["auxTexturePath"].toString();
    saved.skyLockMask = state.getProperty ("skyLockMask", 0);

    saved.skyFeedMask = state.getProperty ("skyFeedMask", 31);
    if (! versioned && saved.skyFeedMask == oldSkyFeedEverything)
    {
        saved.skyFeedMask = 31;
        saved.skyFeedMaskMigrated = true;
    }

    double lat = 0.0, lon = 0.0;
    if (readCoordinate (state, "latitude", lat) && readCoordinate (state, "longitude", lon))
    {
        saved.hasPlace = true;
        saved.latitude = SkyRanges::heldLatitude (lat);
        saved.longitude = SkyRanges::heldLongitude (lon);
        saved.placeName = state.getProperty ("locationName", "saved location").toString();
    }

    const auto json = state["astroSnapshotJson"].toString();
    if (json.isNotEmpty())
    {
        saved.sky = AstroState::fromJson (json);
        saved.hasSky = saved.sky.skyTimeUtcMs != 0
                    && std::isfinite (saved.sky.latitude) && std::isfinite (saved.sky.longitude);
        SkyRanges::holdSky (saved.sky);
    }

    return saved;
}

bool PersistedState::placeIsTheSky() const
{
    // The coordinates pass through decimal text twice (the tree's attribute
    // and the snapshot's JSON), which may differ in the last bits.
    constexpr double sameDegrees = 1.0e-9;
    return hasSky && hasPlace
        && std::abs (latitude - sky.latitude) < sameDegrees
        && std::abs (longitude - sky.longitude) < sameDegrees
        && placeName == sky.locationName;
}
