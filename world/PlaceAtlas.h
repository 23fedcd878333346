#pragma once

#include "world/PlaceRecord.h"
#include "world/PlaceSearchIndex.h"

#include <cstddef>
#include <memory>
#include <vector>

// The offline gazetteer: places ordered from the most to the least important
// (the search and the position naming prefer earlier entries), region names
// (region 0 is the empty one) and countries (code and English name, index
// parallel). Every text points into stringStore, so an atlas can be moved but
// not copied.
struct PlaceAtlas
{
    std::vector<PlaceRecord> places;
    std::vector<const char*> regionNames;
    std::vector<const char*> countryCodes;
    std::vector<const char*> countryNames;
    std::vector<char> stringStore;

    // The place search's lookup tables, built with the atlas (none for an
    // empty one).
    std::unique_ptr<const PlaceSearchIndex> searchIndex;

    PlaceAtlas() = default;
    PlaceAtlas (PlaceAtlas&&) = default;
    PlaceAtlas& operator= (PlaceAtlas&&) = default;
    PlaceAtlas (const PlaceAtlas&) = delete;
    PlaceAtlas& operator= (const PlaceAtlas&) = delete;

    // The region name of a place of this atlas.
    const char* regionNameOf (const PlaceRecord& place) const noexcept;
};

// The process-wide atlas, loaded from the embedded stream by the first call
// (concurrent first callers wait for that one load) and kept until the process
// ends. Read-only: any thread may read it without a lock.
const PlaceAtlas& getPlaceAtlas();

// The embedded atlas stream, loaded afresh.
PlaceAtlas loadPlaceAtlas();

// A zlib-compressed "ATL1" stream. A stream that does not inflate, or whose
// data fails a check of parsePlaceAtlas, gives an empty atlas.
PlaceAtlas loadPlaceAtlas (const void* zlibData, std::size_t numBytes);

// Inflated "ATL1" data: the magic, the region, country and place counts, the
// NUL-terminated texts, then the five per-place arrays. A short or corrupt
// stream, or one with places but no countries or no regions, gives an empty
// atlas; country and region indexes past the end read as the last one. The
// search index is built from the places read.
PlaceAtlas parsePlaceAtlas (const void* data, std::size_t numBytes);

// The English name of the country whose code has the same first two bytes, or
// the code itself when the atlas has no such country.
const char* countryNameForCode (const PlaceAtlas& atlas, const char* code) noexcept;
const char* countryNameForCode (const char* code);
