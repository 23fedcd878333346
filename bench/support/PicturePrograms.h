#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <cstring>

#include "toolkit/Fnv1a.h"

// What the picture programs share, which print hashes of pictures so that two
// builds' outputs compared tell whether a change left them alone to the byte:
// 64-bit FNV-1a over every row's bytes (the pixels, not the padding past a
// row's end) and over a list of areas as it stands, and their one option.
namespace picturehash
{
// (Eight bytes at a time: the largest pictures are megabytes a frame.)
inline std::uint64_t hashOf (const juce::Image& image)
{
    Fnv1a hash;
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < pixels.height; ++y)
    {
        const auto* line = pixels.getLinePointer (y);
        const int bytes = pixels.width * pixels.pixelStride;
        int x = 0;

        for (; x + 8 <= bytes; x += 8)
        {
            std::uint64_t word;
            std::memcpy (&word, line + x, sizeof (word));
            hash.add (word);
        }

        for (; x < bytes; ++x)
            hash.add (line[x]);
    }

    return hash.h;
}

inline std::uint64_t hashOf (const juce::RectangleList<int>& areas)
{
    Fnv1a hash;

    for (const auto& r : areas)
        hash.add (r);

    return hash.h;
}
// The text of "--only TEXT" (the cases whose names hold it), or none.
inline juce::String onlyArgument (int argc, char** argv)
{
    juce::String only;

    for (int i = 1; i + 1 < argc; i += 2)
        if (std::strcmp (argv[i], "--only") == 0)
            only = argv[i + 1];

    return only;
}
} // namespace picturehash
