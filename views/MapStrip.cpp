#include "views/MapStrip.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "core/CorvaneProcessor.h"
#include "toolkit/DeviceImage.h"
#include "toolkit/DirtyArea.h"
#include "toolkit/FontCompat.h"
#include "toolkit/ImagePixels.h"
#include "toolkit/OnScreen.h"
#include "toolkit/PaintHelper.h"
#include "toolkit/Theme.h"
#include "views/Coastline.h"
#include "views/SharedMapPictures.h"
#include "world/PlaceSearch.h"
#include "world/SkyDerivations.h"
#include "world/WebMercator.h"

namespace
{

constexpr double pi = juce::MathConstants<double>::pi;
constexpr double degrees = pi / 180.0;
constexpr double earthRadiusKm = 6371.0;

const char* const middleDot = "\xc2\xb7";

// The Mercator ordinates of the strip's edges, ln tan 84 and ln tan 6 degrees.
const double topOrdinate = mercatorY (MapStrip::edgeLatitudeDeg);
const double bottomOrdinate = mercatorY (-MapStrip::edgeLatitudeDeg);

float fraction (double v) noexcept
{
    return (float) (v - std::floor (v));
}

// Two colours as one key of a cached layer.
std::int64_t colourKey (juce::Colour a, juce::Colour b)
{
    return (std::int64_t) (((std::uint64_t) a.getARGB() << 32) | (std::uint64_t) b.getARGB());
}

juce::Rectangle<float> circleBounds (juce::Point<float> c, float r)
{
    return { c.x - r, c.y - r, 2.0f * r, 2.0f * r };
}

// A text box of the strip: filled with the ground, the text centred in it and
// shortened with an ellipsis when the box is held inside the strip.
void drawLabel (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> box, juce::Colour ink)
{
    g.setColour (getPalette()[0]);
    g.fillRect (box);
    g.setColour (ink);
    g.drawText (text, box, juce::Justification::centred, true);
}

} // namespace

MapStrip::MapStrip (CorvaneProcessor& owner)
    : processor (owner), frameArea (std::make_unique<DirtyArea> (8))
{
    // The ground layer covers the whole strip.
    setOpaque (true);
    coastPath.setUsingNonZeroWinding (true);
    startTimer (timerIntervalMs);
}

MapStrip::~MapStrip()
{
    stopTimer();
}

//==============================================================================
// Projection.

float MapStrip::lonToX (double longitudeDeg, float width) noexcept
{
    return (float) ((double) width * (longitudeDeg + 180.0) / 360.0);
}

float MapStrip::latToY (double latitudeDeg, float height) noexcept
{
    return mercToY (mercatorY (latitudeDeg), height);
}

float MapStrip::mercToY (double ordinate, float height) noexcept
{
    return (float) ((topOrdinate - ordinate) / (topOrdinate - bottomOrdinate) * (double) height);
}

MapStrip::Place MapStrip::placeAt (juce::Point<float> point, float width, float height) noexcept
{
    const double ordinate = topOrdinate - (double) point.y / (double) height * (topOrdinate - bottomOrdinate);
    return { std::atan (std::sinh (ordinate)) / degrees, (double) point.x / (double) width * 360.0 - 180.0 };
}

float MapStrip::lonToX (double longitudeDeg) const noexcept   { return lonToX (longitudeDeg, (float) getWidth()); }
float MapStrip::latToY (double latitudeDeg) const noexcept    { return latToY (latitudeDeg, (float) getHeight()); }
float MapStrip::mercToY (double ordinate) const noexcept      { return mercToY (ordinate, (float) getHeight()); }

MapStrip::Place MapStrip::placeAt (juce::Point<float> point) const noexcept
{
    return placeAt (point, (float) getWidth(), (float) getHeight());
}

//==============================================================================
juce::Path MapStrip::makeCoastPath (const Coastline& coast, float width, float height)
{
    juce::Path path;
    path.setUsingNonZeroWinding (true);
    path.preallocateSpace ((int) coast.points.size() * 3 + (int) coast.counts.size() * 3);

    std::size_t next = 0;

    for (const auto count : coast.counts)
    {
        int previousLon = 0;

        for (std::int32_t i = 0; i < count; ++i, ++next)
        {
            const auto& p = coast.points[next];
            const float x = lonToX (p.longitude100 / 100.0, width);
            const float y = latToY (p.latitude100 / 100.0, height);

            if (i == 0 || std::abs ((int) p.longitude100 - previousLon) > 18000)
                path.startNewSubPath (x, y);
            else
                path.lineTo (x, y);

            previousLon = p.longitude100;
        }
    }

    return path;
}

