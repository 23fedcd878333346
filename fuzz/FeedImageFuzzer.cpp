#include "fuzz/FuzzHarness.h"
#include "world/FeedImage.h"

// The feeds' PNG and JPEG answers (the sun photo, the rain tiles).
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto image = decodeFeedImage (juce::MemoryBlock (data, size));

    if (image.isValid())
        fuzzCheck (image.getWidth() >= 1 && image.getWidth() <= 4096 && image.getHeight() >= 1 && image.getHeight() <= 4096,
                   "a decoded image is at most 4096 pixels on a side");

    return 0;
}
