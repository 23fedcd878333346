// The indexed place search against the walk over every place that it
// replaces: for thousands of queries of every kind a user types (names,
// typos, starts and parts of names, qualifiers of every sort, odd
// punctuation) both give the same answer, place for place.
#include "AtlasStreamWriter.h"

#include "world/PlaceSearch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
void expectSameAnswer (const PlaceAtlas& atlas, const juce::String& query)
{
    const auto indexed = searchPlaceAtlas (atlas, query);
    const auto scanned = searchPlaceAtlasByScan (atlas, query);

    ASSERT_EQ (indexed.found, scanned.found) << query;
    ASSERT_EQ (indexed.displayName, scanned.displayName) << query;
    ASSERT_EQ (indexed.latitude, scanned.latitude) << query;
    ASSERT_EQ (indexed.longitude, scanned.longitude) << query;
}

juce::String utf8 (const char* text)
{
    return text != nullptr ? juce::String::fromUTF8 (text) : juce::String();
}

// A query made from one place of the atlas, changed as a user's typing
// changes it.
juce::String queryFrom (const PlaceAtlas& atlas, const PlaceRecord& place, juce::Random& random)
{
    auto name = utf8 (random.nextInt (4) == 0 && place.alternateName != nullptr ? place.alternateName : place.name);
    const auto region = utf8 (atlas.regionNameOf (place));
    const auto country = utf8 (countryNameForCode (atlas, place.countryCode));
    const int length = name.length();

    switch (random.nextInt (7))
    {
        case 0: break;
        case 1:     // a typo: two letters swapped, one dropped or one wrong
            if (length > 2)
            {
                const int at = random.nextInt (length - 1);
                const int kind = random.nextInt (3);
                if (kind == 0)
                    name = name.substring (0, at) + name.substring (at + 1, at + 2) + name.substring (at, at + 1) + name.substring (at + 2);
                else if (kind == 1)
                    name = name.substring (0, at) + name.substring (at + 1);
                else
                    name = name.substring (0, at) + "x" + name.substring (at + 1);
            }
            break;
        case 2: name = name.substring (0, 2 + random.nextInt (5)); break;        // the start
        case 3:                                                                   // a part
        {
            const int from = length > 4 ? random.nextInt (length - 3) : 0;
            name = name.substring (from, from + 4 + random.nextInt (4));
            break;
        }
        case 4: name = name.toUpperCase(); break;
        case 5: name = name.toLowerCase().replace ("saint", "St.").replace ("port", "Pt.").replace ("mount", "Mt."); break;
        default: name = region.isNotEmpty() ? region : name; break;               // a region's name
    }

    const juce::String qualifiers[] {
        {}, {}, {}, place.countryCode, juce::String (place.countryCode).toLowerCase(), region, region.substring (0, 4),
        region.substring (0, 3), country, country.substring (0, 5), "Fra", "USA", "UK", "Qwfp", "NT", "WA", "ON",
    };
    auto query = name;
    query << (random.nextInt (3) == 0 ? " " : "");
    const auto& q = qualifiers[random.nextInt ((int) std::size (qualifiers))];
    if (q.isNotEmpty())
        query << ", " << q;
    if (random.nextInt (20) == 0)
        query << ", " << qualifiers[random.nextInt ((int) std::size (qualifiers))];
    return query;
}
} // namespace

