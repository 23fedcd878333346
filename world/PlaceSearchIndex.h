#pragma once

#include "world/PlaceNameText.h"
#include "world/PlaceRecord.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Lookup tables over the places of an atlas, built on its first search, that
// let the place search visit only the places that can match instead of
// every place. Each table maps a key of a name (its upper-cased form, its
// normalised form, their first letters, the runs of three letters in it) to
// the places whose name or alternate name has that key, in atlas order.
// Keys are folded into a fixed number of buckets, so a list may hold places
// that do not match: the search still tests each candidate as the full scan
// would, and so finds exactly what the scan finds, only sooner.
//
// Read-only once built: any thread may read it without a lock.
class PlaceSearchIndex
{
public:
    using Text = PlaceNameText::Text;

    // Place indexes in ascending order.
    struct Postings
    {
        const std::uint32_t* first = nullptr;
        const std::uint32_t* last = nullptr;

        const std::uint32_t* begin() const noexcept { return first; }
        const std::uint32_t* end() const noexcept { return last; }
        std::size_t size() const noexcept { return (std::size_t) (last - first); }
    };

    // From the atlas's places, region names and country codes (which lie in
    // its string store in order).
    PlaceSearchIndex (const std::vector<PlaceRecord>& places, const std::vector<const char*>& regionNames,
                      const std::vector<const char*>& countryCodes);

    // Places whose name or alternate name, upper-cased, may equal `upper`.
    Postings withUpperCaseName (const Text& upper) const noexcept;
    // ... may start with the first three letters of `upper` (at least three).
    Postings withUpperCaseStart (const Text& upper) const noexcept;
    // ... may hold the three letters at `upper[at]` .. `upper[at + 2]`.
    Postings withUpperCaseRun (const Text& upper, std::size_t at) const noexcept;

    // The list of the rarest run of three letters of `upper` (at least
    // three): every place holding all of `upper` is in it.
    Postings rarestRun (const Text& upper) const noexcept;

    // Whether the place's name (which 0) or alternate name (which 1)
    // normalises to its own lower case, letter for letter.
    bool normalisesToLowerCase (std::size_t place, int which) const noexcept { return (plainTexts[place] >> which) & 1; }

    // Places whose name or alternate name normalises, with the first letter
    // the search asks for, to a text that may equal `key` (not empty).
    Postings withNormalisedName (const Text& key) const noexcept;
    // ... to a text that may start with the first (up to three) letters of
    // `key` (not empty).
    Postings withNormalisedStart (const Text& key) const noexcept;

    // The places of a region, in atlas order.
    Postings placesOfRegion (std::size_t region) const noexcept;

    // A region name's normalised form and the letter it starts with.
    const Text& normalisedRegion (std::size_t region) const noexcept { return regionKeys[region]; }
    juce::juce_wchar regionInitial (std::size_t region) const noexcept { return regionInitials[region]; }

    // Places of one country and region share a class: whatever the search
    // asks of a place's country and region holds for its whole class.
    std::uint32_t classOf (std::size_t place) const noexcept { return placeClasses[place]; }
    std::size_t numClasses() const noexcept { return classCount; }

    // The memory the tables hold, in bytes.
    std::size_t bytesHeld() const noexcept;

private:
    // One table: bucket b holds postings[offsets[b]] .. postings[offsets[b + 1]].
    struct Buckets
    {
        std::vector<std::uint32_t> offsets;
        std::vector<std::uint32_t> postings;

        Postings of (std::uint32_t bucket) const noexcept;
    };

    enum Table { upperName, upperStart, upperRun, normalisedWhole, normalisedStart1, normalisedStart2, normalisedStart3, numTables };

    Buckets tables[numTables];
    Buckets regionPlaces;
    std::vector<Text> regionKeys;
    std::vector<juce::juce_wchar> regionInitials;
    std::vector<std::uint32_t> placeClasses;
    std::vector<std::uint8_t> plainTexts;
    std::size_t classCount = 0;
};