juce::Path MapStrip::makeNightRegion (double declinationDeg, double subsolarLongitudeDeg, float width, float height)
{
    const double delta = std::abs (declinationDeg) < 0.05 ? 0.05 : juce::jlimit (-89.0, 89.0, declinationDeg);
    const double tanDelta = std::tan (delta * degrees);
    juce::Path region;

    for (int lon = -180; lon <= 180; lon += 2)
    {
        const double lat = std::atan (-std::cos ((lon - subsolarLongitudeDeg) * degrees) / tanDelta) / degrees;
        const float x = lonToX (lon, width), y = latToY (lat, height);

        if (lon == -180)
            region.startNewSubPath (x, y);
        else
            region.lineTo (x, y);
    }

    const float edge = delta > 0.0 ? height : 0.0f;
    region.lineTo (lonToX (180.0, width), edge);
    region.lineTo (lonToX (-180.0, width), edge);
    region.closeSubPath();
    return region;
}

float MapStrip::quakeFade (double ageDays) noexcept
{
    return (float) (1.0 - juce::jlimit (0.0, 0.8, ageDays));
}

float MapStrip::auroraKp (float kp) noexcept
{
    return juce::jlimit (0.0f, 9.0f, std::isfinite (kp) ? kp : 2.0f);
}

juce::String MapStrip::rainWord (float v)
{
    // A missing value reads as dry rather than as the heaviest rain.
    if (! std::isfinite (v) || v < 0.0f || std::min (v, 1.0f) < 0.03f)
        return "dry";

    if (v < 0.2f)
        return "light rain";

    if (v < 0.5f)
        return "rain";

    return "heavy rain";
}

juce::String MapStrip::getStatusText() const
{
    const juce::String dot = juce::String (" ") + juce::String::fromUTF8 (middleDot) + " ";
    auto text = sky.locationName;

    if (quakes.valid)
        text << dot << (int) quakes.quakes.size() << " quakes / 24 h";

    if (rain.valid)
        text << dot << "rain at you (NASA): " << rainWord (sky.rainHere);
    else
        text << dot << "rain: sample the sky while online";

    return text;
}

//==============================================================================
void MapStrip::timerCallback()
{
    if (isOnScreen (*this))
        tick();
}

void MapStrip::tick()
{
    // Where the moving parts were, and the aurora's strength with them.
    auto& changed = *frameArea;
    changed.clear();
    addAnimatedArea (changed);
    const auto auroraBefore = auroraAlphas();
    const auto frameBefore = (int) (clock / rainFrameSeconds);
    bool all = false;

    clock += tickSeconds;
    copyTimer += tickSeconds;

    // Twelve ticks make the copy interval; the allowance keeps float sums of
    // 0.04 from running a tick over.
    if (copyTimer >= skyCopySeconds - 1.0e-4f)
    {
        copyTimer -= skyCopySeconds;
        auto copy = processor.astro.getState();
        all = ! drawsTheSame (copy, sky);
        sky = std::move (copy);
    }

    const int version = processor.astro.imageryVersion.load();

    if (version != seenImageryVersion)
    {
        seenImageryVersion = version;
        rain = processor.astro.getRainMap();
        quakes = processor.astro.getQuakes();
        all = true;
    }

    // The next rain frame covers the whole strip.
    if (rain.valid && rain.frames.size() > 1 && (int) (clock / rainFrameSeconds) != frameBefore)
        all = true;

    if (all)
    {
        changed.clear();
        repaint();
        return;
    }

    addAnimatedArea (changed);

    // The ovals pulse slowly: most ticks leave their alphas as they were.
    if (auroraAlphas() != auroraBefore)
        if (const auto& ovals = auroraFor(); ovals.area != nullptr)
            changed.add (*ovals.area);

    changed.repaint (*this);
}

juce::RectangleList<int> MapStrip::getRequestedPieces() const
{
    juce::RectangleList<int> pieces;

    for (const auto& r : frameArea->getRequested())
        pieces.add (r);

    return pieces;
}

const MapAurora& MapStrip::auroraFor (float scale) const
{
    aurora.update (auroraKp (sky.kp), getWidth(), getHeight(), scale,
                   scale > 0.0f ? devicePixelShift (*this, scale) : juce::Point<float>(), getPalette()[8]);
    return aurora;
}

std::pair<juce::uint8, juce::uint8> MapStrip::auroraAlphas() const
{
    return MapAurora::alphasAt (auroraKp (sky.kp), clock, getPalette()[8]);
}

