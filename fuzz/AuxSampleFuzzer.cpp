#include "core/AuxTextureReader.h"
#include "fuzz/FuzzHarness.h"
#include "fuzz/FuzzScratch.h"

#include <cmath>
#include <iterator>

namespace
{
// The loader reads a file and picks its reader by the file's extension: the
// input's first byte picks it, the rest is the file.
const char* const extensions[] { ".wav", ".aiff", ".flac", ".ogg" };
} // namespace

// The aux sample a user picks (or a restored project names): whatever the
// file holds, the texture is one or two channels of at least 256 frames, at
// most 60 s, finite and normalised.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;

    const auto file = fuzzScratchFolder ("aux_sample").getChildFile (juce::String ("aux") + extensions[data[0] % std::size (extensions)]);
    file.replaceWithData (data + 1, size - 1);
    const auto texture = AuxTextureReader::read (file);

    if (texture == nullptr)
        return 0;

    const auto& samples = texture->samples;
    fuzzCheck (samples.getNumChannels() >= 1 && samples.getNumChannels() <= 2, "one or two channels");
    fuzzCheck (samples.getNumSamples() >= 256
                   && samples.getNumSamples() <= (int) (AuxTextureReader::longestSeconds * texture->sampleRate) + 1,
               "from 256 frames to 60 s");

    for (int ch = 0; ch < samples.getNumChannels(); ++ch)
        for (int i = 0; i < samples.getNumSamples(); ++i)
            fuzzCheck (std::isfinite (samples.getSample (ch, i)) && std::abs (samples.getSample (ch, i)) <= 0.7001f,
                       "every frame finite and within the normalised peak");

    return 0;
}
