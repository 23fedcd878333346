#include "views/SunDisc.h"

#include <algorithm>
#include <cstring>

#include "toolkit/ImagePixels.h"
#include "toolkit/StretchedPixels.h"
#include "toolkit/Theme.h"
#include "views/SkyChart.h"
#include "views/SpareWheelImages.h"

namespace
{
// How far past its resting radius the disc's picture shows: its breathing
// and its antialiased edge, with half a pixel to spare.
constexpr float shownDiscReach = 0.6f + 1.0f + 0.5f;

void strokeCircle (juce::Graphics& g, juce::Point<float> c, float r, float width)
{
    drawCircleWithinItsBounds (g, WheelGeometry::circleBounds (c, r), width);
}
} // namespace

bool SunDisc::takeLayersKey (const WheelLayerKey& key)
{
    if (key == sunLayersKey)
        return false;

    // The disc's content (the photograph or the procedural sun over the
    // disc's square) is made again for a new size, density or shift of the
    // grid only: a new look or a new wind keeps it.
    const bool sameSquare = key.componentWidth == sunLayersKey.componentWidth
                         && key.componentHeight == sunLayersKey.componentHeight && key.scale == sunLayersKey.scale
                         && key.shift == sunLayersKey.shift;
    sunLayersKey = key;

    if (! sameSquare)
        discContentDirty = true;

    return true;
}

void SunDisc::prepareRing (const juce::Path& ring, float level, float strokeAccuracy, int chartGeneration)
{
    const float ringWidth = 1.4f + 0.8f * level;

    if (ringWidth != ringStrokeWidth || strokeAccuracy != ringStrokeScale || chartGeneration != ringStrokeGeneration)
    {
        ringStrokeWidth = ringWidth;
        ringStrokeScale = strokeAccuracy;
        ringStrokeGeneration = chartGeneration;
        ringStroke.clear();
        // As Graphics::strokePath makes it, for the pixel density.
        juce::PathStrokeType (ringWidth).createStrokedPath (ringStroke, ring, {}, strokeAccuracy);
    }
}

void SunDisc::draw (juce::Graphics& g, const WheelGeometry& geo, float r, int viewMode, const SpaceWeatherDrives& dr,
                    float clock, float ringReach)
{
    const auto& p = getPalette();
    const auto c = geo.centre();
    const auto square = WheelGeometry::circleBounds (c, r);
    const auto clip = g.getClipBounds().toFloat();
    const float shownReach = reach (geo.diameter(), ringReach, dr);

    if (! clip.intersects (WheelGeometry::circleBounds (c, shownReach))
        || ! g.clipRegionIntersects (WheelGeometry::circleBounds (c, shownReach).getSmallestIntegerContainer()))
        return;

    // The disc's picture (its fill, the photograph or the procedural sun, the
    // glaze, and in view modes 0 and 1 the level's shade, the hatching and the
    // aspect lines) is one layer, clipped to the breathing disc.
    if (clip.intersects (square))
    {
        juce::Path disc;
        disc.addEllipse (square);

        juce::Graphics::ScopedSaveState saved (g);
        reduceClipWithinItsBounds (g, disc);
        discPicture.draw (g);
    }

    if (viewMode != 2)
    {
        g.setColour (p[6].withAlpha (viewMode == 3 ? (juce::uint8) 178 : (juce::uint8) 255));
        fillPathWithinItsBounds (g, ringStroke, ringTable);
    }

    g.setColour (p[3]);
    drawCircleWithinItsBounds (g, square, 1.0f);
    g.setColour (p[5]);
    strokeCircle (g, c, r + 2.5f, 0.5f);

    // Flare ring.
    const float x = dr.flare;

    if (x > 0.4f)
    {
        g.setColour (p[6].withAlpha (0.15f + 0.35f * x * (0.7f + 0.3f * std::sin (6.0f * clock))));
        strokeCircle (g, c, r + 5.0f, 1.5f + 2.5f * x);
    }
}

// The disc's picture is opaque and covers the breathing disc, down to its
// smallest radius, less a pixel and a half for its antialiased edge: nothing
// drawn before it shows there, and the pieces leave it out.
float SunDisc::holeRadius (float d, float scale) const
{
    if (discPicture.image.isNull() || ! getPalette()[7].isOpaque())
        return 0.0f;

    const float radius = WheelGeometry::sunDiscRadius * d - 0.6f - 1.5f;
    return radius > 8.0f ? radius * scale : 0.0f;
}