void MapStrip::addAnimatedArea (DirtyArea& area) const
{
    // The pin's pulse ring (radius 7 to 21) holds the dot, the ring and the
    // arrowhead.
    area.addCircle ({ lonToX (sky.longitude), latToY (sky.latitude) }, 21.5f);

    if (quakes.valid)
    {
        for (std::size_t k = 0; k < quakes.quakes.size(); ++k)
        {
            const auto& quake = quakes.quakes[k];
            const float f = juce::jlimit (0.0f, 1.0f, (quake.magnitude - 2.5f) / 5.0f);

            if (! std::isfinite (f))
                continue;

            const float phase = fraction ((0.5 + 0.3 * f) * clock + (double) ((37 * k) % 100) * 0.01);
            const float radius = 1.5f + 3.0f * f + (6.0f + 22.0f * f) * phase;
            area.addCircle ({ lonToX (quake.longitude), latToY (quake.latitude) }, radius + 0.5f * (0.8f + f));
        }
    }
}

bool MapStrip::drawsTheSame (const AstroState& a, const AstroState& b)
{
    // Bit for bit, so that a value that is not a number equals itself.
    const auto same = [] (auto x, auto y) { return std::memcmp (&x, &y, sizeof (x)) == 0; };

    return same (a.latitude, b.latitude) && same (a.longitude, b.longitude) && same (a.kp, b.kp)
        && a.skyTimeUtcMs == b.skyTimeUtcMs && same (a.rainHere, b.rainHere) && a.locationName == b.locationName;
}

void MapStrip::resized()
{
    coastPath = makeCoastPath (getCoastline(), (float) getWidth(), (float) getHeight());
}

//==============================================================================
// Drawing.

void MapStrip::paint (juce::Graphics& g)
{
    const float scale = juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());

    // The layers made before the pieces are drawn, once. The night side
    // touches nothing of the ground, the rain or the top layer: it is drawn
    // on the paint helper while they are drawn here.
    auto* helper = PaintHelper::getInstance();
    nightLayer (scale, helper);
    baseLayer (scale);
    topLayer (scale);
    helper->finish();
    auroraFor (g.getInternalContext().getPhysicalPixelScaleFactor());

    if (! frameArea->getRequested().empty())
        stillLayer (scale);

    // Each piece a tick asked for with the clip held to it.
    frameArea->paintPieces (g, [this, scale] (juce::Graphics& pg) { paintPiece (pg, scale); });
}

void MapStrip::paintPiece (juce::Graphics& g, float scale)
{
    // A piece a tick asked for is painted from the still picture unless a
    // quake's ripple, drawn beneath the night side, reaches into it, or the
    // ovals were made for another pixel density than the layers or lie over
    // one another.
    const auto clip = g.getClipBounds();

    if (! frameArea->getRequested().empty() && clip != getLocalBounds() && ! quakeReaches (clip.toFloat())
        && (auroraKp (sky.kp) < 1.0f
            || (aurora.scale == scale
                && ! (aurora.wide[0].getBounds() + aurora.origin[0]).intersects (aurora.wide[1].getBounds() + aurora.origin[1]))))
    {
        paintFromStill (g, scale);
        ++counts.piecesFromStill;
        return;
    }

    paintLayers (g, scale);
    ++counts.piecesLayered;
}

void MapStrip::paintLayers (juce::Graphics& g, float scale)
{
    // The ground and the rain over it as one opaque copy.
    drawLayer (g, baseLayer (scale));
    drawQuakes (g);
    drawAurora (g);

    {
        const auto& layer = nightLayer (scale);
        juce::Graphics::ScopedSaveState saved (g);

        if (g.reduceClipRegion (nightInk))
            drawLayer (g, layer);
    }

    drawSun (g);
    drawPin (g);
    drawTop (g, scale);
}

