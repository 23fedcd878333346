#include "fuzz/FuzzHarness.h"
#include "world/AstroState.h"
#include "world/ForecastCache.h"
#include "world/Utf8Text.h"
#include "world/WeatherForecast.h"

#include <fuzzer/FuzzedDataProvider.h>

// The point forecast's answer, read and interpolated at a moment from 1970
// to 2200 that the input's last eight bytes give.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input (data, size);
    const auto nowMs = input.ConsumeIntegralInRange<juce::int64> (0, 7258118400000);
    const auto text = input.ConsumeRemainingBytes<char>();

    AstroState state;
    readForecastAt (readForecastTimeseries (utf8Text (text.data(), text.size())), nowMs, state);
    return 0;
}
