#include "world/PlaceAtlas.h"

#include "MeridaneData.h"
#include "world/PlaceSearchIndex.h"
#include "world/Utf8Text.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>

namespace
{
std::uint32_t readUint32 (const unsigned char* p) noexcept
{
    return (std::uint32_t) p[0] | ((std::uint32_t) p[1] << 8) | ((std::uint32_t) p[2] << 16) | ((std::uint32_t) p[3] << 24);
}

std::uint16_t readUint16 (const unsigned char* p) noexcept
{
    return (std::uint16_t) (p[0] | (p[1] << 8));
}

// The whole zlib stream, or nothing when it is damaged or cut short.
std::vector<unsigned char> inflateAll (const void* zlibData, std::size_t numBytes)
{
    std::vector<unsigned char> out;

    if (zlibData == nullptr || numBytes == 0 || numBytes > std::numeric_limits<uInt>::max())
        return out;

    z_stream stream {};

    if (inflateInit2 (&stream, 15) != Z_OK)
        return out;

    stream.next_in = const_cast<Bytef*> (static_cast<const Bytef*> (zlibData));
    stream.avail_in = (uInt) numBytes;
    out.resize (std::max<std::size_t> (numBytes * 2, 4096));

    int status = Z_OK;

    for (;;)
    {
        if (stream.total_out == out.size())
            out.resize (out.size() * 2);

        const auto room = std::min<std::size_t> (out.size() - stream.total_out, std::numeric_limits<uInt>::max());
        stream.next_out = out.data() + stream.total_out;
        stream.avail_out = (uInt) room;
        status = inflate (&stream, Z_NO_FLUSH);

        // Z_BUF_ERROR with room left means the input ran out before the end.
        const bool wantsRoom = status == Z_BUF_ERROR && stream.avail_out == 0;

        if (status != Z_OK && ! wantsRoom)
            break;
    }

    const auto produced = (std::size_t) stream.total_out;
    inflateEnd (&stream);

    if (status != Z_STREAM_END)
        return {};

    // Not shrunk to fit: the parse copies what it keeps and frees the buffer
    // at once, and a shrink would hold a second copy of it meanwhile.
    out.resize (produced);
    return out;
}

// The process-wide atlas once its load has finished (published with release
// order, so a reader that sees it sees every byte the load wrote).
std::atomic<const PlaceAtlas*> processAtlas { nullptr };
} // namespace

// The search index of one atlas: built once, by whichever caller comes first.
struct PlaceAtlas::IndexCell
{
    std::once_flag once;
    std::unique_ptr<const PlaceSearchIndex> tables;
    std::atomic<const PlaceSearchIndex*> built { nullptr };
};

PlaceAtlas::PlaceAtlas() : index (std::make_unique<IndexCell>()) {}
PlaceAtlas::~PlaceAtlas() = default;
PlaceAtlas::PlaceAtlas (PlaceAtlas&&) noexcept = default;
PlaceAtlas& PlaceAtlas::operator= (PlaceAtlas&&) noexcept = default;

const PlaceSearchIndex* PlaceAtlas::searchIndex() const
{
    if (index == nullptr)
        return nullptr;

    if (const auto* built = index->built.load (std::memory_order_acquire))
        return built;

    std::call_once (index->once, [this]
    {
        if (! places.empty())
            index->tables = std::make_unique<const PlaceSearchIndex> (places, regionNames, countryCodes);
        index->built.store (index->tables.get(), std::memory_order_release);
    });

    return index->tables.get();
}

const PlaceSearchIndex* PlaceAtlas::builtSearchIndex() const noexcept
{
    return index != nullptr ? index->built.load (std::memory_order_acquire) : nullptr;
}

const char* PlaceAtlas::regionNameOf (const PlaceRecord& place) const noexcept
{
    return place.regionIndex < regionNames.size() ? regionNames[place.regionIndex] : "";
}