void MapStrip::paintFromStill (juce::Graphics& g, float scale)
{
    const auto& picture = stillLayer (scale);
    const float kp = auroraKp (sky.kp);
    const auto device = (g.getClipBounds().toFloat() * scale + picture.shift).getSmallestIntegerContainer()
                            .getIntersection (picture.image.getBounds());

    const bool ovalsHere = kp >= 1.0f && (aurora.imageArea (0).intersects (device) || aurora.imageArea (1).intersects (device));

    if (! ovalsHere)
    {
        // Nothing moving lies beneath the night side here: the still picture
        // is the piece.
        drawLayer (g, picture);
    }
    else
    {
        // The copy of the still picture that the ovals are blended into, made
        // again with it; where no stroke has a pixel it stays the still
        // picture, so only the stretches the strokes cover are worked out.
        if (piecePictureOf != stillDraws || piecePicture.getBounds() != picture.image.getBounds())
        {
            piecePicture = picture.image.createCopy();
            piecePictureOf = stillDraws;
        }

        const auto& base = baseLayer (scale);
        const auto& shade = nightLayer (scale);
        const juce::Image::BitmapData groundPixels (base.image, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData nightPixels (shade.image, juce::Image::BitmapData::readOnly);
        juce::Image::BitmapData out (piecePicture, juce::Image::BitmapData::readWrite);

        aurora.blendBeneath (out, groundPixels, nightPixels, device, auroraAlphas());

        drawDeviceImage (g, piecePicture, picture.scale, picture.scale, -picture.shift);
    }

    drawSun (g);
    drawPin (g);
    drawTop (g, scale);
}

bool MapStrip::quakeReaches (juce::Rectangle<float> area) const
{
    if (! quakes.valid)
        return false;

    for (const auto& quake : quakes.quakes)
    {
        const juce::Point<float> centre (lonToX (quake.longitude), latToY (quake.latitude));
        const float f = juce::jlimit (0.0f, 1.0f, (quake.magnitude - 2.5f) / 5.0f);

        if (! std::isfinite (centre.x) || ! std::isfinite (centre.y) || ! std::isfinite (f))
            continue;

        if (area.intersects (circleBounds (centre, 1.5f + 3.0f * f + 6.0f + 22.0f * f + 1.0f + f)))
            return true;
    }

    return false;
}

const MapStrip::Layer& MapStrip::stillLayer (float scale)
{
    // Made again when the ground, the rain frame shown or the night side
    // was drawn afresh, or another rain frame is shown.
    const auto& base = baseLayer (scale);
    nightLayer (scale);
    const LayerKey key { (std::int64_t) reinterpret_cast<std::intptr_t> (&base), counts.picturesDrawn - stillDraws, 0, 0 };

    if (refreshLayer (still, key, scale, true, [this, scale] (juce::Graphics& g)
    {
        drawLayer (g, baseLayer (scale));
        juce::Graphics::ScopedSaveState saved (g);

        if (g.reduceClipRegion (nightInk))
            drawLayer (g, nightLayer (scale));
    }))
        ++stillDraws;

    return still;
}

void MapStrip::drawTop (juce::Graphics& g, float scale)
{
    // The frames and the two text boxes lie over everything; they change
    // only with the size, the theme and the status line's text, and are
    // drawn from an image of their own, only where the clip meets them.
    const auto& layer = topLayer (scale);
    const int w = getWidth(), h = getHeight();
    const auto clip = g.getClipBounds();

    juce::RectangleList<int> bands;

    for (const auto& band : { juce::Rectangle<int> (0, 0, w, 5), juce::Rectangle<int> (0, h - 5, w, 5),
                              juce::Rectangle<int> (0, 5, 5, h - 10), juce::Rectangle<int> (w - 5, 5, 5, h - 10),
                              captionBox(), statusBox() })
        if (clip.intersects (band))
            bands.add (band); // overlapping bands are cut apart: each pixel is drawn once

    if (bands.isEmpty())
        return;

    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (bands);
    drawLayer (g, layer);
}

MapStrip::Layer& MapStrip::topLayer (float scale)
{
    const auto& palette = getPalette();
    const auto status = getStatusText();
    const LayerKey key { getWidth() | ((std::int64_t) getHeight() << 32), colourKey (palette[0], palette[3]),
                         colourKey (palette[4], palette[5]), (std::int64_t) std::hash<juce::String>() (status) };

    refreshLayer (top, key, scale, false, [this] (juce::Graphics& g)
    {
        drawFrames (g);
        drawCaption (g);
        drawStatus (g);
    });

    return top;
}

juce::Rectangle<int> MapStrip::captionBox() const
{
    return { 12, 0, juce::jmax (0, getWidth() - 24), 17 };
}

juce::Rectangle<int> MapStrip::statusBox() const
{
    return { 12, getHeight() - 17, juce::jmax (0, getWidth() - 24), 16 };
}

void MapStrip::drawLayer (juce::Graphics& g, const Layer& layer, float opacity)
{
    if (! layer.image.isValid())
        return;

    juce::Graphics::ScopedSaveState saved (g);
    g.setOpacity (opacity); // images are drawn at the opacity of the colour last set
    drawDeviceImage (g, layer.image, layer.scale, layer.scale, -layer.shift);
}

juce::Point<int> MapStrip::layerSize (float scale, juce::Point<float> shift) const
{
    return { juce::jmax (1, (int) std::ceil ((float) getWidth() * scale + shift.x)),
             juce::jmax (1, (int) std::ceil ((float) getHeight() * scale + shift.y)) };
}

bool MapStrip::refreshLayer (Layer& layer, const LayerKey& key, float scale, bool opaque,
                             std::function<void (juce::Graphics&)> draw, PaintHelper* helper,
                             std::function<void()> drawn)
{
    // A fraction of a device pixel the strip lies off the grid: the layer is
    // drawn with it, so that blitting it lands it where drawing it would.
    const auto shift = devicePixelShift (*this, scale);

    if (layer.image.isValid() && layer.key == key && layer.scale == scale && layer.shift == shift)
        return false;

    const auto [w, h] = layerSize (scale, shift);

    if (layer.image.isValid() && layer.image.getWidth() == w && layer.image.getHeight() == h)
        clearPixels (layer.image);
    else
        layer.image = juce::Image (opaque ? juce::Image::RGB : juce::Image::ARGB, w, h, true, juce::SoftwareImageType());

    layer.scale = scale;
    layer.shift = shift;
    layer.key = key;
    ++counts.picturesDrawn;

    auto job = [image = layer.image, transform = juce::AffineTransform::scale (scale).translated (shift),
                draw = std::move (draw), drawn = std::move (drawn)]
    {
        {
            juce::Graphics g (image);
            g.addTransform (transform);
            draw (g);
        }

        if (drawn)
            drawn();
    };

    if (helper != nullptr)
        helper->start (std::move (job));
    else
        job();

    return true;
}

MapStrip::Layer& MapStrip::groundLayer (float scale)
{
    const auto& palette = getPalette();
    const LayerKey key { getWidth(), getHeight(), colourKey (palette[0], palette[3]), 0 };

    refreshLayer (ground, key, scale, true, [this, scale] (juce::Graphics& g)
    {
        // The coast's outline, as a mask of the pixels it covers, shared by
        // the strips of this size: a new theme only fills the ink through it
        // again.
        const auto shift = devicePixelShift (*this, scale);

        if (coastStrokeScale != scale || coastStrokeSize != getLocalBounds() || coastMaskShift != shift
            || ! coastMask.isValid())
        {
            const int w = ground.image.getWidth(), h = ground.image.getHeight();
            const SharedMapPictures::Key maskKey { SharedMapPictures::coastMaskPicture, getWidth(), getHeight(), SharedMapPictures::bitsOf (scale),
                                            SharedMapPictures::bitsOf (shift.x), SharedMapPictures::bitsOf (shift.y), w, h };

            // The sky page's, the orrery's, and a window being resized.
            coastMask = SharedMapPictures::getInstance()->get (maskKey, {}, 4, [&]
            {
                juce::Path stroke;
                juce::PathStrokeType (0.8f, juce::PathStrokeType::curved).createStrokedPath (stroke, coastPath, {}, scale);

                juce::Image mask (juce::Image::SingleChannel, w, h, true, juce::SoftwareImageType());
                juce::Graphics mg (mask);
                mg.addTransform (juce::AffineTransform::scale (scale).translated (shift));
                mg.setColour (juce::Colours::white);
                mg.fillPath (stroke);
                return mask;
            });
            coastStrokeScale = scale;
            coastStrokeSize = getLocalBounds();
            coastMaskShift = shift;
        }

        g.fillAll (getPalette()[0]);
        drawGraticule (g);

        if (ground.image.getFormat() != juce::Image::RGB)
        {
            g.setColour (getPalette()[3]);
            g.drawImageTransformed (coastMask, juce::AffineTransform::translation (-shift).scaled (1.0f / scale), true);
            return;
        }

        // The ink blended into each pixel by the share of it the outline
        // covers, as filling the outline does; most of the mask is empty.
        const auto ink = getPalette()[3].getPixelARGB();
        const juce::Image::BitmapData cover (coastMask, juce::Image::BitmapData::readOnly);
        juce::Image::BitmapData pixels (ground.image, juce::Image::BitmapData::readWrite);
        const int width = juce::jmin (cover.width, pixels.width);

        for (int y = 0; y < juce::jmin (cover.height, pixels.height); ++y)
        {
            const auto* levels = cover.getLinePointer (y);
            auto* line = pixels.getLinePointer (y);

            for (int x = 0; x < width; ++x)
                if (const auto level = levels[x * cover.pixelStride]; level != 0)
                    reinterpret_cast<juce::PixelRGB*> (line + x * pixels.pixelStride)->blend (ink, (juce::uint32) level);
        }
    });

    return ground;
}

MapStrip::Layer& MapStrip::nightLayer (float scale, PaintHelper* helper)
{
    const LayerKey key { getWidth(), getHeight(), (std::int64_t) getPalette()[3].getARGB(), sky.skyTimeUtcMs };
    refreshLayer (night, key, scale, false, [this] (juce::Graphics& g) { drawNightSide (g); }, helper,
                  [this] { findNightInk(); });
    return night;
}

void MapStrip::findNightInk()
{
    nightInk = findInk (night, 0);
}

juce::RectangleList<int> MapStrip::findInk (const Layer& layer, int pad)
{
    // Bands of 8 device rows, each cut into runs of 32-pixel tiles that hold
    // a pixel that is not clear; a box a little larger than its pixels only
    // blends clear pixels more.
    constexpr int bandRows = 8, tileColumns = 32;
    const juce::Image::BitmapData pixels (layer.image, juce::Image::BitmapData::readOnly);
    const float scale = layer.scale;
    const auto shift = layer.shift;
    juce::RectangleList<int> ink;

    const auto addDeviceBox = [&] (int x0, int y0, int x1, int y1)
    {
        const int left = (int) std::floor (((float) x0 - shift.x) / scale);
        const int upper = (int) std::floor (((float) y0 - shift.y) / scale);
        const int right = (int) std::ceil (((float) x1 - shift.x) / scale);
        const int lower = (int) std::ceil (((float) y1 - shift.y) / scale);
        ink.add ({ left, upper, right - left, lower - upper });
    };

    for (int y0 = 0; y0 < pixels.height; y0 += bandRows)
    {
        const int y1 = juce::jmin (pixels.height, y0 + bandRows);
        int runStart = -1;

        for (int x0 = 0; x0 < pixels.width; x0 += tileColumns)
        {
            const int x1 = juce::jmin (pixels.width, x0 + tileColumns);
            bool inked = false;

            for (int y = y0; y < y1 && ! inked; ++y)
            {
                const auto* line = reinterpret_cast<const juce::PixelARGB*> (pixels.getLinePointer (y));

                for (int x = x0; x < x1; ++x)
                    if (line[x].getNativeARGB() != 0)
                    {
                        inked = true;
                        break;
                    }
            }

            if (inked && runStart < 0)
                runStart = x0;
            else if (! inked && runStart >= 0)
            {
                addDeviceBox (runStart - pad, y0, x0 + pad, y1);
                runStart = -1;
            }
        }

        if (runStart >= 0)
            addDeviceBox (runStart - pad, y0, pixels.width + pad, y1);
    }

    return ink;
}

const MapStrip::Layer& MapStrip::baseLayer (float scale)
{
    const auto& groundImage = groundLayer (scale);
    const auto* rainFrame = rainLayer (scale);

    if (rainFrame == nullptr)
        return groundImage;

    // One for each frame (the rain layers are made again for new frames, and
    // these with them); the ground's key holds its size and theme.
    const auto index = (std::size_t) ((int) (clock / rainFrameSeconds)) % rain.frames.size();
    auto& layer = groundAndRain[index];

    refreshLayer (layer, groundImage.key, scale, true, [&] (juce::Graphics& g)
    {
        drawLayer (g, groundImage);

        // A clear pixel of the frame leaves the ground as it is: the blend
        // is held to the boxes that hold its rain. (The renderer blends the
        // first pixel of each run it fills at a hair more than the rest: the
        // boxes begin a clear pixel early, so that each pixel of rain is
        // blended as it is without them.)
        juce::Graphics::ScopedSaveState saved (g);

        if (g.reduceClipRegion (rainFrame->ink))
            drawLayer (g, *rainFrame, 0.28f);
    });

    return layer;
}

const MapStrip::Layer* MapStrip::rainLayer (float scale)
{
    if (! rain.valid || rain.frames.empty())
        return nullptr;

    // New frames (a new rain map) drop the layers made from the old ones.
    if (rainSources != rain.frames)
    {
        rainSources = rain.frames;
        rainLayers.assign (rain.frames.size(), {});
        groundAndRain.assign (rain.frames.size(), {});
    }

    const auto index = (std::size_t) ((int) (clock / rainFrameSeconds)) % rain.frames.size();
    const auto& frame = rain.frames[index];

    if (! frame.isValid())
        return nullptr;

    auto& layer = rainLayers[index];
    const LayerKey layerKey { getWidth(), getHeight(), 0, 0 };
    const auto shift = devicePixelShift (*this, scale);

    if (layer.image.isValid() && layer.key == layerKey && layer.scale == scale && layer.shift == shift)
        return &layer;

    // The frame stretched over the strip's width and from the ordinate of
    // its top edge to that of its bottom edge, shared by the strips of this
    // size that show the same frame (the frames of a few rain maps kept).
    const auto size = layerSize (scale, shift);
    const SharedMapPictures::Key key { SharedMapPictures::rainFramePicture, (std::int64_t) reinterpret_cast<std::intptr_t> (frame.getPixelData()),
                                    getWidth() | ((std::int64_t) getHeight() << 32), SharedMapPictures::bitsOf (scale),
                                    SharedMapPictures::bitsOf (shift.x) | (SharedMapPictures::bitsOf (shift.y) << 32),
                                    SharedMapPictures::bitsOf (rain.mercTop), SharedMapPictures::bitsOf (rain.mercBottom),
                                    size.x | ((std::int64_t) size.y << 32) };

    layer.image = SharedMapPictures::getInstance()->get (key, frame, 4, [&]
    {
        const float from = mercToY (rain.mercTop), to = mercToY (rain.mercBottom);
        juce::Image stretched (juce::Image::ARGB, size.x, size.y, true, juce::SoftwareImageType());
        juce::Graphics g (stretched);
        g.addTransform (juce::AffineTransform::scale (scale).translated (shift));
        g.drawImageTransformed (frame, juce::AffineTransform::scale ((float) getWidth() / (float) frame.getWidth(),
                                                                     (to - from) / (float) frame.getHeight())
                                           .translated (0.0f, from));
        return stretched;
    });

    layer.scale = scale;
    layer.shift = shift;
    layer.key = layerKey;
    layer.ink = findInk (layer, 1);
    ++counts.picturesDrawn;
    return &layer;
}

void MapStrip::drawGraticule (juce::Graphics& g) const
{
    const auto ink = getPalette()[3];
    const int w = getWidth(), h = getHeight();

    g.setColour (ink.withAlpha (0.28f));

    for (int lon = -150; lon <= 150; lon += 30)
        g.fillRect ((int) std::floor (lonToX (lon)), 0, 1, h);

    for (int lat = -60; lat <= 60; lat += 30)
        g.fillRect (0, (int) std::floor (latToY (lat)), w, 1);

    g.setColour (ink.withAlpha (0.55f));
    g.fillRect (0, (int) std::floor (latToY (0.0)), w, 1);
}

void MapStrip::drawQuakes (juce::Graphics& g) const
{
    if (! quakes.valid)
        return;

    const auto accent = getPalette()[6];
    const auto now = juce::Time::currentTimeMillis();
    const auto clip = g.getClipBounds().toFloat();

    for (std::size_t k = 0; k < quakes.quakes.size(); ++k)
    {
        const auto& quake = quakes.quakes[k];
        const juce::Point<float> centre (lonToX (quake.longitude), latToY (quake.latitude));
        const float f = juce::jlimit (0.0f, 1.0f, (quake.magnitude - 2.5f) / 5.0f);
        const float u = quakeFade ((double) (now - quake.timeUtcMs) / 86400000.0);
        const float radius = 1.5f + 3.0f * f;

        if (! std::isfinite (centre.x) || ! std::isfinite (centre.y) || ! std::isfinite (f))
            continue;

        // Its widest ripple.
        if (! clip.intersects (circleBounds (centre, radius + 6.0f + 22.0f * f + 1.0f + f)))
            continue;

        g.setColour (accent.withAlpha (0.45f + 0.5f * f * u));
        g.fillEllipse (circleBounds (centre, radius));

        const float phase = fraction ((0.5 + 0.3 * f) * clock + (double) ((37 * k) % 100) * 0.01);
        g.setColour (accent.withAlpha ((0.3f + 0.5f * f) * (1.0f - phase) * u));
        g.drawEllipse (circleBounds (centre, radius + (6.0f + 22.0f * f) * phase), 0.8f + f);
    }
}

void MapStrip::drawAurora (juce::Graphics& g) const
{
    if (auroraKp (sky.kp) < 1.0f)
        return;

    auroraFor (g.getInternalContext().getPhysicalPixelScaleFactor()).draw (g, clock);
}

void MapStrip::drawNightSide (juce::Graphics& g) const
{
    // (The night layer was given its shift before it is drawn.)
    nightSide.draw (g, sky.skyTimeUtcMs, getWidth(), getHeight(), night.shift);
}

void MapStrip::drawSun (juce::Graphics& g) const
{
    double declination = 0.0, subsolarLongitude = 0.0;
    sunDeclinationAndHourAngle (sky.skyTimeUtcMs, declination, subsolarLongitude);

    const juce::Point<float> centre (lonToX (subsolarLongitude), latToY (declination));
    const auto& palette = getPalette();

    if (! g.getClipBounds().toFloat().intersects (circleBounds (centre, 11.0f)))
        return;

    g.setColour (palette[7]);
    g.fillEllipse (circleBounds (centre, 4.5f));
    g.setColour (palette[3]);
    g.drawEllipse (circleBounds (centre, 4.5f), 0.8f);

    for (int i = 0; i < 8; ++i)
    {
        const float angle = (float) i * juce::MathConstants<float>::pi / 4.0f;
        const juce::Point<float> direction (std::cos (angle), std::sin (angle));
        g.drawLine ({ centre + direction * 6.0f, centre + direction * 9.5f }, 0.7f);
    }
}

void MapStrip::drawPin (juce::Graphics& g) const
{
    const float x = lonToX (sky.longitude), y = latToY (sky.latitude);
    const juce::Point<float> centre (x, y);
    const float q = fraction (0.7 * clock);
    const auto accent = getPalette()[6];

    if (! g.getClipBounds().toFloat().intersects (circleBounds (centre, 22.5f)))
        return;

    g.setColour (accent);
    g.fillEllipse (circleBounds (centre, 2.2f));
    g.drawEllipse (circleBounds (centre, 6.5f), 0.9f);

    juce::Path arrow;
    arrow.startNewSubPath (x, y - 12.0f);
    arrow.lineTo (x + 2.5f, y - 4.0f);
    arrow.lineTo (x, y - 6.0f);
    arrow.lineTo (x - 2.5f, y - 4.0f);
    arrow.closeSubPath();
    g.fillPath (arrow);

    g.setColour (accent.withAlpha (0.6f * (1.0f - q)));
    g.drawEllipse (circleBounds (centre, 7.0f + 14.0f * q), 1.0f);
}

void MapStrip::drawFrames (juce::Graphics& g) const
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const auto& palette = getPalette();

    g.setColour (palette[3]);
    g.drawRect (juce::Rectangle<float> (0.5f, 0.5f, std::max (w - 1.0f, 0.0f), std::max (h - 1.0f, 0.0f)), 0.9f);
    g.setColour (palette[5]);
    g.drawRect (juce::Rectangle<float> (3.5f, 3.5f, std::max (w - 7.0f, 0.0f), std::max (h - 7.0f, 0.0f)), 0.6f);
}

