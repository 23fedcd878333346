#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>
#include <vector>

// Draws an image that lands on whole device pixels at full opacity as the
// software renderer draws it (Graphics::drawImageTransformed at low
// resampling quality: each pixel within the clip blended once, the same
// sums and the same rounding), but blending whole runs four pixels at a
// time, and over a clip of plain rectangles without the edge table the
// renderer builds for every image. Returns false, having drawn nothing,
// where it cannot do that (another renderer, an image that does not land on
// whole pixels, an opacity below one, a target that is not ARGB): the caller
// then draws through the renderer.
bool blitImage (juce::Graphics&, const juce::Image&, const juce::AffineTransform&);

// blitImage of the image clipped to each of a list of pieces (in its own
// pixels) in one go, each piece where the transform puts it within the
// image: the same pixels as a blit of each piece's own image placed there,
// without making an image and reading the renderer's state for each.
// Returns false, having drawn nothing, where blitImage would.
bool blitImagePieces (juce::Graphics&, const juce::Image&, const juce::AffineTransform&,
                      const std::vector<juce::Rectangle<int>>& pieces);

// The same, and through the renderer wherever blitImage cannot.
void drawImagePixels (juce::Graphics&, const juce::Image&, const juce::AffineTransform&);

// A premultiplied ARGB pixel blended over another, as PixelARGB::blend does.
juce::uint32 blendPixel (juce::uint32 source, juce::uint32 destination) noexcept;

// A run of premultiplied ARGB pixels blended over another, pixel by pixel as
// blendPixel does, four at a time where the processor has packed arithmetic
// and eight where it has AVX2.
void blendPixels (juce::uint32* out, const juce::uint32* in, int count) noexcept;

// One premultiplied colour blended over a run of ARGB pixels, as blendPixel
// does.
void blendRun (juce::uint32* out, int count, juce::uint32 colour) noexcept;

// Graphics::fillRect at the colour set, the same pixels, but the device
// pixels given are left as they are where it can (the software renderer
// through a clip of plain rectangles): the caller lays the fill's pixels
// there itself. Returns whether it left them; else they were filled as
// Graphics::fillRect fills them.
bool fillRectLeavingOut (juce::Graphics&, juce::Rectangle<float>, const juce::RectangleList<int>& devicePixels);

// Graphics::fillPath at the colour or gradient set, the same pixels, but
// with the software renderer's edge table held to the pixels the path
// reaches: the renderer builds it over every row of the clip, so that a
// thin ring or a short arc in a large repaint would cost a table row, a
// pass to tidy it and a pass to draw it for every row of the repaint. A
// solid colour over ARGB pixels, or RGB ones in four bytes (a window's
// shared picture), is laid by the renderer's sums pixel by pixel with the
// runs of one coverage four pixels at a time, where the renderer lays
// every pixel of a run apart.
void fillPathWithinItsBounds (juce::Graphics&, const juce::Path&);

// What fillPathWithinItsBounds made for a path filled frame after frame:
// the path and the transform it was made for, the path's bounds in device
// pixels, the pixels its edge table is made over, and the table.
struct KeptPathTable
{
    juce::Path path;
    juce::AffineTransform transform;
    juce::Rectangle<float> bounds;
    juce::Rectangle<int> reach;
    std::optional<juce::EdgeTable> table;
};

// fillPathWithinItsBounds, the same pixels, with the edge table kept: it is
// made again only when the path or the transform is not the one it was made
// for, or the clip's right edge cuts the path elsewhere, else the kept one is
// filled through the clip.
void fillPathWithinItsBounds (juce::Graphics&, const juce::Path&, KeptPathTable&);

// Within a saved state, Graphics::reduceClipRegion of an area, then
// Graphics::fillEllipse at a colour: the same pixels, without the state's
// save, the clip's copy and its restore (the clip a list of rectangles, as
// a window's repaint gives), for many small dots. The Graphics' own fill
// and clip are left as they were.
void fillEllipseWithin (juce::Graphics&, juce::Rectangle<float> ellipse, juce::Rectangle<int> area, juce::Colour);

// Graphics::reduceClipRegion of a path, the same clip, but with the clip
// first held to the pixels the path reaches (the renderer would otherwise
// make an edge table of the whole clip before cutting it to the path).
// Returns whether anything of the clip is left.
bool reduceClipWithinItsBounds (juce::Graphics&, const juce::Path&);

// Graphics::drawEllipse, the same pixels; a circle (the square's ring
// between two circles half the line's thickness either side of its
// outline) is filled as fillPathWithinItsBounds fills.
void drawCircleWithinItsBounds (juce::Graphics&, juce::Rectangle<float> square, float lineThickness);

// Whether blitImage, at full opacity and low resampling quality, lays every
// pixel of an image drawn at a density (its pixels at 1 / density of the
// Graphics' units, on whole device pixels) whole, by the same sums as
// blendPixels: the software renderer onto an ARGB picture, under a
// transform that is that density and a translation, through a clip of
// plain rectangles.
bool blitsWholePixels (juce::Graphics&, float density);

// A run of packed RGB pixels (three bytes each, as PixelRGB) made opaque
// ARGB ones, as a blit lays them.
void layOpaquePixels (juce::uint32* out, const juce::uint8* rgb, int count) noexcept;

// What drawGlyphWithin keeps for a glyph drawn frame after frame: the edge
// table the renderer builds from its outline for a turned glyph, and the
// glyph, font and device transform it was built for.
struct KeptGlyphTable
{
    juce::AffineTransform transform;
    int glyph = -1;
    float height = 0.0f;
    juce::Typeface::Ptr typeface;
    std::unique_ptr<juce::EdgeTable> table;
};

// PositionedGlyph::draw of a glyph of a font at its place (its left and its
// baseline), the same pixels: where the software renderer fills a glyph from
// its outline (under a transform that turns), the glyph's edge table is kept
// and made again only when the glyph, the font or the device transform is not
// the one it was made for; else the renderer draws it as ever.
void drawGlyphWithin (juce::Graphics&, const juce::Font&, int glyphNumber, juce::Point<float> at, KeptGlyphTable&);