PlaceAtlas parsePlaceAtlas (const void* data, std::size_t numBytes)
{
    PlaceAtlas atlas;
    const auto* bytes = static_cast<const unsigned char*> (data);

    if (bytes == nullptr || numBytes <= 15 || std::memcmp (bytes, "ATL1", 4) != 0)
        return atlas;

    const std::uint64_t numRegions = readUint32 (bytes + 4);
    const std::uint64_t numCountries = readUint32 (bytes + 8);
    const std::uint64_t numPlaces = readUint32 (bytes + 12);

    // Places need a country and a region to point at.
    if (numPlaces > 0 && (numCountries == 0 || numRegions == 0))
        return atlas;

    // Every count in 64 bits: a crafted header must not wrap into a short walk.
    const std::uint64_t numTerminators = numRegions + 2 * numCountries + 2 * numPlaces;
    std::uint64_t end = 16;

    for (std::uint64_t i = 0; i < numTerminators; ++i)
    {
        if (end >= numBytes)
            return atlas;

        const auto* zero = static_cast<const unsigned char*> (std::memchr (bytes + end, 0, (std::size_t) (numBytes - end)));

        if (zero == nullptr)
            return atlas;

        // Every text becomes a String in the search's answers: a stray lead
        // or continuation byte would send the framework's copy past its end.
        if (! isValidUtf8 (bytes + end, (std::size_t) ((std::uint64_t) (zero - bytes) - end)))
            return atlas;

        end = (std::uint64_t) (zero - bytes) + 1;
    }

    if ((std::uint64_t) numBytes - end < 8 * numPlaces)
        return atlas;

    // The checks passed: every count is bounded by the stream's size now.
    const auto stringsEnd = (std::size_t) end;
    const auto r = (std::size_t) numRegions, k = (std::size_t) numCountries, n = (std::size_t) numPlaces;

    atlas.stringStore.assign (bytes + 16, bytes + stringsEnd);
    atlas.regionNames.reserve (r);
    atlas.countryCodes.reserve (k);
    atlas.countryNames.reserve (k);
    atlas.places.resize (n);

    const char* text = atlas.stringStore.data();
    auto next = [&text]
    {
        const char* s = text;
        text += std::strlen (s) + 1;
        return s;
    };

    for (std::size_t i = 0; i < r; ++i)
        atlas.regionNames.push_back (next());

    for (std::size_t i = 0; i < k; ++i)
    {
        atlas.countryCodes.push_back (next());
        atlas.countryNames.push_back (next());
    }

    for (auto& place : atlas.places)
        place.name = next();

    for (auto& place : atlas.places)
    {
        const char* alternate = next();
        place.alternateName = *alternate != 0 ? alternate : nullptr;
    }

    const auto* countryIndex = bytes + stringsEnd;
    const auto* latitudes = countryIndex + n;
    const auto* longitudes = latitudes + 2 * n;
    const auto* regionIndex = longitudes + 2 * n;
    const auto* flags = regionIndex + 2 * n;

    for (std::size_t i = 0; i < n; ++i)
    {
        auto& place = atlas.places[i];
        place.countryCode = atlas.countryCodes[std::min<std::size_t> (countryIndex[i], k - 1)];
        place.latitude100 = (std::int16_t) readUint16 (latitudes + 2 * i);
        place.longitude100 = (std::int16_t) readUint16 (longitudes + 2 * i);
        place.regionIndex = (std::uint16_t) std::min<std::size_t> (readUint16 (regionIndex + 2 * i), r - 1);
        place.isAdminDivision = flags[i];
    }

    return atlas;
}

PlaceAtlas loadPlaceAtlas (const void* zlibData, std::size_t numBytes)
{
    const auto inflated = inflateAll (zlibData, numBytes);
    return parsePlaceAtlas (inflated.data(), inflated.size());
}

PlaceAtlas loadPlaceAtlas()
{
    int size = 0;
    const auto* data = MeridaneData::getNamedResource ("placeatlas_zlib", size);

    if (data == nullptr || size <= 0)
        return {};

    return loadPlaceAtlas (data, (std::size_t) size);
}

const PlaceAtlas& getPlaceAtlas()
{
    if (const auto* loaded = processAtlas.load (std::memory_order_acquire))
        return *loaded;

    static const PlaceAtlas atlas = loadPlaceAtlas();
    processAtlas.store (&atlas, std::memory_order_release);
    return atlas;
}

const PlaceAtlas* loadedPlaceAtlas() noexcept
{
    return processAtlas.load (std::memory_order_acquire);
}

const char* countryNameForCode (const PlaceAtlas& atlas, const char* code) noexcept
{
    if (code == nullptr)
        return "";

    for (std::size_t i = 0; i < atlas.countryCodes.size(); ++i)
        if (std::strncmp (atlas.countryCodes[i], code, 2) == 0)
            return atlas.countryNames[i];

    return code;
}

const char* countryNameForCode (const char* code)
{
    return countryNameForCode (getPlaceAtlas(), code);
}