float SunDisc::reach (float d, float ringReach, const SpaceWeatherDrives& dr)
{
    // The breathing disc (its outline circle at most 3.1 px outside its
    // resting radius) and the waveform ring over it at its widest stroke;
    // the flare ring round it.
    const float disc = WheelGeometry::sunDiscRadius * d + 0.6f;
    float most = juce::jmax (disc + 2.5f + 0.25f, ringReach * d + 0.5f * (1.4f + 0.8f));

    if (dr.flare > 0.4f)
        most = juce::jmax (most, disc + 5.0f + 0.5f * (1.5f + 2.5f * dr.flare));

    return most;
}

void SunDisc::makePicture (const DeviceLayer::Place& place, const WheelGeometry& geo, float level, int viewMode,
                           int chartGeneration, const juce::Path& ring, const DeviceLayer& hatchLayer, const AstroState& sky)
{
    const float scale = place.scale;
    const float v = 1.0f - 0.85f * level;
    const bool shaded = viewMode == 0 || viewMode == 1;
    const auto& p = getPalette();

    DiscPictureKey coverKey;
    coverKey.background = chartGeneration;
    coverKey.viewMode = viewMode;
    coverKey.shade = shaded ? p[0].withAlpha (0.6f * v).getAlpha() : 0;
    coverKey.hatch = shaded ? juce::Colours::black.withAlpha (0.25f * v).getAlpha() : 0;
    coverKey.scale = scale;

    auto pictureKey = coverKey;
    pictureKey.content = discContentGeneration;

    if (pictureKey == discPictureKey)
        return;

    discPictureKey = pictureKey;
    auto previousPicture = std::move (discPicture.image);
    discPicture = {};

    const float r = WheelGeometry::sunDiscRadius * geo.diameter();

    if (r + 0.6f <= 12.0f || glazeLayer.image.isNull())
        return;

    const auto c = geo.centre();
    const auto cover = WheelGeometry::circleBounds (c, r + 1.0f);

    if (! (coverKey == discCoverKey))
    {
        discCoverKey = coverKey;
        // Over a clear layer the glaze's blend is its own pixels: where the
        // glaze has the cover's size they are copied over all of it, so
        // the old cover's pixels need no clearing first.
        discCover = place.make (r + 1.0f, std::move (discCover.image), juce::Image::ARGB, false);
        const bool copied = glazeLayer.image.getBounds() == discCover.image.getBounds();

        if (copied)
            copyPixels (glazeLayer.image, discCover.image);
        else
            clearPixels (discCover.image);

        juce::Graphics g (discCover.image);
        discCover.prepare (g);
        g.reduceClipRegion (circleCover (c, r + shownDiscReach, 16));

        if (! copied)
            glazeLayer.draw (g);

        if (shaded)
        {
            // The disc less the waveform ring's inside; the breathing disc's
            // clip gives it its edge.
            juce::Path shade;
            shade.addEllipse (cover);
            shade.addPath (ring);
            shade.setUsingNonZeroWinding (false);

            // (The clip does not reach into the shade.)
            if (discCover.image.getFormat() == juce::Image::ARGB)
            {
                fillPathInto (discCover.image, shade, discCover.transform(), p[0].withAlpha (0.6f * v));
            }
            else
            {
                g.setColour (p[0].withAlpha (0.6f * v));
                g.fillPath (shade);
            }

            if (hatchLayer.image.getBounds() == discCover.image.getBounds())
                inkThroughMask (discCover.image, hatchLayer.image, {}, p[3], 0.25f * v);

            SkyChart::drawAspectLines (g, sky, geo, 0.25f, 0.4f, 0.6f, 1.2f);
        }
    }

    // An opaque fill takes the place of whatever the pixels it covers whole
    // held: an image used again is cleared only round them.
    const bool opaqueFill = p[7].isOpaque();
    const auto bands = circleCover (c, r + shownDiscReach, 16);
    discPicture = place.make (r + 1.0f, std::move (previousPicture), juce::Image::ARGB, ! opaqueFill);

    std::vector<std::pair<int, int>> whole;

    if (opaqueFill)
        whole = clearPixelsOutside (discPicture.image, bands, cover, discPicture.transform());

    juce::Graphics g (discPicture.image);
    discPicture.prepare (g);
    g.reduceClipRegion (bands);
    g.setColour (p[7]);

    // The pixels the opaque fill covers whole take its colour as plain
    // rows, the renderer fills the rest (its edges).
    if (opaqueFill)
    {
        juce::RectangleList<int> wholePixels;

        for (int y = 0; y < (int) whole.size();)
        {
            const auto span = whole[(size_t) y];
            int below = y + 1;

            while (below < (int) whole.size() && whole[(size_t) below] == span)
                ++below;

            if (span.second > span.first)
                wholePixels.addWithoutMerging ({ span.first, y, span.second - span.first, below - y });

            y = below;
        }

        if (fillRectLeavingOut (g, cover, wholePixels))
        {
            juce::Image::BitmapData pixels (discPicture.image, juce::Image::BitmapData::readWrite);
            const auto colour = p[7].getPixelARGB().getNativeARGB();

            for (int y = 0; y < (int) whole.size(); ++y)
                if (whole[(size_t) y].second > whole[(size_t) y].first)
                    std::fill (reinterpret_cast<juce::uint32*> (pixels.getLinePointer (y)) + whole[(size_t) y].first,
                               reinterpret_cast<juce::uint32*> (pixels.getLinePointer (y)) + whole[(size_t) y].second, colour);
        }
    }
    else
    {
        g.fillRect (cover);
    }

    // The content and the cover have the picture's size and place (they are
    // made for the same radius): they are blended over it here, over the
    // circle the clip covers. What lies outside it is never shown.
    const auto layerCentre = c.transformedBy (discPicture.transform());
    const float reach = (r + shownDiscReach) * scale + 1.0f;

    const auto blendable = [this] (const DeviceLayer& layer)
    {
        return layer.image.getBounds() == discPicture.image.getBounds() && layer.origin == discPicture.origin
            && layer.image.getFormat() == juce::Image::ARGB && discPicture.image.getFormat() == juce::Image::ARGB;
    };

    if (pixelated.valid)
    {
        if (pixelated.place.origin == discPicture.origin && pixelated.place.scale == discPicture.scale
            && pixelated.place.shift == discPicture.shift && pixelated.size == discPicture.image.getWidth()
            && pixelated.size == discPicture.image.getHeight() && blendable (discCover))
        {
            // As the content's layer and the cover are blended below, the
            // content's row taken from the texture (clear outside its
            // square, which leaves the picture as it is).
            juce::Image::BitmapData target (discPicture.image, juce::Image::BitmapData::readWrite);
            const juce::Image::BitmapData over (discCover.image, juce::Image::BitmapData::readOnly);
            const auto area = pixelated.area;

            forRunsWithin (target, layerCentre, reach, [&] (int y, juce::uint32* out, int left, int right)
            {
                const int from = juce::jmax (left, area.getX()), to = juce::jmin (right, area.getRight());

                if (y >= area.getY() && y < area.getBottom() && to > from)
                    blendPixels (out + from, pixelatedRowOf (y) + (from - area.getX()), to - from);

                blendPixels (out + left, reinterpret_cast<const juce::uint32*> (over.getLinePointer (y)) + left, right - left);
            });

            return;
        }

        layPixelatedContent (discContent);
    }

    if (blendable (discContent) && blendable (discCover))
    {
        blendPixelsWithin ({ &discContent.image, &discCover.image }, discPicture.image, layerCentre, reach);
        return;
    }

    for (const auto* layer : { &discContent, &discCover })
    {
        if (blendable (*layer))
            blendPixelsWithin ({ &layer->image }, discPicture.image, layerCentre, reach);
        else
            layer->draw (g);
    }
}

