#include "fuzz/FuzzHarness.h"
#include "world/PlaceAtlas.h"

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
} // namespace

// The place atlas stream, as inflated data and as the packed stream.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    readWhole (parsePlaceAtlas (data, size));
    readWhole (loadPlaceAtlas (data, size));
    return 0;
}
