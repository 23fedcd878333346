// The atlas compiled into the program: it loads, its records are sound, and
// the searches and names a user meets first come out right.
#include "world/PlaceSearch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <set>
#include <thread>
#include <vector>

TEST (ShippedAtlas, ConcurrentFirstCallersShareOneAtlas)
{
    // Each test runs in a process of its own under CTest, so these threads
    // are the first callers: they race into the one load, then search and
    // name places side by side.
    struct Seen
    {
        const PlaceAtlas* atlas = nullptr;
        juce::String found, named;
    };
    Seen seen[4];
    std::vector<std::thread> threads;

    for (auto& s : seen)
    {
        threads.emplace_back ([&s]
        {
            s.atlas = &getPlaceAtlas();
            s.found = searchPlaceAtlas ("Saint Louis, MO").displayName;
            s.named = describePosition (48.8566, 2.3522);
        });
    }
    for (auto& t : threads)
        t.join();

    EXPECT_FALSE (getPlaceAtlas().places.empty());

    for (const auto& s : seen)
    {
        EXPECT_EQ (s.atlas, &getPlaceAtlas());
        EXPECT_EQ (s.found, "St. Louis, Missouri, United States");
        EXPECT_EQ (s.named, juce::String::fromUTF8 ("Paris, Île-de-France, France"));
    }
}

// The readers that must not wait (the map's drags, the place field on the
// message thread) see no atlas or the whole atlas, no index or the whole
// index, while another thread loads it and builds the index; they load and
// build nothing themselves.
TEST (ShippedAtlas, ReadersThatMustNotWaitSeeNothingOrTheWhole)
{
    // Each test runs in a process of its own under CTest.
    ASSERT_EQ (loadedPlaceAtlas(), nullptr);

    const double latitude = 48.8566, longitude = 2.3522;
    const auto coordinates = formatCoordinates (latitude, longitude);
    EXPECT_EQ (describePositionIfLoaded (latitude, longitude), coordinates);
    EXPECT_FALSE (searchLoadedPlaceAtlas ("London").has_value());
    EXPECT_EQ (loadedPlaceAtlas(), nullptr) << "a reader that must not wait loaded the atlas";

    std::atomic<bool> searched { false };
    std::thread engine ([&searched]
    {
        getPlaceAtlas();
        searchPlaceAtlas ("London");
        searched = true;
    });

    std::set<juce::String> names, found;
    const auto giveUpAt = juce::Time::getMillisecondCounterHiRes() + 120000.0;
    bool done = false;

    while (! done)
    {
        done = searched.load();
        names.insert (describePositionIfLoaded (latitude, longitude));
        if (const auto london = searchLoadedPlaceAtlas ("London"))
            found.insert (london->found ? london->displayName : "(not found)");

        if (juce::Time::getMillisecondCounterHiRes() > giveUpAt)
        {
            engine.join();
            FAIL() << "the atlas was not loaded and searched within two minutes";
        }
    }
    engine.join();

    const auto named = juce::String::fromUTF8 ("Paris, Île-de-France, France");
    EXPECT_EQ (describePositionIfLoaded (latitude, longitude), named);
    for (const auto& n : names)
        EXPECT_TRUE (n == coordinates || n == named) << n;

    ASSERT_TRUE (searchLoadedPlaceAtlas ("London").has_value());
    EXPECT_EQ (found, (std::set<juce::String> { "London, England, United Kingdom" }));
}

// Naming needs the records only; the index waits for the first search.
TEST (ShippedAtlas, TheIndexWaitsForTheFirstSearch)
{
    const auto& atlas = getPlaceAtlas();
    EXPECT_EQ (loadedPlaceAtlas(), &atlas);
    EXPECT_FALSE (describePosition (51.5, -0.12).isEmpty());
    EXPECT_EQ (atlas.builtSearchIndex(), nullptr);
    EXPECT_FALSE (searchLoadedPlaceAtlas ("London").has_value()) << "before the first search";
    EXPECT_EQ (atlas.builtSearchIndex(), nullptr) << "a reader that must not wait built the index";

    EXPECT_TRUE (searchPlaceAtlas ("London").found);
    EXPECT_NE (atlas.builtSearchIndex(), nullptr);
    ASSERT_TRUE (searchLoadedPlaceAtlas ("London").has_value());
    EXPECT_EQ (searchLoadedPlaceAtlas ("London")->displayName, "London, England, United Kingdom");
}

