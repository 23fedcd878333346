#include "fuzz/FuzzHarness.h"
#include "fuzz/FuzzScratch.h"
#include "views/SkyPresetStore.h"
#include "world/AstroState.h"

// A sky-preset file as the sky page loads it: whatever the file holds, it is a
// preset exactly when its moment is not 0, and the sky it gives writes as a
// text that reads back to the same record.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto file = fuzzScratchFolder ("sky_preset").getChildFile ("preset.mersky");
    file.replaceWithData (data, size);

    AstroState state;
    const bool isPreset = loadSkyPreset (file, state);
    fuzzCheck (isPreset == (state.skyTimeUtcMs != 0), "a preset is a file whose moment is not 0");

    const auto written = state.toJson();
    fuzzCheck (AstroState::fromJson (written).toJson() == written, "a preset's sky writes as a text that reads back the same");
    return 0;
}
