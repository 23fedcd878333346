#include "views/SkyWheel.h"

#include <cmath>

#include "engine/SkyWavetable.h"
#include "toolkit/DeviceImage.h"
#include "toolkit/Fnv1a.h"
#include "toolkit/ImagePixels.h"
#include "toolkit/OnScreen.h"
#include "toolkit/PaintHelper.h"
#include "toolkit/SoftwareBlit.h"
#include "toolkit/Theme.h"
#include "views/SharedWheelMasks.h"
#include "views/SpareWheelImages.h"
#include "world/CivilDate.h"
#include "world/DegreeMath.h"

// The four looks of the sun disc (viewMode):
//   mode  disc content                        shade, hatch, aspects  ring over disc  procedural sun
//   0     photograph, else smooth texture     yes                    opaque          96 x 96, only without a photograph
//   1     dithered texture, pixelated         yes                    opaque          40 x 40 dithered
//   2     photograph, else smooth texture     no                     not drawn       96 x 96, only without a photograph
//   3     dithered texture lit by the wave    no                     translucent     40 x 40, the clock runs with the level

namespace
{
constexpr float tickSeconds = 1.0f / 30.0f;
} // namespace

SkyWheel::SkyWheel()
{
    startTimer (timerIntervalMs);
}

SkyWheel::~SkyWheel()
{
    stopTimer();

    // (A wheel that never painted took nothing, and one outliving the
    // framework gives nothing back.)
    if (auto* spare = SpareWheelImages::getInstanceWithoutCreating())
    {
        spare->give (std::move (background));

        for (auto* image : disc.images())
            spare->give (std::move (*image));
    }
}

//==============================================================================
void SkyWheel::setSkyState (const AstroState& newSky, const SkyPartials& newPartials, const Waveform& newWaveform)
{
    if (SpaceWeatherDrives::animationInputs (newSky) != SpaceWeatherDrives::animationInputs (sky))
        animationInputsChanged = true;

    sky = newSky;
    partials = newPartials;
    waveform = newWaveform;

    float largest = 0.0f;

    for (int k = 0; k < 256; ++k)
        if (const float sample = waveform[(size_t) (2 * k)]; std::isfinite (sample))
            largest = juce::jmax (largest, sample);

    ringReach = waveformBaseRadius + waveformDepth * largest;

    const auto hash = hashSkyState (sky, partials, waveform);

    if (hash != skyHash)
    {
        skyHash = hash;
        backgroundDirty = true;
    }
}

SkyWheel::Waveform SkyWheel::skyWaveform (const SkyWavetable& table)
{
    const float* left = table.latestTable (0, 0);
    const float* right = table.latestTable (1, 0);
    Waveform w {};

    for (size_t i = 0; i < w.size(); ++i)
        w[i] = 0.5f * (left[i] + right[i]);

    return w;
}
void SkyWheel::setSunImage (const juce::Image& image)
{
    if (image == sunImage)
        return;

    sunImage = image;
    disc.markContentDirty();
}

void SkyWheel::setOpaqueGround (bool onGround)
{
    if (onGround == opaqueGround)
        return;

    opaqueGround = onGround;
    setOpaque (onGround);
    backgroundDirty = true;
    frames.repaintWhole();
}

void SkyWheel::setViewMode (int mode)
{
    viewMode = juce::jlimit (0, 3, mode);
    sunTexture.drop();
    textureTick = 0;
    disc.markContentDirty();
    frames.repaintWhole();
}

std::uint64_t SkyWheel::hashSkyState (const AstroState& s, const SkyPartials& p, const Waveform& w)
{
    Fnv1a h;
    h.add (s.skyTimeUtcMs);
    h.addAll (s.eclLongDeg);
    h.addAll (s.naturalLongDeg);
    h.addAll (s.bodyOffsetDeg);
    h.addAll (s.altitudeDeg);
    h.addAll (s.retrograde);
    h.add (s.ascendantDeg);
    h.addAll (s.house);
    h.add (s.solarWindSpeed);
    h.add (s.cloudCover);
    h.add (s.moonPhase);

    for (const auto& a : s.aspects)
    {
        h.add (a.a);
        h.add (a.b);
        h.add (a.t);
        h.add (a.s);
    }

    for (const auto& partial : p)
    {
        h.add (partial.harmonic);
        h.add (partial.level);
        h.add (partial.phase);
        h.add (partial.pan);
    }

    for (auto v : w)
        h.add (v);

    return h.h;
}
//==============================================================================
float SkyWheel::diameter() const
{
    return geometry().diameter();
}