TEST (ShippedAtlas, LoadsWithSoundRecords)
{
    const auto& atlas = getPlaceAtlas();

    ASSERT_GT (atlas.places.size(), 100000u);
    ASSERT_GT (atlas.regionNames.size(), 1000u);
    ASSERT_GT (atlas.countryCodes.size(), 200u);
    EXPECT_STREQ (atlas.regionNames[0], "");

    // Regions after the first and countries are sorted by their bytes.
    for (std::size_t i = 2; i < atlas.regionNames.size(); ++i)
        ASSERT_LT (std::strcmp (atlas.regionNames[i - 1], atlas.regionNames[i]), 0) << atlas.regionNames[i];
    for (std::size_t i = 1; i < atlas.countryCodes.size(); ++i)
        ASSERT_LT (std::strcmp (atlas.countryCodes[i - 1], atlas.countryCodes[i]), 0) << atlas.countryCodes[i];

    std::set<const char*> codes (atlas.countryCodes.begin(), atlas.countryCodes.end());

    for (const auto& place : atlas.places)
    {
        ASSERT_NE (*place.name, 0);
        ASSERT_TRUE (place.alternateName == nullptr || *place.alternateName != 0) << place.name;
        ASSERT_EQ (codes.count (place.countryCode), 1u) << place.name;
        ASSERT_LE (std::abs ((int) place.latitude100), 9000) << place.name;
        ASSERT_LE (std::abs ((int) place.longitude100), 18000) << place.name;
        ASSERT_LT (place.regionIndex, atlas.regionNames.size()) << place.name;
    }

    EXPECT_STREQ (countryNameForCode ("GB"), "United Kingdom");
    EXPECT_STREQ (countryNameForCode ("US"), "United States");
    EXPECT_STREQ (countryNameForCode ("DE"), "Germany");
    EXPECT_STREQ (countryNameForCode ("ZZ"), "ZZ");
}

TEST (ShippedAtlas, EverydaySearches)
{
    struct Case { const char* query; const char* displayName; double latitude, longitude; };
    const Case cases[] {
        { "London", "London, England, United Kingdom", 51.51, -0.13 },
        { "London, ON", "London, Ontario, Canada", 42.98, -81.23 },
        { "London, Ontario", "London, Ontario, Canada", 42.98, -81.23 },
        { "Paris", "Paris, Île-de-France, France", 48.85, 2.35 },
        { "Bombay", "Mumbai, Maharashtra, India", 19.07, 72.88 },
        { "NYC", "New York City, New York, United States", 40.71, -74.01 },
        { "Springfield, IL", "Springfield, Illinois, United States", 39.80, -89.64 },
        { "St. Louis", "St. Louis, Missouri, United States", 38.63, -90.20 },
        { "Germany", "Germany", 51.1, 10.4 },
    };

    for (const auto& c : cases)
    {
        const auto r = searchPlaceAtlas (c.query);
        EXPECT_TRUE (r.found) << c.query;
        EXPECT_EQ (r.displayName, juce::String::fromUTF8 (c.displayName)) << c.query;
        EXPECT_NEAR (r.latitude, c.latitude, 0.02) << c.query;
        EXPECT_NEAR (r.longitude, c.longitude, 0.02) << c.query;
    }

    // A region that is not a place: its most important settlement.
    const auto bavaria = searchPlaceAtlas ("Bavaria");
    EXPECT_TRUE (bavaria.found);
    EXPECT_EQ (bavaria.displayName, "Bavaria, Germany");
    EXPECT_NEAR (bavaria.latitude, 48.14, 0.02);   // Munich
    EXPECT_NEAR (bavaria.longitude, 11.58, 0.02);

    EXPECT_FALSE (searchPlaceAtlas ("Qwxzy Vale").found);
}

