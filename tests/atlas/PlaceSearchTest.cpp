/*
 * Checks place search and position naming against a small made-up atlas whose right answers can be
 * worked out by hand. The tests cover the steps on their own (normalising names, matching
 * qualifiers, writing coordinates) as well as the whole path from a query or position to a display
 * name. The search and naming tables share one constant atlas, and its order decides which of
 * several matching places wins. Adding or moving a place can therefore change answers in tests
 * that do not mention it.
 */
#include "tests/atlas/AtlasStreamWriter.h"
#include "world/PlaceSearch.h"

#include <gtest/gtest.h>

namespace
{
// The plain juce::String constructor expects ASCII, so texts such as "München" have to come
// through here.
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

// A small world in importance order: an administrative division first (the
// naming skips it), capitals, then smaller places, some sharing a name.
const PlaceAtlas& fixtureAtlas()
{
    // Built on the first call and then shared by the tests, which is sound because it is constant
    // and none of them can change it for another.
    static const PlaceAtlas atlas = []
    {
        AtlasStreamWriter w;
        w.regions = { "", "Bavaria", "Bremen", "Central", "England", "Illinois", "Maharashtra", "Missouri",
                      "Ontario", "Texas", "Valparaíso", "Veracruz", "Île-de-France" };
        w.countries = { { "CA", "Canada" }, { "CL", "Chile" }, { "DE", "Germany" }, { "FJ", "Fiji" }, { "FR", "France" },
                        { "GB", "United Kingdom" }, { "IN", "India" }, { "MX", "Mexico" }, { "US", "United States" } };
        // These enumerators are indexes into the two lists above, so each must keep the position
        // of its entry: texas is 9, and regions[9] is "Texas". A region added to the list alone
        // would shift the places after it into wrong regions.
        enum { CA, CL, DE, FJ, FR, GB, IN, MX, US };
        enum { none, bavaria, bremen, central, england, illinois, maharashtra, missouri, ontario, texas, valparaiso, veracruz, ileDeFrance };
        w.places = {
            { "Greater London", "", GB, 51.50, -0.12, england, true },
            { "London", "", GB, 51.51, -0.13, england },
            { "Mumbai", "", IN, 19.07, 72.88, maharashtra },
            { "Paris", "", FR, 48.85, 2.35, ileDeFrance },
            { "München", "Munchen", DE, 48.14, 11.58, bavaria },
            { "Houston", "", US, 29.76, -95.36, texas },
            { "London", "", CA, 42.98, -81.23, ontario },
            { "St. Louis", "", US, 38.63, -90.20, missouri },
            { "Springfield", "", US, 39.80, -89.64, illinois },
            { "Paris", "", US, 33.66, -95.56, texas },
            { "Bremen", "", DE, 53.08, 8.80, bremen },
            { "Greenwich", "", GB, 51.48, -0.01, england },
            { "Nuevo Texas", "", MX, 17.90, -95.50, veracruz },
            { "Bombay Beach", "", US, 33.35, -115.73, none },
            { "Suva", "", FJ, -18.14, 178.44, central },
            { "Hanga Roa", "", CL, -27.15, -109.43, valparaiso },
        };
        // Packing and loading takes the fixture through the same decompression and parsing as a
        // real packed atlas.
        const auto packed = AtlasStreamWriter::compress (w.bytes());
        return loadPlaceAtlas (packed.data(), packed.size());
    }();
    return atlas;
}

// A query that finds nothing must also leave the name empty and both coordinates at 0, as its row
// states.
struct SearchCase
{
    const char* query;
    bool found;
    const char* displayName;
    double latitude, longitude;
};
} // namespace