juce::Point<float> SkyWheel::centre() const
{
    return geometry().centre();
}

juce::Point<float> SkyWheel::bodyPosition (int body, float radius) const
{
    return geometry().bodyPoint (sky, body, radius);
}

int SkyWheel::bodyAt (juce::Point<float> point) const
{
    const float r = bodyCircleRadius * diameter();
    int best = -1;
    float bestDistance = grabDistance;

    for (int i = 0; i < numBodies; ++i)
    {
        const float distance = point.getDistanceFrom (bodyPosition (i, r));

        if (distance < bestDistance)
        {
            best = i;
            bestDistance = distance;
        }
    }

    return best;
}
double SkyWheel::longitudeAt (juce::Point<float> point) const
{
    const auto c = centre();
    return wrapDegrees360 (180.0 - atan2Deg (-(double) (point.y - c.y), (double) (point.x - c.x)));
}
//==============================================================================
void SkyWheel::paint (juce::Graphics& g)
{
    const float pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const float scale = juce::jmax (1.0f, pixelScale);

    // A fraction of a device pixel the wheel lies off the grid: the chart and
    // the disc's layers are drawn with it, so that blitting them lands them
    // where drawing them would.
    const auto shift = pixelScale >= 1.0f ? devicePixelShift (*this, pixelScale) : juce::Point<float>();
    const int w = juce::jmax (1, (int) std::ceil ((float) getWidth() * scale + shift.x));
    const int h = juce::jmax (1, (int) std::ceil ((float) getHeight() * scale + shift.y));

    const auto format = opaqueGround ? juce::Image::RGB : juce::Image::ARGB;
    const bool sameSize = background.isValid() && background.getWidth() == w && background.getHeight() == h
                       && background.getFormat() == format;

    const auto scope = frames.startPaint (g);

    if (scope.whole)
    {
        shownDrives = SpaceWeatherDrives::of (sky);
        shownTint = SpaceWeatherDrives::tintOf (sky);
    }

    if ((backgroundDirty && scope.whole) || ! sameSize || scale != backgroundScale || shift != backgroundShift)
        redrawChart (scale, shift, w, h, format, sameSize, scope.disc);

    const auto geo = geometry();
    const DeviceLayer::Place place { geo.centre(), backgroundScale, backgroundShift };

    if (disc.isContentDirty() && scope.disc)
        disc.makeContent (place, geo, viewMode, sunImage, sunTexture.getImage());

    // What every piece of a frame draws the same: the waveform ring's stroke
    // at the level's width, the aurora's five arcs at the clock, and the
    // disc's picture for its content and the level.
    const float strokeAccuracy = g.getInternalContext().getPhysicalPixelScaleFactor();
    disc.prepareRing (ring, level, strokeAccuracy, backgroundRedraws);
    aurora.prepare (geo, clock, shownDrives.kp, strokeAccuracy);
    disc.makePicture (place, geo, level, viewMode, backgroundRedraws, ring, hatchLayer, sky);

    // Off its own ground the chart holds nothing outside its outermost ring
    // and its antialiasing.
    const float d = geo.diameter();
    pieces.cover (geo, backgroundScale, backgroundShift, background.getBounds(), opaqueGround ? -1.0f : 0.5f * d + 1.5f,
                  disc.getCoronaRadius() + 1.0f, disc.holeRadius (d, backgroundScale));
    pieces.useChartUnderCorona (opaqueGround && disc.getCorona().image.isValid()
                                    && background.getFormat() == juce::Image::RGB && blitsWholePixels (g, backgroundScale),
                                background, disc.getCorona(), { backgroundRedraws, disc.getCoronaGeneration() }, wind.get());

    frames.paint (g, scope.whole, [this] (juce::Graphics& pg, bool cellsOnly)
    {
        pg.setOpacity (1.0f); // images are drawn at the opacity of the colour last set
        pieces.drawChart (pg, background);
        drawWheelOverlay (pg, cellsOnly);
    });
}

