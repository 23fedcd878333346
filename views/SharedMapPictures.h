#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

// The world map strip's pictures that depend only on what they are drawn
// from, the strip's size, its pixel density and the shift of the device's
// grid under it: the coast's outline mask, a rain frame stretched over the
// strip. Every strip in the
// process with the same key shares one (several instruments, an editor
// opened again); the latest few are kept, with the image each was drawn from
// (so that no other image takes its pixels' place while the key names them).
// Torn down with the framework. Message thread only; locked all the same.
class SharedMapPictures : public juce::DeletedAtShutdown
{
public:
    using Key = std::array<std::int64_t, 8>;

    // The kinds of picture, each key's first entry.
    enum Kind : std::int64_t { coastMaskPicture = 1, rainFramePicture = 2 };

    ~SharedMapPictures() override;

    static std::int64_t bitsOf (float v)
    {
        std::int32_t bits = 0;
        std::memcpy (&bits, &v, sizeof (bits));
        return bits;
    }

    static std::int64_t bitsOf (double v)
    {
        std::int64_t bits = 0;
        std::memcpy (&bits, &v, sizeof (bits));
        return bits;
    }

    // The picture for the key, drawn by make when none is kept; at most
    // the given number with the same first entry (what kind of picture it
    // is) are kept.
    juce::Image get (const Key& key, const juce::Image& source, std::size_t most, const std::function<juce::Image()>& make);

    JUCE_DECLARE_SINGLETON (SharedMapPictures, false)

private:
    struct Picture
    {
        Key key;
        juce::Image source, image;
    };

    std::mutex lock;
    std::vector<Picture> pictures;
};