TEST (PlaceSearch, NormalisedNames)
{
    // Different words each fold, but of two equal neighbours only the first does: in " saint saint
    // louis " the first match uses up the space that the second would need in front.
    const char* cases[][2] {
        { "Saint Louis", "st louis" },
        { "St. Louis", "st louis" },
        { "  st louis ", "st louis" },
        { "SAINTE-Foy", "sainte-foy" },   // words only: "sainte-" is not " sainte "
        { "Sainte Anne", "ste anne" },
        { "Mount Fort Port Saint", "mt ft pt st" },
        { "Port-au-Prince", "port-au-prince" },
        { "Saint Saint Louis", "st saint louis" },   // a replacement does not overlap the text it just wrote
        { "Fort  Worth", "ft  worth" },           // inner runs of spaces stay
    };

    for (const auto& c : cases)
        EXPECT_EQ (normalisePlaceName (c[0]), c[1]) << c[0];
}

TEST (PlaceSearch, QueriesAgainstASmallAtlas)
{
    // Several rows show which kind of match wins. "Bombay" equals an alternate name and gives
    // Mumbai, though "Bombay Beach" starts with it, while "Bomba" equals nothing and falls to that
    // start. "Texas" gives the state's centre, but the qualifier in "Texas, Mexico" rules that out
    // and leaves "Nuevo Texas", where the word is only a part. Qualifiers need four letters to
    // match as the start of a name, so "Fran" works and "Fra" does not, while "TX" matches as an
    // abbreviation.
    const SearchCase cases[] {
        { "", false, "", 0, 0 },
        { "a", false, "", 0, 0 },
        { ",,,", false, "", 0, 0 },
        { "   ", false, "", 0, 0 },
        { "Qwxzy Vale", false, "", 0, 0 },
        // The empty first piece is dropped: "US" alone, which only the start
        // of a country centre's name matches.
        { ", US", true, "USA", 39.0, -98.0 },
        { "Germany", true, "Germany", 51.1, 10.4 },
        { "germany", true, "Germany", 51.1, 10.4 },
        { "California", true, "California", 36.8, -119.4 },
        { "Texas", true, "Texas", 31.3, -99.3 },
        { "Texas, USA", true, "Texas", 31.3, -99.3 },
        { "Texas, United St", true, "Texas", 31.3, -99.3 },
        { "Texas, Mexico", true, "Nuevo Texas, Veracruz, Mexico", 17.9, -95.5 },
        { "Bombay", true, "Mumbai, Maharashtra, India", 19.07, 72.88 },
        { "Bomba", true, "Bombay Beach, United States", 33.35, -115.73 },
        { "Paris", true, "Paris, Île-de-France, France", 48.85, 2.35 },
        { "Paris, Fra", false, "", 0, 0 },
        { "Paris, Fran", true, "Paris, Île-de-France, France", 48.85, 2.35 },
        { "Paris, TX", true, "Paris, Texas, United States", 33.66, -95.56 },
        { "Paris, Tex", false, "", 0, 0 },
        { "Paris, Texas", true, "Paris, Texas, United States", 33.66, -95.56 },
        { "London", true, "London, England, United Kingdom", 51.51, -0.13 },
        { "London, ON", true, "London, Ontario, Canada", 42.98, -81.23 },
        { "London, Ontario", true, "London, Ontario, Canada", 42.98, -81.23 },
        { "London, CA", true, "London, Ontario, Canada", 42.98, -81.23 },   // the code, though CA is also California
        { "Greenwich, U.K.", true, "Greenwich, England, United Kingdom", 51.48, -0.01 },
        { "Saint Louis", true, "St. Louis, Missouri, United States", 38.63, -90.20 },
        { "St. Louis", true, "St. Louis, Missouri, United States", 38.63, -90.20 },
        { "st louis, MO", true, "St. Louis, Missouri, United States", 38.63, -90.20 },
        { "Munchen", true, "München, Bavaria, Germany", 48.14, 11.58 },
        { "münchen", true, "München, Bavaria, Germany", 48.14, 11.58 },
        // A region stands for its most important settlement.
        { "Bavaria", true, "Bavaria, Germany", 48.14, 11.58 },
        // A place named like its region comes first.
        { "Bremen", true, "Bremen, Bremen, Germany", 53.08, 8.80 },
        { "Springfield, IL", true, "Springfield, Illinois, United States", 39.80, -89.64 },
        { "Springfield, IN", false, "", 0, 0 },
        { "Spr", true, "Springfield, Illinois, United States", 39.80, -89.64 },
        { "ingfield", true, "Springfield, Illinois, United States", 39.80, -89.64 },
        { "ing", false, "", 0, 0 },   // parts of names need four letters
        { "Hou", true, "Houston, Texas, United States", 29.76, -95.36 },
        { "Ger", true, "Germany", 51.1, 10.4 },   // the start of a country centre's name
        { "Hanga Roa, Chile", true, "Hanga Roa, Valparaíso, Chile", -27.15, -109.43 },
    };

    for (const auto& c : cases)
    {
        const auto r = searchPlaceAtlas (fixtureAtlas(), utf8 (c.query));
        EXPECT_EQ (r.found, c.found) << c.query;
        EXPECT_EQ (r.displayName, utf8 (c.displayName)) << c.query;
        EXPECT_NEAR (r.latitude, c.latitude, 1e-9) << c.query;
        EXPECT_NEAR (r.longitude, c.longitude, 1e-9) << c.query;
    }
}

