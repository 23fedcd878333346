#pragma once

#include "world/AstroState.h"

#include <juce_data_structures/juce_data_structures.h>

// What a restored state tree asks of the instrument beyond its parameter
// values: the root properties with their defaults when missing and the
// migrations of older blobs applied. The processor reads it once per restore
// and hands each value to the engine that owns it.
//
// Blobs written before the version property existed kept a network allow
// mask of 127 and a sky feed mask of 15 for "everything on" (the update and
// the quake bits came later), so those two values are read as 255 and 31.
// Blobs that carry the version are taken as they are: a user who switched
// off only the update check, or only the quakes, keeps it off.
struct PersistedState
{
    // Written into every saved copy; an absent one counts as 1.
    static constexpr int currentVersion = 2;
    static const juce::Identifier versionProperty;  // "stateVersion"

    juce::String pattern;                           // "seqPattern", empty when missing
    int netAllowMask = 255;
    juce::String auxTexturePath;
    int skyLockMask = 0;
    int skyFeedMask = 31;

    // Both coordinates present (and numbers): the engine moves there, named
    // "saved location" when the name is missing. The latitude is held to
    // -90..90 and the longitude to -180..180.
    bool hasPlace = false;
    double latitude = 0.0;
    double longitude = 0.0;
    juce::String placeName { "saved location" };

    // A snapshot of a real moment. A text that reads as moment 0 (empty,
    // damaged, or not a snapshot at all) is no sky: restoring it would show
    // Greenwich on 1 Jan 1970. Its place, moment and saved values are held to
    // their ranges (SkyRanges::holdSky).
    bool hasSky = false;
    AstroState sky;

    // Whether a migration changed a mask, so the live tree can be given the
    // value in force.
    bool netAllowMaskMigrated = false;
    bool skyFeedMaskMigrated = false;

    static PersistedState read (const juce::ValueTree& state);

    // The saved place is the snapshot's own (position and name), so that
    // moving there would change nothing but the status line.
    bool placeIsTheSky() const;
};