void MapStrip::drawCaption (juce::Graphics& g) const
{
    auto font = makeFont (getFonts().caps, 13.0f);
    font.setExtraKerningFactor (0.14f);
    g.setFont (font);

    const juce::String text ("the ground");
    const float width = std::ceil (fontcompat::getStringWidth (font, text)) + 14.0f;
    const float room = std::max (0.0f, (float) getWidth() - 24.0f);
    drawLabel (g, text, { 12.0f, 0.0f, std::min (width, room), 17.0f }, getPalette()[3]);
}

void MapStrip::drawStatus (juce::Graphics& g) const
{
    const auto font = makeFont (getFonts().italic, 11.5f);
    g.setFont (font);

    const auto text = getStatusText();
    const float room = std::max (0.0f, (float) getWidth() - 24.0f);
    const float w = std::min (std::ceil (fontcompat::getStringWidth (font, text)) + 12.0f, room);
    drawLabel (g, text, { (float) getWidth() - w - 12.0f, (float) getHeight() - 17.0f, w, 16.0f }, getPalette()[4]);
}

//==============================================================================
// The mouse.

void MapStrip::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isAltDown())
    {
        postQuakeAt (e.getPosition());
        return;
    }

    swellRumbleAt (e.position);
    dragging = true;
    moveListener (e.position, false);
}

