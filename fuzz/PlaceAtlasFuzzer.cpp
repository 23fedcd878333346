#include "fuzz/FuzzHarness.h"
#include "world/PlaceAtlas.h"
#include "world/PlaceSearch.h"
#include "world/Utf8Text.h"

#include <algorithm>
#include <cstring>

namespace
{
volatile std::size_t letterCount = 0;

// Reads every text of the atlas through its records, so that a pointer
// outside the store is caught where it is followed.
void readWhole (const PlaceAtlas& atlas)
{
    fuzzCheck (atlas.places.empty() || (! atlas.countryCodes.empty() && ! atlas.regionNames.empty()),
               "places come with countries and regions");
    fuzzCheck (atlas.countryCodes.size() == atlas.countryNames.size(), "every country has a code and a name");

    std::size_t letters = 0;

    for (const auto& place : atlas.places)
    {
        letters += std::strlen (place.name) + std::strlen (atlas.regionNameOf (place))
                 + std::strlen (countryNameForCode (atlas, place.countryCode));

        if (place.alternateName != nullptr)
            letters += std::strlen (place.alternateName);
    }

    letterCount = letters;
}

// The search through the atlas's index finds what the walk over every place
// finds, for queries made from the atlas's own texts.
void searchBothWays (const PlaceAtlas& atlas)
{
    if (atlas.places.empty() || atlas.places.size() > 2000)
        return;

    fuzzCheck (atlas.searchIndex() != nullptr, "an atlas with places has a search index");

    for (std::size_t i = 0; i < std::min<std::size_t> (atlas.places.size(), 3); ++i)
    {
        const auto& place = atlas.places[i];
        const char* region = atlas.regionNameOf (place);

        // The queries are made as a user types them: from whole text.
        if (! isValidUtf8 (place.name, std::strlen (place.name)) || ! isValidUtf8 (region, std::strlen (region)))
            continue;

        const auto name = juce::String::fromUTF8 (place.name);
        const juce::String queries[] {
            name, name.substring (0, 3), name.substring (1, 6), name + ", " + juce::String::fromUTF8 (atlas.regionNameOf (place)),
            juce::String::fromUTF8 (atlas.regionNameOf (place)), name.toUpperCase() + ", " + place.countryCode,
        };

        for (const auto& q : queries)
        {
            const auto indexed = searchPlaceAtlas (atlas, q);
            const auto walked = searchPlaceAtlasByScan (atlas, q);
            fuzzCheck (indexed.found == walked.found && indexed.displayName == walked.displayName
                           && indexed.latitude == walked.latitude && indexed.longitude == walked.longitude,
                       "the indexed search answers as the walk over every place");
        }
    }
}
} // namespace

// The place atlas stream, as inflated data and as the packed stream.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto parsed = parsePlaceAtlas (data, size);
    readWhole (parsed);
    searchBothWays (parsed);
    readWhole (loadPlaceAtlas (data, size));
    return 0;
}
