/*
 * Checks how a binary place stream becomes a PlaceAtlas, how damaged input is refused and when the
 * search index is built. Most tests turn the threePlaces() fixture into bytes, some after altering
 * it, and pass them to parsePlaceAtlas or, once compressed, to loadPlaceAtlas. The byte helpers
 * rest on one layout: a 16-byte header with counts at offsets 4, 8 and 12, zero-terminated
 * strings, then 8 bytes per place. A change to that layout has to reach the helpers and the damage
 * cases together.
 */
#include "tests/atlas/AtlasStreamWriter.h"
#include "world/PlaceAtlas.h"
#include "world/PlaceSearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

namespace
{
// Tests address these places by position and look for their texts in the bytes, so reordering or
// renaming them breaks checks elsewhere.
AtlasStreamWriter threePlaces()
{
    AtlasStreamWriter w;
    w.regions = { "", "England", "Île-de-France" };
    w.countries = { { "FR", "France" }, { "GB", "United Kingdom" } };
    w.places = {
        { "Greater London", "", 1, 51.5, -0.12, 1, true },
        { "Paris", "", 0, 48.85, 2.35, 2 },
        { "Saint-Étienne", "Saint-Etienne", 0, 45.43, 4.39, 0 },
    };
    return w;
}

// Offset just past the string area of a stream with `numPlaces` places.
std::size_t stringsEnd (const std::vector<unsigned char>& raw, std::size_t numPlaces)
{
    // Counts back from the end, so it holds only while nothing follows the arrays. Three places
    // take 24 bytes, and the byte just before the result is the last string's terminator.
    return raw.size() - 8 * numPlaces;
}

// Offset of the first occurrence of `text` in the stream.
std::size_t findText (const std::vector<unsigned char>& raw, const char* text)
{
    const auto n = std::strlen (text);
    const auto at = std::search (raw.begin(), raw.end(), text, text + n);
    // Without a match this is raw.size(), one past the last byte, so callers that index with it
    // must look for text the fixture contains.
    return (std::size_t) (at - raw.begin());
}

// Writes the lowest byte first: 0x80000000 becomes 00 00 00 80.
void putUint32 (std::vector<unsigned char>& raw, std::size_t offset, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        raw[offset + (std::size_t) i] = (unsigned char) (v >> (8 * i));
}

// Tells text held by the atlas from text still lying in the input buffer, which comparing
// characters could not show.
bool pointsInto (const PlaceAtlas& atlas, const char* text)
{
    return text >= atlas.stringStore.data() && text < atlas.stringStore.data() + atlas.stringStore.size();
}

// A parser that stopped halfway and kept some of the names would fail this, even with no places.
bool isEmpty (const PlaceAtlas& atlas)
{
    return atlas.places.empty() && atlas.regionNames.empty() && atlas.countryCodes.empty()
        && atlas.countryNames.empty() && atlas.stringStore.empty();
}
} // namespace

TEST (PlaceAtlas, ReadsEveryFieldOfAStream)
{
    const auto raw = threePlaces().bytes();
    const auto atlas = parsePlaceAtlas (raw.data(), raw.size());

    ASSERT_EQ (atlas.places.size(), 3u);
    ASSERT_EQ (atlas.regionNames.size(), 3u);
    ASSERT_EQ (atlas.countryCodes.size(), 2u);
    ASSERT_EQ (atlas.countryNames.size(), 2u);
    EXPECT_STREQ (atlas.regionNames[0], "");
    EXPECT_STREQ (atlas.regionNames[2], "Île-de-France");
    EXPECT_STREQ (atlas.countryCodes[1], "GB");
    EXPECT_STREQ (atlas.countryNames[1], "United Kingdom");

    const auto& london = atlas.places[0];
    EXPECT_STREQ (london.name, "Greater London");
    // An empty alternate name in the stream reads as null, not as an empty string.
    EXPECT_EQ (london.alternateName, nullptr);
    EXPECT_STREQ (london.countryCode, "GB");
    EXPECT_EQ (london.countryCode, atlas.countryCodes[1]);   // the code string itself, not a copy
    // Coordinates are kept in hundredths of a degree: 51.5 becomes 5150 and -0.12 becomes -12.
    EXPECT_EQ (london.latitude100, 5150);
    EXPECT_EQ (london.longitude100, -12);
    EXPECT_EQ (london.regionIndex, 1);
    EXPECT_EQ (london.isAdminDivision, 1);

    const auto& paris = atlas.places[1];
    EXPECT_STREQ (paris.countryCode, "FR");
    EXPECT_STREQ (atlas.regionNameOf (paris), "Île-de-France");
    EXPECT_EQ (paris.isAdminDivision, 0);

    const auto& etienne = atlas.places[2];
    ASSERT_NE (etienne.alternateName, nullptr);
    EXPECT_STREQ (etienne.alternateName, "Saint-Etienne");
    EXPECT_TRUE (pointsInto (atlas, etienne.alternateName));
    EXPECT_TRUE (pointsInto (atlas, etienne.name));
    EXPECT_TRUE (pointsInto (atlas, atlas.regionNames[2]));

    // The store holds the string area only (offset 16 up to the arrays).
    EXPECT_EQ (atlas.stringStore.size(), stringsEnd (raw, 3) - 16);
}