void SunDisc::makeLayers (const DeviceLayer::Place& place, const WheelGeometry& geo, float wind)
{
    const float scale = place.scale;
    ++coronaGeneration;

    auto previousCorona = std::move (coronaLayer.image);
    auto previousGlaze = std::move (glazeLayer.image);
    coronaLayer = {};
    glazeLayer = {};

    const float d = geo.diameter();
    const float r = WheelGeometry::sunDiscRadius * d;

    if (r + 0.6f <= 12.0f)
        return;

    const auto& p = getPalette();
    const auto c = geo.centre();
    const float corona = (1.28f + 0.35f * wind) * r;
    coronaRadius = corona;

    // The gradients are laid out in the layers' own pixels: a radial
    // gradient under a scale is worked out pixel by pixel through the
    // inverse transform, several times the cost of the plain one.
    // A layer used again (or a kept one) keeps its old pixels: only those
    // the new drawing leaves alone are cleared (for the corona, the corners
    // outside its gradient; for the glaze, the edge its flat cover does not
    // fill whole).
    coronaLayer = place.make (corona, std::move (previousCorona), juce::Image::ARGB, false);
    {
        const auto toLayer = coronaLayer.transform();
        const auto lc = c.transformedBy (toLayer);
        blendRadialGradient (coronaLayer.image,
                             juce::ColourGradient (p[7].withAlpha (0.3f + 0.3f * wind), lc,
                                                   p[7].withAlpha (0.0f), { lc.x + corona * scale, lc.y }, true),
                             juce::PixelARGB (0, 0, 0, 0), gradientSteps, ! coronaLayer.clear);
    }

    // A little larger than the disc, so that the clip of the breathing disc
    // always finds it covered.
    glazeLayer = place.make (r + 1.0f, std::move (previousGlaze), juce::Image::ARGB, false);
    {
        const auto toLayer = glazeLayer.transform();
        const auto lc = c.transformedBy (toLayer);
        const auto cover = WheelGeometry::circleBounds (c, r + 1.0f).transformedBy (toLayer);

        const auto flat = p[7].withAlpha ((juce::uint8) 36);

        // The layer is clear: the pixels the cover holds whole take its
        // colour as it is, and the renderer fills only its antialiased edge
        // (the clip's edges lie on whole pixels, so they leave its pixels
        // as they would be).
        const auto inner = juce::Rectangle<int>::leftTopRightBottom ((int) std::ceil (cover.getX()), (int) std::ceil (cover.getY()),
                                                                     (int) std::floor (cover.getRight()), (int) std::floor (cover.getBottom()))
                               .getIntersection (glazeLayer.image.getBounds());
        {
            juce::RectangleList<int> edge (glazeLayer.image.getBounds());
            edge.subtract (inner);

            if (! glazeLayer.clear)
            {
                juce::Image::BitmapData pixels (glazeLayer.image, juce::Image::BitmapData::writeOnly);

                for (const auto& area : edge)
                    for (int y = area.getY(); y < area.getBottom(); ++y)
                        std::memset (pixels.getPixelPointer (area.getX(), y), 0, (size_t) area.getWidth() * sizeof (juce::PixelARGB));
            }

            juce::Graphics g (glazeLayer.image);

            if (g.reduceClipRegion (edge))
            {
                g.setColour (flat);
                g.fillRect (cover);
            }
        }

        if (! inner.isEmpty())
        {
            juce::Image::BitmapData pixels (glazeLayer.image, juce::Image::BitmapData::readWrite);
            const auto colour = flat.getPixelARGB();

            for (int y = inner.getY(); y < inner.getBottom(); ++y)
            {
                auto* line = reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (y));
                std::fill (line + inner.getX(), line + inner.getRight(), colour);
            }
        }

        // The cover reaches well past the gradient's radius: all the
        // gradient's pixels hold the flat colour.
        const auto glaze = flat.getPixelARGB();

        blendRadialGradient (glazeLayer.image,
                             juce::ColourGradient (p[3].withAlpha ((juce::uint8) 115), lc,
                                                   p[3].withAlpha (0.0f), { lc.x + 0.72f * r * scale, lc.y }, true),
                             glaze, gradientSteps);
    }
}

