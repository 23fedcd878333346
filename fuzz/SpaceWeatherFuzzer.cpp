#include "fuzz/FuzzHarness.h"
#include "world/AstroState.h"
#include "world/SpaceWeatherFeeds.h"
#include "world/Utf8Text.h"

// The space-weather service's six documents, each reader given the answer's
// text as the fetches make it from the answer's bytes.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto text = utf8Text (data, size);
    AstroState state;

    for (auto* read : { readSolarWindPlasma, readSolarWindField, readKpIndex,
                        readXrayFlux, readCycleIndices, readDailyFlux })
        read (text, state);

    return 0;
}