TEST (ShippedAtlas, EverydayPositionNames)
{
    // Greenwich is in the atlas, but with no population in the place data
    // it ranks after the London districts around it, one of which names the
    // observatory.
    const auto observatory = describePosition (51.4779, 0.0);
    EXPECT_TRUE (observatory.endsWith (", England, United Kingdom")) << observatory;

    const auto greenwich = searchPlaceAtlas ("Greenwich, UK");
    EXPECT_EQ (greenwich.displayName, "Greenwich, England, United Kingdom");
    EXPECT_NEAR (greenwich.latitude, 51.48, 0.02);
    EXPECT_NEAR (greenwich.longitude, -0.01, 0.02);

    EXPECT_EQ (describePosition (48.8566, 2.3522), juce::String::fromUTF8 ("Paris, Île-de-France, France"));
    EXPECT_EQ (describePosition (40.7, -74.0), "New York City, New York, United States");

    // Off the Dutch coast the capital is named; farther out in the North Sea
    // only the country of the nearest coast.
    EXPECT_EQ (describePosition (52.5, 3.0), "near Amsterdam, Netherlands");
    EXPECT_EQ (describePosition (54.0, 2.0), "54.0N 2.0E  (United Kingdom)");
    EXPECT_EQ (describePosition (-20.0, -110.0), "open water  20.0S 110.0W");
}