TEST (IndexedSearch, AnswersAsTheWalkOverEveryPlaceForTypedQueries)
{
    const auto& atlas = getPlaceAtlas();
    ASSERT_NE (atlas.searchIndex(), nullptr);

    const char* const fixed[] {
        "London", "London, ON", "Springfield, IL", "Bavaria", "Bombay", "Germany", "Paris, Fran", "Paris, Fra",
        "Saint Louis", "St. Louis, MO", "st louis", "NYC", "Washington DC", "Texas, USA", "Texas, Mexico", ", US",
        "a", "ab", "..", "...", ". .", "S..", "St.", "Mt.", "Ft. Worth", "Pt Louis", "Port-au-Prince", "Ho Chi Minh City",
        "Lodnon", "Pariss", "Brelin", "Qwxzy Vale", "Sqxzv, Qwfp", "Springfield Heights Village, Illinois",
        "Hanoi, VN", "Huế", "Hue", "Saigon", "Greenwich, UK", "Kiev", "Aaaa", "aaaaaa", "Xx, US", "Ne, NT",
        "San", "Sant", "Santa Cruz de la Sierra, Bolivia", "New South", "Nueva, MX", "Île", "ÎLE-DE", "straße",
        "İstanbul", "Çorum", "Mönchengladbach", "Zürich, CH", "Dhaka Division", "England", "Victoria, AU",
    };
    for (const auto* q : fixed)
        expectSameAnswer (atlas, juce::String::fromUTF8 (q));
}

// The walk over every place is slow in a debug build, so the queries come
// in four parts that run side by side.
class IndexedSearchOfPlaces : public testing::TestWithParam<int>
{
};

TEST_P (IndexedSearchOfPlaces, AnswersAsTheWalkOverEveryPlace)
{
    const auto& atlas = getPlaceAtlas();
    ASSERT_NE (atlas.searchIndex(), nullptr);

    // Places from every part of the atlas order: the important ones that a
    // scan meets first, and the rest.
    juce::Random random (55 + GetParam());
    const int n = (int) atlas.places.size();
    for (int i = 0; i < 500; ++i)
    {
        const int index = i % 2 == 0 ? random.nextInt (std::min (n, 5000)) : random.nextInt (n);
        expectSameAnswer (atlas, queryFrom (atlas, atlas.places[(size_t) index], random));
    }
}

INSTANTIATE_TEST_SUITE_P (FourPartsOf2000Queries, IndexedSearchOfPlaces, testing::Range (0, 4));

// Texts the shipped atlas does not carry: names that normalise to nothing,
// names that differ only in letters the index folds together, and regions
// shared by countries.
TEST (IndexedSearch, AnswersAsTheWalkOverEveryPlaceOnOddNames)
{
    AtlasStreamWriter w;
    w.regions = { "", "Nord", "Saint-Pierre", "Ωmega" };
    w.countries = { { "FR", "France" }, { "GR", "Greece" }, { "US", "United States" } };
    w.places = {
        { "..", "", 0, 1, 1, 0 },
        { "Ωmega", "Omega", 1, 2, 2, 3 },
        { "ωMEGA Bay", "", 1, 3, 3, 3 },
        { "Saint-Pierre", "St Pierre", 0, 4, 4, 2, true },
        { "St. Pierre", "", 0, 5, 5, 2 },
        { "Nordville", "", 0, 6, 6, 1 },
        { "Nord", "", 2, 7, 7, 1 },
        { " Spaced", "", 0, 8, 8, 0 },
        { "A-B'C", "ABC", 2, 9, 9, 0 },
        { "Mount Fort Port", "Mt Ft Pt", 2, 10, 10, 0 },
        { "Ǆemal", "Dzemal", 1, 11, 11, 0 },
    };
    const auto raw = w.bytes();
    const auto atlas = parsePlaceAtlas (raw.data(), raw.size());
    ASSERT_EQ (atlas.places.size(), w.places.size());

    const char* const queries[] {
        "..", "...", ". .", "Ωmega", "ΩMEGA", "ωmega", "Omega", "mega", "MEGA B", "Saint Pierre", "St Pierre", "St. P",
        "Saint-P", "Nord", "Nord, US", "Nord, FR", "Nord, Fran", "Spaced", " Spaced", "Spa", "A-B'C", "ABC", "B'C",
        "Mount Fort", "Mt Ft Pt", "Mt. Ft.", "Ǆemal", "ǅemal", "ǆemal", "Dzem", "emal", "Nordv", "ordvil", "Ωm, GR",
    };
    for (const auto* q : queries)
        expectSameAnswer (atlas, juce::String::fromUTF8 (q));
}