TEST (PlaceSearch, AnEmptyAtlasStillKnowsCountriesAndStates)
{
    const PlaceAtlas empty;
    const auto germany = searchPlaceAtlas (empty, "Germany");
    EXPECT_TRUE (germany.found);
    EXPECT_EQ (germany.displayName, "Germany");
    EXPECT_TRUE (searchPlaceAtlas (empty, "Washington State").found);
    EXPECT_FALSE (searchPlaceAtlas (empty, "London").found);
    // The centres of countries and states do not come from the atlas. A qualifier rules out a
    // country's centre even when it names that same country.
    EXPECT_FALSE (searchPlaceAtlas (empty, "Germany, DE").found);
}

TEST (PlaceSearch, QualifiersMatchByCodeAliasRegionOrNameStart)
{
    const auto& atlas = fixtureAtlas();
    const auto& london = atlas.places[1];   // London, England
    const auto& springfield = atlas.places[8];

    // The reference points into the shared atlas, which outlives the table, so no record is
    // copied.
    struct Case { const char* qualifier; const PlaceRecord& place; bool matches; };
    // "IL" matches because it expands to Illinois, while "IN" fits neither the country nor the
    // region of Springfield. "Engl" is long enough to match the start of England, and "Eng" is one
    // letter short.
    const Case cases[] {
        { "GB", london, true },
        { "gb", london, true },
        { "UK", london, true },
        { "U.K.", london, true },
        { "Great Britain", london, true },
        { "Engl", london, true },
        { "Eng", london, false },
        { "Unit", london, true },
        { "United Kingdom", london, true },
        { "IL", springfield, true },
        { "Illinois", springfield, true },
        { "America", springfield, true },
        { "IN", springfield, false },
        { "Ill", springfield, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (matchesQualifiers (atlas, { makePlaceQualifier (c.qualifier) }, c.place), c.matches) << c.qualifier;

    EXPECT_TRUE (matchesQualifiers (atlas, {}, london));
    // Every qualifier has to match: GB fits this London, but Ontario does not. An empty list, as
    // above, accepts any place.
    EXPECT_FALSE (matchesQualifiers (atlas, { makePlaceQualifier ("GB"), makePlaceQualifier ("Ontario") }, london));

    const auto q = makePlaceQualifier ("WA");
    // An abbreviation can stand for several regions, and the comparison also fixes their order.
    EXPECT_EQ (q.expansions, juce::StringArray ({ "Washington", "Western Australia" }));
    // The fixture has no such country: makePlaceQualifier gets no atlas and knows the name by
    // itself.
    EXPECT_EQ (makePlaceQualifier ("Netherlands").countryCode, "NL");
}

TEST (PlaceSearch, PositionNames)
{
    const auto& atlas = fixtureAtlas();

    // Points between Greenwich and London: a well-known place a little
    // farther away wins within twice the nearest distance.
    auto between = [] (double f) { return std::make_pair (51.48 + f * 0.03, -0.01 - f * 0.12); };
    // At f = 0 the point is Greenwich and at f = 1 London, so London is (1 - f) / f times as far
    // away as Greenwich. That is 2.33 times at 0.3, beyond the factor of two, and 1.5 times at
    // 0.4, within it.
    const auto nearGreenwich = between (0.3), nearerLondon = between (0.4);

    // Straight north of Hanga Roa by the given distance (111.2 km a degree).
    auto northOfHangaRoa = [] (double km) { return std::make_pair (-27.15 + km / 111.2, -109.43); };

    struct Case { std::pair<double, double> at; const char* name; };
    // The distances sit on either side of three limits. Up to 15 km the place is named in full, up
    // to 120 km it is "near" and loses its region, up to 600 km only the country is given beside
    // the coordinates, and beyond that it is open water. Moving a limit means moving its pair of
    // rows.
    const Case cases[] {
        { { 51.4779, 0.0 }, "Greenwich, England, United Kingdom" },
        { nearGreenwich, "Greenwich, England, United Kingdom" },
        { nearerLondon, "London, England, United Kingdom" },
        { { 51.50, -0.12 }, "London, England, United Kingdom" },   // the division on the spot is skipped
        { { 53.08, 8.80 }, "Bremen, Germany" },                    // a region named like the place is left out
        { { 33.35, -115.73 }, "Bombay Beach, United States" },
        { northOfHangaRoa (14.9), "Hanga Roa, Valparaíso, Chile" },
        { northOfHangaRoa (15.1), "near Hanga Roa, Chile" },
        { northOfHangaRoa (119.0), "near Hanga Roa, Chile" },
        { northOfHangaRoa (121.0), "26.1S 109.4W  (Chile)" },
        { northOfHangaRoa (599.0), "21.8S 109.4W  (Chile)" },
        { northOfHangaRoa (601.0), "open water  21.7S 109.4W" },
        { { -20.0, -110.0 }, "open water  20.0S 110.0W" },
        // Across the date line Suva is about 175 km away, not 358 degrees.
        { { -18.14, -179.9 }, "18.1S 179.9W  (Fiji)" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (describePosition (atlas, c.at.first, c.at.second), utf8 (c.name)) << c.name;
}

TEST (PlaceSearch, WithoutSettlementsPositionsAreCoordinates)
{
    EXPECT_EQ (describePosition (PlaceAtlas {}, 51.4779, 0.0), "51.5N 0.0E");

    AtlasStreamWriter w;
    w.regions = { "", "England" };
    w.countries = { { "GB", "United Kingdom" } };
    w.places = { { "Greater London", "", 0, 51.5, -0.12, 1, true } };
    const auto raw = w.bytes();
    const auto divisionsOnly = parsePlaceAtlas (raw.data(), raw.size());
    // Makes sure the division was loaded. Otherwise the next check would only repeat the empty
    // atlas above.
    ASSERT_EQ (divisionsOnly.places.size(), 1u);
    EXPECT_EQ (describePosition (divisionsOnly, 51.5, -0.12), "51.5N 0.1W");
}

TEST (PlaceSearch, CoordinateText)
{
    struct Case { double latitude, longitude; const char* text; };
    // The sign becomes a letter and the number is rounded to one decimal, so -0.12 reads 0.1W.
    // Zero counts as north and east, and 180 stays 180.0E.
    const Case cases[] {
        { 0.0, 0.0, "0.0N 0.0E" },
        { 51.48, -0.12, "51.5N 0.1W" },
        { -33.87, 151.21, "33.9S 151.2E" },
        { -20.0, -110.0, "20.0S 110.0W" },
        { 90.0, 180.0, "90.0N 180.0E" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (formatCoordinates (c.latitude, c.longitude), c.text);
}