// The photograph or the procedural sun stretched over the disc's square, made
// again whenever either changes (the procedural sun every second tick).
void SunDisc::makeContent (const DeviceLayer::Place& place, const WheelGeometry& geo, int viewMode,
                           const juce::Image& sunImage, const juce::Image& sunTexture)
{
    const float scale = place.scale;
    discContentDirty = false;
    auto previousContent = std::move (discContent.image);
    discContent = {};
    const auto previousStretch = lastStretchKey;
    lastStretchKey = {};
    pixelated.valid = false;
    pixelatedRowSource = -1;
    ++discContentGeneration;

    const float r = WheelGeometry::sunDiscRadius * geo.diameter();

    if (r + 0.6f <= 12.0f)
        return;

    const bool photoMode = viewMode == 0 || viewMode == 2;
    const auto& source = photoMode && sunImage.isValid() ? sunImage : sunTexture;

    if (! source.isValid())
        return;

    if (! photoMode)
    {
        // The pixelated looks: every screen pixel takes the texture pixel
        // it falls in. The disc's picture takes them row by row from a copy
        // of the texture: no layer of their own.
        if (auto* spare = SpareWheelImages::getInstanceWithoutCreating())
            spare->give (std::move (previousContent));

        auto& content = pixelated;
        content.place = place.of (r + 1.0f);
        content.size = 2 * DeviceLayer::Place::halfWidth (r + 1.0f, scale);

        // The disc's square in the layer's pixels.
        const auto c = geo.centre() * scale + content.place.shift;
        const juce::Rectangle<float> square (c.x - r * scale - (float) content.place.origin.x,
                                             c.y - r * scale - (float) content.place.origin.y,
                                             2.0f * r * scale, 2.0f * r * scale);
        const auto area = square.getSmallestIntegerContainer().getIntersection ({ content.size, content.size });
        content.area = area;

        const juce::Image::BitmapData from (source, juce::Image::BitmapData::readOnly);
        jassert (from.pixelFormat == juce::Image::ARGB);
        content.textureWidth = from.width;
        content.texels.resize ((size_t) (from.width * from.height));

        for (int y = 0; y < from.height; ++y)
            std::memcpy (content.texels.data() + (size_t) (y * from.width), from.getLinePointer (y),
                         (size_t) from.width * sizeof (juce::uint32));

        // The texture column of each screen column and row, worked out once.
        columnSources.resize ((size_t) juce::jmax (0, area.getWidth()));

        for (int x = area.getX(); x < area.getRight(); ++x)
            columnSources[(size_t) (x - area.getX())]
                = juce::jlimit (0, from.width - 1,
                                (int) std::floor (((float) x + 0.5f - square.getX()) / square.getWidth() * (float) from.width));

        content.rowSources.resize ((size_t) juce::jmax (0, area.getHeight()));

        for (int y = area.getY(); y < area.getBottom(); ++y)
            content.rowSources[(size_t) (y - area.getY())]
                = juce::jlimit (0, from.height - 1,
                                (int) std::floor (((float) y + 0.5f - square.getY()) / square.getHeight() * (float) from.height));

        content.valid = true;
        return;
    }

    // The stretch lays the same pixels whenever the layer's place, the
    // disc and the source's size are the same: a layer used again for one
    // like the last keeps its other pixels clear, and the stretch clears
    // only those it lays.
    const auto at = place.of (r + 1.0f);
    const int size = 2 * DeviceLayer::Place::halfWidth (r + 1.0f, scale);
    const std::array<float, 8> stretchKey { (float) at.origin.x, (float) at.origin.y, (float) size, at.scale,
                                            at.shift.x, at.shift.y, r,
                                            (float) (source.getWidth() * 65536 + source.getHeight()) };
    const bool sameStretch = stretchKey == previousStretch && previousContent.isValid() && previousContent.getWidth() == size
                          && previousContent.getHeight() == size && previousContent.getFormat() == juce::Image::ARGB
                          && previousContent.getReferenceCount() == 1;
    discContent = place.make (r + 1.0f, std::move (previousContent), juce::Image::ARGB, ! sameStretch);

    // The disc's square in the layer's pixels.
    const auto c = geo.centre() * scale + discContent.shift;
    const juce::Rectangle<float> square (c.x - r * scale - (float) discContent.origin.x,
                                         c.y - r * scale - (float) discContent.origin.y,
                                         2.0f * r * scale, 2.0f * r * scale);

    const auto toSquare = juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit)
                              .getTransformToFit (source.getBounds().toFloat(), square);

    // Only the disc of the picture ever shows: the resample is worked
    // out there alone, as the renderer would work it out.
    if (stretchWithin (source, discContent.image, toSquare, c - discContent.origin.toFloat(),
                       (r + shownDiscReach) * scale + 2.0f, sameStretch))
    {
        lastStretchKey = stretchKey;
        return;
    }

    if (sameStretch)
        clearPixels (discContent.image);

    juce::Graphics g (discContent.image);
    g.drawImage (source, square, juce::RectanglePlacement::stretchToFit);
}

// The pixelated content's row y (within its area), from the area's left.
const juce::uint32* SunDisc::pixelatedRowOf (int y)
{
    const auto& content = pixelated;
    const int sy = content.rowSources[(size_t) (y - content.area.getY())];

    if (sy != pixelatedRowSource)
    {
        pixelatedRowSource = sy;
        pixelatedRow.resize (columnSources.size());
        const auto* row = content.texels.data() + (size_t) (sy * content.textureWidth);
        auto* out = pixelatedRow.data();

        for (const int sx : columnSources)
            *out++ = row[sx];
    }

    return pixelatedRow.data();
}

// The pixelated content laid into a clear layer of its own place and size,
// for a picture that cannot take it row by row.
void SunDisc::layPixelatedContent (DeviceLayer& layer)
{
    lastStretchKey = {};
    layer = pixelated.place;
    layer.image = SpareWheelImages::getInstance()->take (juce::Image::ARGB, pixelated.size, pixelated.size, true, &layer.clear);
    juce::Image::BitmapData to (layer.image, juce::Image::BitmapData::writeOnly);
    const auto& area = pixelated.area;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        std::memcpy (to.getPixelPointer (area.getX(), y), pixelatedRowOf (y), columnSources.size() * sizeof (juce::uint32));
}