void MapStrip::mouseDrag (const juce::MouseEvent& e)
{
    if (dragging)
        moveListener (e.position, false);
}

void MapStrip::mouseUp (const juce::MouseEvent& e)
{
    if (! dragging)
        return;

    moveListener (e.position, true);
    dragging = false;
}

void MapStrip::postQuakeAt (juce::Point<int> point)
{
    const auto place = placeAt (point.toFloat());
    const double phi = place.latitude * degrees, lambda = place.longitude * degrees;
    const double phiL = sky.latitude * degrees, lambdaL = sky.longitude * degrees;

    const double cosine = std::sin (phiL) * std::sin (phi) + std::cos (phiL) * std::cos (phi) * std::cos (lambda - lambdaL);
    const double km = earthRadiusKm * std::acos (juce::jlimit (-1.0, 1.0, cosine));

    processor.postWorldEvent ((float) (6.5 - 2.0 * km / 20000.0), (float) (km / 5000.0));
}

void MapStrip::swellRumbleAt (juce::Point<float> point)
{
    if (! quakes.valid)
        return;

    for (const auto& quake : quakes.quakes)
    {
        const juce::Point<float> centre (lonToX (quake.longitude), latToY (quake.latitude));

        if (centre.getDistanceFrom (point) <= quakeGrabDistance)
        {
            const float f = juce::jlimit (0.0f, 1.0f, (quake.magnitude - 2.5f) / 5.0f);
            processor.raiseWorldBoost (CorvaneProcessor::quakeGesture, 0.45f + 0.55f * f);
            return;
        }
    }
}

void MapStrip::moveListener (juce::Point<float> point, bool commit)
{
    auto place = placeAt (point);
    place.longitude = juce::jlimit (-180.0, 180.0, place.longitude);

    // Until the engine's thread has loaded the atlas the label is the plain
    // coordinates; a drag step never waits for the load.
    const auto label = describePositionIfLoaded (place.latitude, place.longitude);
    auto& engine = processor.astro;
    engine.relocate (place.latitude, place.longitude, label, commit);

    if (commit)
    {
        engine.requestPlaceName();

        if (! engine.followsNow.load())
            engine.requestImagery();
    }

    sky.latitude = place.latitude;
    sky.longitude = place.longitude;
    repaint();

    if (onMoved)
        onMoved();
}