TEST (PlaceAtlas, TheAtlasOutlivesTheStreamAndSurvivesAMove)
{
    PlaceAtlas moved;
    {
        auto raw = threePlaces().bytes();
        auto atlas = parsePlaceAtlas (raw.data(), raw.size());
        // A name that still pointed into the input would now read as a run of x.
        std::fill (raw.begin(), raw.end(), (unsigned char) 'x');
        moved = std::move (atlas);
    }
    ASSERT_EQ (moved.places.size(), 3u);
    EXPECT_STREQ (moved.places[1].name, "Paris");
    EXPECT_STREQ (countryNameForCode (moved, moved.places[1].countryCode), "France");
}

TEST (PlaceAtlas, RecordsLoadWithoutTheIndexThatTheFirstSearchBuilds)
{
    const auto raw = threePlaces().bytes();
    auto atlas = parsePlaceAtlas (raw.data(), raw.size());
    ASSERT_EQ (atlas.places.size(), 3u);
    // builtSearchIndex() only reports an index that already exists. searchIndex() would build one,
    // so calling it here would defeat the check.
    EXPECT_EQ (atlas.builtSearchIndex(), nullptr);

    // Naming positions and countries reads the records alone.
    EXPECT_EQ (describePosition (atlas, 48.85, 2.35), juce::String::fromUTF8 ("Paris, Île-de-France, France"));
    EXPECT_STREQ (countryNameForCode (atlas, "GB"), "United Kingdom");
    EXPECT_EQ (atlas.builtSearchIndex(), nullptr) << "naming built the index";

    const auto paris = searchPlaceAtlas (atlas, "Paris");
    EXPECT_TRUE (paris.found);
    const auto* index = atlas.builtSearchIndex();
    ASSERT_NE (index, nullptr);
    EXPECT_EQ (atlas.searchIndex(), index);
    EXPECT_EQ (searchPlaceAtlas (atlas, "Saint-Etienne").displayName, juce::String::fromUTF8 ("Saint-Étienne, France"));
    EXPECT_EQ (atlas.builtSearchIndex(), index) << "built once";

    // A moved atlas takes its index along.
    PlaceAtlas moved;
    moved = std::move (atlas);
    EXPECT_EQ (moved.builtSearchIndex(), index);
    EXPECT_EQ (searchPlaceAtlas (moved, "Paris").displayName, paris.displayName);

    // An atlas without places has none, and its search still answers from
    // the countries' centres.
    const PlaceAtlas empty;
    EXPECT_EQ (empty.searchIndex(), nullptr);
    EXPECT_TRUE (searchPlaceAtlas (empty, "Germany").found);
}

TEST (PlaceAtlas, DamagedStreamsGiveAnEmptyAtlas)
{
    using Change = std::function<void (std::vector<unsigned char>&)>;
    struct Case
    {
        const char* what;
        Change change;
        bool loads;
    };

    // The intact stream holds 3 + 2 * 2 + 2 * 3 = 13 strings: one for a region, two for a country
    // and two for a place. In the case of the cut name, É is the bytes C3 89, and zeroing the 89
    // ends the name on a lone C3. The untouched case shows that the others fail because of their
    // change and not because of the fixture.
    const Case cases[] {
        { "untouched", [] (auto&) {}, true },
        { "wrong magic", [] (auto& raw) { raw[3] = '2'; }, false },
        { "15 bytes", [] (auto& raw) { raw.resize (15); }, false },
        { "header only", [] (auto& raw) { raw.resize (16); }, false },
        { "no bytes", [] (auto& raw) { raw.clear(); }, false },
        { "a terminator missing", [] (auto& raw) { raw[stringsEnd (raw, 3) - 1] = 'x'; }, false },
        { "8N - 1 bytes after the strings", [] (auto& raw) { raw.pop_back(); }, false },
        { "bytes beyond the arrays are ignored", [] (auto& raw) { raw.insert (raw.end(), 5, 0xee); }, true },
        { "places but no countries", [] (auto& raw) { putUint32 (raw, 8, 0); }, false },
        { "places but no regions", [] (auto& raw) { putUint32 (raw, 4, 0); }, false },
        // 2N and 8N wrap to 0 in 32-bit sums: three terminators and no
        // arrays would seem to fit, and 2^31 places would be read.
        { "place count that wraps 32 bits", [] (auto& raw) { putUint32 (raw, 12, 0x80000000u); putUint32 (raw, 4, 1); putUint32 (raw, 8, 1); }, false },
        // "United Kingdom" with a bare continuation byte for its "U".
        { "a country name that is not UTF-8", [] (auto& raw) { raw[findText (raw, "United Kingdom")] = 0x80; }, false },
        { "a place name cut inside a character", [] (auto& raw) { raw[findText (raw, "tienne") - 1] = 0; }, false },
        { "region count near 2^32", [] (auto& raw) { putUint32 (raw, 4, 0xffffffffu); }, false },
    };

    for (const auto& c : cases)
    {
        auto raw = threePlaces().bytes();
        c.change (raw);
        const auto atlas = parsePlaceAtlas (raw.data(), raw.size());

        if (c.loads)
            EXPECT_EQ (atlas.places.size(), 3u) << c.what;
        else
            EXPECT_TRUE (isEmpty (atlas)) << c.what;
    }
}