void SkyWheel::redrawChart (float scale, juce::Point<float> shift, int w, int h, juce::Image::PixelFormat format,
                            bool sameSize, bool discDue)
{
    backgroundShift = shift;

    // (Every pixel of a kept image is laid below: it is not cleared first.)
    bool chartClear = false;

    if (! sameSize)
        background = SpareWheelImages::getInstance()->take (format, w, h, false, &chartClear);

    const auto geo = geometry();
    ring = SkyChart::waveformRing (waveform, geo);

    // The rings, ticks and dashed orbits are all in the ink and change
    // only with the size and the density: they are kept as a mask of
    // how much ink each pixel takes, and every chart starts as the ink
    // laid through it (a new look costs no drawing of them). The sun's
    // emblem, drawn later over the sky's aspect lines, has a mask of its
    // own.
    const WheelLayerKey maskKey { getWidth(), getHeight(), w, h, juce::Image::SingleChannel, scale, shift,
                                  0, getPalette()[3].getAlpha(), 0, -1.0f };

    if (! (maskKey == baseMaskKey) || ! baseMask.isValid())
    {
        baseMaskKey = maskKey;
        auto masks = SharedWheelMasks::getInstance()->get (maskKey, [&] { return SkyChart::makeMasks (geo, scale, shift, w, h); });
        baseMask = masks.base;
        emblemLayer = masks.emblem;
        hatchLayer = masks.hatch;
    }

    // The sun's layers change with the size, the density, the look and
    // the solar wind only. They, the disc's content where it is due and
    // the disc's picture touch nothing of the chart: the paint helper
    // makes them while the chart is drawn here.
    const float windDrive = SpaceWeatherDrives::of (sky).wind;
    const WheelLayerKey key { getWidth(), getHeight(), w, h, format, scale, shift, getPalette()[0].getARGB(),
                              getPalette()[3].getARGB(), getPalette()[7].getARGB(), windDrive };
    const bool newSunLayers = disc.takeLayersKey (key);
    const bool newContent = disc.isContentDirty() && discDue;
    backgroundScale = scale;
    backgroundDirty = false;
    ++backgroundRedraws;

    const DeviceLayer::Place place { geo.centre(), scale, shift };
    auto* helper = PaintHelper::getInstance();
    helper->start ([this, place, geo, windDrive, newSunLayers, newContent]
    {
        if (newSunLayers)
            disc.makeLayers (place, geo, windDrive);

        if (newContent)
            disc.makeContent (place, geo, viewMode, sunImage, sunTexture.getImage());

        disc.makePicture (place, geo, level, viewMode, backgroundRedraws, ring, hatchLayer, sky);
    });

    // (A new image off the ground is clear already: only the ink is laid.)
    if (opaqueGround || ! chartClear)
        layThroughMask (background, baseMask, opaqueGround ? getPalette()[0] : juce::Colours::transparentBlack,
                        getPalette()[3]);
    else
        inkThroughMask (background, baseMask, {}, getPalette()[3]);

    {
        juce::Graphics bg (background);
        chartTransform = juce::AffineTransform::scale (scale).translated (shift);
        bg.addTransform (chartTransform);
        timeLabelArea = chart.draw (bg, background, chartTransform, emblemLayer, ring, geo, sky, partials);
    }

    helper->finish();
}

//==============================================================================
void SkyWheel::drawWheelOverlay (juce::Graphics& g, bool cellsOnly)
{
    const float d = diameter();
    const auto dr = shownDrives;

    if (! cellsOnly)
        aurora.draw (g, clock, dr.kp);

    const auto& p = getPalette();
    wind.draw (g, p[3].interpolatedWith (p[6], shownTint));
    drawSunDisc (g, d, dr, cellsOnly);
}

void SkyWheel::drawSunDisc (juce::Graphics& g, float d, const SpaceWeatherDrives& dr, bool cellsOnly)
{
    const float r = SunDisc::radiusAt (d, clock);

    // Too small a wheel for a disc worth the name.
    if (r <= 12.0f)
        return;

    // The corona reaches past the disc's area (a repaint there that does
    // not reach the disc still shows it).
    g.setOpacity (1.0f);
    pieces.drawCorona (g, disc.getCorona());

    // (The particles' cells that the disc's area leaves hold its corona
    // only.)
    if (cellsOnly)
        return;

    disc.draw (g, geometry(), r, viewMode, dr, clock, ringReach);
}

//==============================================================================
void SkyWheel::timerCallback()
{
    if (isOnScreen (*this))
        tick();
}

float SkyWheel::animatedDiscReach() const
{
    const float d = diameter();
    return sunDiscRadius * d + 0.6f > 12.0f ? SunDisc::reach (d, ringReach, shownDrives) : -1.0f;
}

