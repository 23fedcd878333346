#pragma once

#include "world/PlaceRecord.h"

#include <cstddef>
#include <memory>
#include <vector>

class PlaceSearchIndex;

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

    PlaceAtlas();
    ~PlaceAtlas();
    PlaceAtlas (PlaceAtlas&&) noexcept;
    PlaceAtlas& operator= (PlaceAtlas&&) noexcept;
    PlaceAtlas (const PlaceAtlas&) = delete;
    PlaceAtlas& operator= (const PlaceAtlas&) = delete;

    // The region name of a place of this atlas.
    const char* regionNameOf (const PlaceRecord& place) const noexcept;

    // The place search's lookup tables (none for an atlas without places).
    // Only the search needs them and they hold twice what the records do, so
    // they are built by the first call, on the thread that makes it:
    // concurrent first callers wait for that one build. Call it where a
    // wait of a tenth of a second does no harm.
    const PlaceSearchIndex* searchIndex() const;

    // The tables when they are built already, else null: never builds them
    // and never waits.
    const PlaceSearchIndex* builtSearchIndex() const noexcept;

private:
    struct IndexCell;
    std::unique_ptr<IndexCell> index;
};

// The process-wide atlas, loaded from the embedded stream by the first call
// (concurrent first callers wait for that one load) and kept until the process
// ends. Read-only: any thread may read it without a lock. The load takes some
// tens of milliseconds, so the message thread does not call this: the
// engine thread loads the atlas (AstroEngine::requestPlaceAtlas).
const PlaceAtlas& getPlaceAtlas();

// The process-wide atlas when it is loaded already, else null: never loads it
// and never waits, for readers that show the plain coordinates until then.
const PlaceAtlas* loadedPlaceAtlas() noexcept;

// The embedded atlas stream, loaded afresh.
PlaceAtlas loadPlaceAtlas();

// A zlib-compressed "ATL1" stream. A stream that does not inflate, or whose
// data fails a check of parsePlaceAtlas, gives an empty atlas.
PlaceAtlas loadPlaceAtlas (const void* zlibData, std::size_t numBytes);

// Inflated "ATL1" data: the magic, the region, country and place counts, the
// NUL-terminated texts, then the five per-place arrays. A short or corrupt
// stream, or one with places but no countries or no regions, gives an empty
// atlas; country and region indexes past the end read as the last one.
PlaceAtlas parsePlaceAtlas (const void* data, std::size_t numBytes);

// The English name of the country whose code has the same first two bytes, or
// the code itself when the atlas has no such country.
const char* countryNameForCode (const PlaceAtlas& atlas, const char* code) noexcept;
// The form without an atlas reads the process-wide one and loads it when it
// is not loaded yet.
const char* countryNameForCode (const char* code);
