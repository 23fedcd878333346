#pragma once

#include <array>
#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

#include <juce_graphics/juce_graphics.h>

// Work on an image's own pixels that a Graphics on the image would do
// through the software renderer, done straight on the pixels: copies and
// clears, layers blended within a circle, a path filled or hatching laid
// into an image, a colour inked through a mask of coverage, a radial
// gradient blended. Where a function says it works as the renderer does,
// it lays the same pixels to the bit, by the renderer's own sums and
// rounding; it spares the renderer's state, its edge tables over the whole
// clip and its pixel-by-pixel loops. Nothing here keeps any state or draws
// to a window. The images are the software renderer's own: ARGB
// (premultiplied) and RGB in four and three bytes a pixel, and single-channel
// masks where a function says so (a window's RGB pixels in four bytes are
// another kind, which only the copies and clears take).

// One image's pixels into another of the same size and format.
void copyPixels (const juce::Image& from, juce::Image& to);

// Every pixel of an image made clear: the rows' bytes set to zero (what
// Image::clear does through a renderer, pixel by pixel).
void clearPixels (juce::Image& image);

// An image's pixels cleared but for those a fill of the rectangle under the
// transform, clipped to the rectangles given, covers whole (a pixel short of
// their edges all round, so that every pixel the fill covers in part or not
// at all is cleared). The rectangles lie one above another, each about the
// same middle column.
// Returns the stretch of each row kept (none where second <= first).
std::vector<std::pair<int, int>> clearPixelsOutside (juce::Image& image, const juce::RectangleList<int>& clip,
                                                     juce::Rectangle<float> fill, const juce::AffineTransform& transform);

// Each row of an image's run within the circle about a centre given in its
// pixels (measured from the pixels' centres and rounded outwards), as
// blend (y, row, left, right).
template <typename Blend>
void forRunsWithin (juce::Image::BitmapData& target, juce::Point<float> centre, float radius, Blend&& blend)
{
    const int top = juce::jmax (0, (int) std::floor (centre.y - radius));
    const int bottom = juce::jmin (target.height, (int) std::ceil (centre.y + radius) + 1);

    for (int y = top; y < bottom; ++y)
    {
        const float dy = juce::jmax (0.0f, std::abs ((float) y + 0.5f - centre.y) - 0.5f);

        if (dy > radius)
            continue;

        const float half = std::sqrt (radius * radius - dy * dy);
        const int left = juce::jmax (0, (int) std::floor (centre.x - half) - 1);
        const int right = juce::jmin (target.width, (int) std::ceil (centre.x + half) + 1);

        if (right > left)
            blend (y, reinterpret_cast<juce::uint32*> (target.getLinePointer (y)), left, right);
    }
}

// Layers' premultiplied pixels blended over another's of the same size, one
// after the other, each pixel as the renderer blends an image's pixel drawn
// at full opacity (the same sums and the same rounding), within the circle
// about a centre given in the layers' pixels only. Each row of the target
// takes all the layers (at most two, all ARGB) while it is at hand.
void blendPixelsWithin (std::initializer_list<const juce::Image*> layers, juce::Image& to, juce::Point<float> centre,
                        float radius);

// Rows of rectangles in whole units that together cover a circle and little
// more: a clip held to them spares the renderer the square's empty corners.
juce::RectangleList<int> circleCover (juce::Point<float> centre, float radius, int bands);

// A path filled with a solid colour into an image (ARGB, RGB or a mask)
// through a transform, as a Graphics on the image with that transform (and,
// where one is given, a clip to the edge table the path that clip was cut
// to made) fills it. The edge table covers only the path's own rows and
// columns, where the renderer's covers the whole clip.
void fillPathInto (juce::Image& image, const juce::Path& path, const juce::AffineTransform& transform, juce::Colour colour,
                   const juce::EdgeTable* clip = nullptr);

// The clip a Graphics on an image with a transform has once cut to a path.
juce::EdgeTable clipOfPath (const juce::Image& image, const juce::Path& path, const juce::AffineTransform& transform);

// Hatching of straight lines laid into an image through a transform (and a
// clip, where one is given) as fillPathInto fills, but only where the lines
// cross a ring about a centre (or the disc, for an inner radius of 0). The
// lines run at the angle, a spacing apart across it, from a reach before the
// centre to a reach past it (hatching over an area of that diagonal about
// the centre); each is cut to the ring's chords, with a pixel to spare for
// the clip to trim, which spares scanning long lines only to keep a thin
// band of each.
void hatchRingInto (juce::Image& image, const juce::AffineTransform& toPixels, const juce::EdgeTable* clip,
                    juce::Colour colour, juce::Point<float> centre, double reach, float inner, float outer,
                    float spacing, float angleDegrees, float thickness);

// The ink at each of the 256 coverages, as the renderer scales a solid
// colour for a pixel it covers in part (and takes it as it is for a pixel it
// covers whole); at an opacity below one, scaled again as an image drawn at
// that opacity is.
std::array<juce::PixelARGB, 256> inkAtCoverages (juce::Colour ink, float opacity = 1.0f);

// Every pixel of an image (ARGB or RGB) made the ground with the ink blended
// over it at the coverage a single-channel mask of the same size gives, in
// one pass: each coverage's pixel is worked out once.
void layThroughMask (juce::Image& image, const juce::Image& mask, juce::Colour ground, juce::Colour ink);

// A colour blended into an image (ARGB or RGB) through a single-channel mask
// whose pixel (0, 0) lies on the image's pixel at the origin given (the
// mask may reach past the image's edges): each pixel takes the colour at the
// mask's coverage, as the renderer blends a solid fill of that coverage. At
// an opacity below one, each pixel is blended as the renderer blends an
// image of that fill drawn at the opacity where the pixel begins a run of
// the clip (the rest of a run it blends a level fainter). Runs of empty mask
// are passed over eight at a time; over ARGB, eight pixels that are not all
// empty are blended together (an empty one takes a clear pixel, which leaves
// it as it is).
void inkThroughMask (juce::Image& image, const juce::Image& mask, juce::Point<int> origin, juce::Colour ink,
                     float opacity = 1.0f);

// A radial gradient blended over an ARGB image with no transform, laid out as
// the renderer lays it out (the same table of colours, the same distances and
// rounding), over the pixels nearer its centre than its radius only: past the
// radius it would blend its last colour, which a gradient that ends fully
// transparent leaves as it is. Every pixel it reaches must hold the colour
// given as lying beneath it, so that each of its colours is blended once, in
// the table. With clearOutside, every pixel it does not reach is made clear
// (an image used before, whose old pixels would show there). steps is a
// scratch of the caller's, kept between calls.
void blendRadialGradient (juce::Image& image, juce::ColourGradient gradient, juce::PixelARGB beneath,
                          std::vector<double>& steps, bool clearOutside = false);