void SkyWheel::tick()
{
    const auto geo = geometry();
    frames.startFrame (geo, animatedDiscReach(), wind.get());

    clock += tickSeconds;

    if (getLevel)
    {
        const float value = getLevel();
        const float peak = std::isfinite (value) ? juce::jmax (value, 0.0001f) : 0.0001f;
        const float target = juce::jlimit (0.0f, 1.0f, (20.0f * std::log10 (peak) + 48.0f) / 48.0f);
        level = juce::jmax (0.93f * level, target);
    }

    if (viewMode == 3)
        clock += 0.12f * level;

    const auto dr = SpaceWeatherDrives::of (sky);

    if (viewMode == 1 || viewMode == 3 || ! sunImage.isValid())
    {
        const bool odd = textureTick % 2 == 1;
        ++textureTick;

        if (odd || ! sunTexture.getImage().isValid())
            renderSunTexture ((viewMode == 3 ? 0.6f * level : 0.0f)
                              + juce::jmax (0.6f * dr.sunspots + 0.25f * dr.wind, dr.flare));
    }

    wind.move (geo, geo.bodyPoint (sky, 0, bodyCircleRadius * geo.diameter()), dr);

    if (backgroundDirty || animationInputsChanged)
    {
        animationInputsChanged = false;
        frames.dropFrame();
        return;
    }

    shownDrives = dr;
    shownTint = SpaceWeatherDrives::tintOf (sky);
    frames.finishFrame (geo, animatedDiscReach(), wind.get(),
                        [this, geo] (juce::RectangleList<int>& rows) { WheelAurora::addArea (rows, geo, shownDrives.kp); },
                        backgroundScale);
}

void SkyWheel::renderSunTexture (float activity)
{
    disc.markContentDirty();
    sunTexture.render (viewMode, clock, level, waveform, activity);
}

juce::String SkyWheel::formatTimeLabel (std::int64_t utcMs)
{
    int year, month, day, hour, minute;
    civilFromUtcMillis (utcMs, year, month, day, hour, minute);
    return juce::String (year) + "-" + twoDigits (month) + "-" + twoDigits (day)
         + "  " + twoDigits (hour) + ":" + twoDigits (minute) + " utc";
}
//==============================================================================
void SkyWheel::mouseDown (const juce::MouseEvent& e)
{
    lastDragX = e.x;
    mouseDownPosition = e.position;
    dragged = false;
    labelPressed = timeLabelArea.toFloat().contains (e.position);
    draggedBody = labelPressed ? -1 : bodyAt (e.position);
}
void SkyWheel::mouseDrag (const juce::MouseEvent& e)
{
    if (e.position.getDistanceFrom (mouseDownPosition) > dragThreshold)
        dragged = true;

    if (labelPressed)
        return;

    if (draggedBody < 0)
    {
        if (e.x != lastDragX)
        {
            const double rate = (e.mods.isCtrlDown() || e.mods.isAltDown()) ? 4.0
                              : e.mods.isShiftDown() ? 1.0 / 144.0
                              : 0.25;

            if (onScrub)
                onScrub ((double) (e.x - lastDragX) * rate);

            lastDragX = e.x;
        }

        return;
    }

    if (onBodyDragged)
        onBodyDragged (draggedBody, longitudeAt (e.position), e.mods.isAltDown());
}
void SkyWheel::mouseUp (const juce::MouseEvent& e)
{
    if (labelPressed)
    {
        labelPressed = false;

        if (! dragged && timeLabelArea.toFloat().contains (e.position) && onTimeLabelClick)
            onTimeLabelClick();
    }
    else if (! dragged && draggedBody < 0 && e.position.getDistanceFrom (centre()) <= 0.1f * diameter())
    {
        setViewMode ((viewMode + 1) % 4);
    }

    draggedBody = -1;
}
void SkyWheel::mouseDoubleClick (const juce::MouseEvent& e)
{
    const int body = bodyAt (e.position);

    if (body >= 0 && onBodyReset)
        onBodyReset (body);
}
void SkyWheel::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (wheel.deltaY == 0.0f)
        return;

    const double factor = (e.mods.isCtrlDown() || e.mods.isAltDown()) ? 600.0
                        : e.mods.isShiftDown() ? 1.5
                        : 30.0;

    if (onScrub)
        onScrub ((double) wheel.deltaY * factor);
}
void SkyWheel::lookAndFeelChanged()
{
    backgroundDirty = true;
    frames.repaintWhole();
}