TEST (PlaceAtlas, AStreamWithoutPlacesNeedsNoCountriesOrRegions)
{
    AtlasStreamWriter w;
    // Without places no record refers to a region or country, so zero counts do no harm here,
    // while beside three places they are refused.
    w.regions.clear();
    const auto raw = w.bytes();
    const auto atlas = parsePlaceAtlas (raw.data(), raw.size());
    EXPECT_TRUE (atlas.places.empty());
    EXPECT_STREQ (countryNameForCode (atlas, "GB"), "GB");
}

TEST (PlaceAtlas, IndexesPastTheEndReadAsTheLastEntry)
{
    auto w = threePlaces();
    // With two countries and three regions, country 255 reads as entry 1, and regions 60000 and 3
    // both read as entry 2. The 3 is the smallest index out of range and catches a limit that is
    // off by one.
    w.places[1].country = 255;
    w.places[1].region = 60000;
    w.places[2].region = 3;   // one past the end
    const auto raw = w.bytes();
    const auto atlas = parsePlaceAtlas (raw.data(), raw.size());

    ASSERT_EQ (atlas.places.size(), 3u);
    EXPECT_EQ (atlas.places[1].countryCode, atlas.countryCodes.back());
    EXPECT_EQ (atlas.places[1].regionIndex, 2);
    EXPECT_EQ (atlas.places[2].regionIndex, 2);
    EXPECT_STREQ (atlas.regionNameOf (atlas.places[2]), "Île-de-France");
}

TEST (PlaceAtlas, LoadsOnlyWholeZlibStreams)
{
    const auto packed = AtlasStreamWriter::compress (threePlaces().bytes());
    EXPECT_EQ (loadPlaceAtlas (packed.data(), packed.size()).places.size(), 3u);

    auto cut = packed;
    // A zlib stream ends in a 4-byte checksum, so dropping 6 bytes removes it and the last 2 bytes
    // of packed data.
    cut.resize (cut.size() - 6);
    EXPECT_TRUE (isEmpty (loadPlaceAtlas (cut.data(), cut.size())));

    auto damaged = packed;
    // A changed byte in the middle either breaks the packed data or no longer fits the checksum.
    damaged[damaged.size() / 2] ^= 0x5a;
    EXPECT_TRUE (isEmpty (loadPlaceAtlas (damaged.data(), damaged.size())));

    // Plain data is not a zlib stream.
    const auto raw = threePlaces().bytes();
    EXPECT_TRUE (isEmpty (loadPlaceAtlas (raw.data(), raw.size())));
    EXPECT_TRUE (isEmpty (loadPlaceAtlas (nullptr, 0)));
}

TEST (PlaceAtlas, CountryNamesByCode)
{
    const auto raw = threePlaces().bytes();
    const auto atlas = parsePlaceAtlas (raw.data(), raw.size());

    struct Case { const char* code; const char* name; };
    // "G" and the empty string are too short to hold a code and come back unchanged, as the
    // unknown "ZZ" does.
    const Case cases[] {
        { "GB", "United Kingdom" },
        { "FR", "France" },
        { "GBR", "United Kingdom" },   // the first two bytes decide
        { "ZZ", "ZZ" },
        { "G", "G" },
        { "", "" },
    };

    for (const auto& c : cases)
        EXPECT_STREQ (countryNameForCode (atlas, c.code), c.name) << c.code;

    const char* code = "ZZ";
    // These two checks compare addresses, not characters: an unknown code returns the caller's own
    // pointer. The result therefore stays valid after the temporary atlas is gone, but only as
    // long as the caller keeps its code string.
    EXPECT_EQ (countryNameForCode (atlas, code), code);
    EXPECT_EQ (countryNameForCode (PlaceAtlas {}, code), code);
}