// The region of the capital and the largest city of countries on every
// continent, as the region table names them. A country whose region codes
// the place data had shuffled (Vietnam's did: Hanoi read "Quang Tri") shows
// here; so does a region name that strays onto a place of another country.
TEST (ShippedAtlas, CapitalsAndLargestCitiesLieInTheirRegions)
{
    struct Case { const char* code; const char* name; const char* region; };
    const Case cases[] {
        // Europe
        { "GB", "London", "England" }, { "GB", "Birmingham", "England" },
        { "FR", "Paris", "Île-de-France" }, { "FR", "Marseille", "Provence-Alpes-Côte d'Azur" },
        { "DE", "Berlin", "State of Berlin" }, { "DE", "Hamburg", "Hamburg" },
        { "ES", "Madrid", "Madrid" }, { "ES", "Barcelona", "Catalonia" },
        { "IT", "Rome", "Lazio" }, { "IT", "Milan", "Lombardy" },
        { "NO", "Oslo", "Oslo" }, { "NO", "Bergen", "Vestland" }, { "NO", "Tromsø", "Troms" },
        { "PL", "Warsaw", "Mazovia" }, { "PL", "Kraków", "Lesser Poland" },
        { "RU", "Moscow", "Moscow" }, { "RU", "Saint Petersburg", "St.-Petersburg" },
        { "TR", "Ankara", "Ankara" }, { "TR", "Istanbul", "Istanbul" },
        { "UA", "Kyiv", "Kyiv City" }, { "UA", "Kharkiv", "Kharkiv" },
        { "SE", "Stockholm", "Stockholm" }, { "SE", "Gothenburg", "Västra Götaland" },
        // Asia
        { "VN", "Hanoi", "Hanoi" }, { "VN", "Ho Chi Minh City", "Ho Chi Minh City" },
        { "VN", "Huế", "Thừa Thiên Huế Province" }, { "VN", "Long Xuyên", "An Giang" },
        { "CN", "Beijing", "Beijing" }, { "CN", "Shanghai", "Shanghai" },
        { "JP", "Tokyo", "Tokyo" }, { "JP", "Yokohama", "Kanagawa" },
        { "IN", "New Delhi", "Delhi" }, { "IN", "Mumbai", "Maharashtra" },
        { "ID", "Jakarta", "Jakarta" }, { "ID", "Surabaya", "East Java" },
        { "PK", "Islamabad", "Islamabad" }, { "PK", "Karachi", "Sindh" },
        { "KR", "Seoul", "Seoul" }, { "KR", "Busan", "Busan" },
        { "PH", "Manila", "National Capital Region" }, { "PH", "Quezon City", "National Capital Region" },
        { "KZ", "Astana", "Astana" }, { "KZ", "Almaty", "Almaty" },
        { "IR", "Tehran", "Tehran" }, { "IR", "Mashhad", "Razavi Khorasan" },
        { "SA", "Riyadh", "Riyadh Region" }, { "SA", "Jeddah", "Mecca Region" },
        { "TH", "Bangkok", "Bangkok" }, { "BD", "Dhaka", "Dhaka Division" },
        // North America
        { "US", "Washington", "District of Columbia" }, { "US", "New York City", "New York" },
        { "CA", "Ottawa", "Ontario" }, { "CA", "Toronto", "Ontario" },
        { "MX", "Mexico City", "Mexico City" }, { "MX", "Guadalajara", "Jalisco" },
        { "CU", "Havana", "Havana" }, { "CU", "Santiago de Cuba", "Santiago de Cuba Province" },
        // South America
        { "BR", "Brasília", "Federal District" }, { "BR", "São Paulo", "São Paulo" },
        { "AR", "Buenos Aires", "Buenos Aires F.D." }, { "AR", "Córdoba", "Cordoba" },
        { "CO", "Bogotá", "Bogota D.C." }, { "CO", "Medellín", "Antioquia" },
        { "PE", "Lima", "Lima Province" }, { "PE", "Arequipa", "Arequipa" },
        { "CL", "Santiago", "Santiago Metropolitan" }, { "CL", "Puente Alto", "Santiago Metropolitan" },
        { "VE", "Caracas", "Distrito Federal" }, { "VE", "Maracaibo", "Zulia" },
        // Africa
        { "NG", "Abuja", "FCT" }, { "NG", "Lagos", "Lagos" },
        { "EG", "Cairo", "Cairo" }, { "EG", "Alexandria", "Alexandria" },
        { "ET", "Addis Ababa", "Addis Ababa" }, { "ET", "Dire Dawa", "Dire Dawa" },
        { "KE", "Nairobi", "Nairobi County" }, { "KE", "Mombasa", "Mombasa County" },
        { "ZA", "Pretoria", "Gauteng" }, { "ZA", "Johannesburg", "Gauteng" },
        { "MA", "Rabat", "Rabat-Salé-Kénitra" }, { "MA", "Casablanca", "Casablanca-Settat" },
        { "DZ", "Algiers", "Algiers" }, { "DZ", "Oran", "Oran" },
        { "CD", "Kinshasa", "Kinshasa" }, { "CD", "Lubumbashi", "Haut-Katanga" },
        { "GH", "Accra", "Greater Accra" }, { "GH", "Kumasi", "Ashanti" },
        { "TZ", "Dodoma", "Dodoma" }, { "TZ", "Dar es Salaam", "Dar es Salaam Region" },
        // Oceania
        { "AU", "Canberra", "Australian Capital Territory" }, { "AU", "Sydney", "New South Wales" },
        { "NZ", "Wellington", "Wellington Region" }, { "NZ", "Auckland", "Auckland" },
        { "PG", "Port Moresby", "National Capital" }, { "PG", "Lae", "Morobe Province" },
        { "FJ", "Suva", "Central" }, { "FJ", "Lautoka", "Western" },
    };

    // Compass-point names that several countries give their regions.
    const std::set<std::string> sharedNames { "Central", "Western" };

    const auto& atlas = getPlaceAtlas();
    std::set<std::string> countries;

    for (const auto& c : cases)
    {
        countries.insert (c.code);

        // The country's most important place of that name.
        const PlaceRecord* found = nullptr;
        for (const auto& place : atlas.places)
        {
            if (std::strcmp (place.countryCode, c.code) == 0 && std::strcmp (place.name, c.name) == 0)
            {
                found = &place;
                break;
            }
        }

        ASSERT_NE (found, nullptr) << c.name;
        EXPECT_STREQ (atlas.regionNameOf (*found), c.region) << c.name << ", " << c.code;

        const auto r = searchPlaceAtlas (juce::String::fromUTF8 (c.name) + ", " + c.code);
        EXPECT_EQ (r.displayName, juce::String::fromUTF8 (c.name) + ", " + juce::String::fromUTF8 (c.region) + ", "
                                      + juce::String::fromUTF8 (countryNameForCode (c.code)))
            << c.name;

        if (sharedNames.count (c.region) != 0)
            continue;

        for (const auto& place : atlas.places)
            if (std::strcmp (atlas.regionNameOf (place), c.region) == 0)
            {
                ASSERT_STREQ (place.countryCode, c.code) << place.name << " lies in " << c.region;
            }
    }

    EXPECT_GE (countries.size(), 30u);
}
