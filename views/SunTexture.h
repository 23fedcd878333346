#pragma once

#include <array>
#include <utility>
#include <vector>

#include <juce_graphics/juce_graphics.h>

// The procedural sun the wheel's disc shows when it has no photograph (and
// always in its pixelated looks): two layers of value noise, the second
// displaced by the first, drifting with the animation's clock, shaded
// towards the rim, coloured along a ramp from dark red through orange to
// pale yellow, and faded at the disc's edge. 96 x 96 and smooth in view
// modes 0 and 2; 40 x 40 in modes 1 and 3, its shades and edge dithered to
// four levels with an ordered 4 x 4 matrix, and in mode 3 brightened by the
// sky waveform round the rim. Only the image and where its pixels lie on the
// disc are kept; it touches nothing of the wheel.
class SunTexture
{
public:
    using Waveform = std::array<float, 512>;

    // Makes the texture for a view mode at the animation's clock and level
    // and an activity (0 calm, about 1 stormy).
    void render (int viewMode, float clock, float level, const Waveform& waveform, float activity);

    // Drops the image, so that the next render makes one afresh.
    void drop() { image = {}; }

    const juce::Image& getImage() const noexcept { return image; }

    // Three octaves of value noise (weights 0.5, 0.25, 0.125) over a
    // lattice of hashed values; about 0..0.875.
    static float fractalNoise (float a, float b);
    static float valueNoise (float a, float b);
    // The value of a lattice point, 0..1.
    static float latticeHash (int x, int y);

    // The sun's grain along a row of its n x n texture at a clock and a
    // grain (its two layers of noise, the second displaced by the first),
    // n values (at most 96): eight at a time where the processor allows, the
    // same values to the bit as one at a time.
    static void grainRow (float* out, int n, int row, float clock, float grain);

    // The colour ramp from dark red through orange to pale yellow, for u in
    // 0..1.
    static juce::Colour colourAt (float u);

    // A row of the texture's pixels (premultiplied ARGB): each shade's colour
    // at its edge's fade (0..1), each of its alpha and components rounded to
    // a whole number; eight at a time where the processor allows, the same
    // pixels to the bit as one at a time.
    static void colourRow (const float* shades, const float* fades, juce::uint32* out, int n);

    // The ramp: at each stop's place, its components.
    struct Stop { float at, r, g, b; };
    static std::array<Stop, 5> stops();

private:
    juce::Image image;
    std::vector<std::pair<float, float>> texelPlaces; // each pixel's squared radius and edge, of its size
};
