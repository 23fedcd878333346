#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/SkyPartial.h"
#include "toolkit/FrameTimer.h"
#include "toolkit/SoftwareBlit.h"
#include "world/AstroState.h"

class DirtyArea;
class SkyWavetable;

// The round sky chart of the sky page: the nine bodies on the zodiac with
// their aspects, twelve equal houses from the ascendant, the sky waveform as
// a ring round a living sun disc, and space weather as rings, arcs and
// drifting particles.
//
// It is an input device too, but it never changes the sky itself: every
// gesture goes out through one of the callbacks below, and the owner (the sky
// page) decides what it means and hands the resulting sky back in with
// setSkyState. Message thread only.
//
// Drawing is split in two layers. Everything that only depends on the sky
// handed in (rings, houses, aspects, bodies, labels) is drawn into a cached
// image at the screen's pixel density and drawn again only when a hash of
// what it shows changes, or the size, the pixel density or the look changes.
// The animated layer on top (aurora, solar wind, the sun disc) is drawn on
// every frame of a 33 ms timer that runs only while the wheel is on screen;
// the sun disc's slow parts (corona, glaze, hatching, its picture) are kept
// as images too, so a frame is mostly blits. When the chart is drawn afresh,
// the disc's layers and picture are made beside it on the paint helper's
// thread (they share no pixels and nothing the chart's drawing changes). A frame repaints only what the
// animation covers, before and after its step: the disc with its ring, the
// aurora's arcs and the cells the particles fly through.
//
// Longitude L is drawn at the screen angle 180 - L (counter-clockwise from
// three o'clock): 0 degrees lies at the left, 90 at the top, 180 at the right
// and 270 at the bottom.
class SkyWheel : public juce::Component,
                 public FrameTimer
{
public:
    static constexpr int numBodies = AstroState::numBodies;
    static constexpr int waveformSize = 512;
    static constexpr int timerIntervalMs = 33;

    using Waveform = std::array<float, waveformSize>;

    // Radii as fractions of the wheel's diameter d = min (width, height).
    static constexpr float outerRingRadius = 0.485f;
    static constexpr float bandRadius = 0.455f;
    static constexpr float zodiacRadius = 0.42f;
    static constexpr float innerBandRadius = 0.39f;
    static constexpr float bodyCircleRadius = 0.355f;
    static constexpr float waveformBaseRadius = 0.185f;
    static constexpr float waveformDepth = 0.085f;
    static constexpr float sunDiscRadius = 0.236f;

    // A press closer than this to a body grabs it.
    static constexpr float grabDistance = 14.0f;
    // A pointer that moved further than this since the press makes a drag.
    static constexpr float dragThreshold = 3.0f;

    // The gesture hint under the time label, and the smallest size it is
    // still drawn at on a small wheel.
    static constexpr float hintHeight = 10.5f;
    static constexpr float smallestHintHeight = 8.0f;

    struct WindParticle
    {
        float x = 0.0f, y = 0.0f;   // pixels
        float vx = 0.0f, vy = 0.0f; // pixels per tick
        float age = 0.0f, life = 0.0f; // seconds
    };

    SkyWheel();
    ~SkyWheel() override;

    // The output peak as a linear amplitude; drives the animation's level.
    std::function<float()> getLevel;
    // Move the sky's moment by a number of days (negative: back).
    std::function<void (double days)> onScrub;
    // The time label was clicked.
    std::function<void()> onTimeLabelClick;
    // The key that bends a body out of its true place, named as the user's
    // keyboard names it; the wheel's hint, the page's messages and the tour
    // all say this.
    static constexpr const char* bendKeyName = "Alt";

    // A body is being dragged to an ecliptic longitude; bend is true while
    // Alt is held (move the body itself rather than seek its date).
    std::function<void (int body, double longitudeDeg, bool bend)> onBodyDragged;
    // Put a body back where the true sky has it.
    std::function<void (int body)> onBodyReset;

    // Takes a copy of the sky, its nine partials (only the levels are drawn)
    // and one cycle of the sky waveform. The cached layer is drawn again at
    // the next paint only when what it shows changed. Repaints nothing; the
    // timer does.
    void setSkyState (const AstroState& sky, const SkyPartials& partials, const Waveform& waveform);

    // One cycle of the sky waveform as the wheel draws it: the mean of the
    // two channels of the full-band table of the wavetable's latest build.
    static Waveform skyWaveform (const SkyWavetable& table);

    // The latest solar photograph; the disc shows it in view modes 0 and 2.
    void setSunImage (const juce::Image& image);

    // Whether the wheel lies on its owner's plain ground (palette 0): it then
    // paints that ground round the chart itself and is opaque, so that
    // nothing beneath it is painted again for its frames. Off where it lies
    // over other drawing (the orrery).
    void setOpaqueGround (bool onGround);

    // The look of the sun disc, 0..3 (see the table in the source); drops
    // the procedural sun so that the next tick makes it afresh.
    void setViewMode (int mode);
    int getViewMode() const noexcept { return viewMode; }

    // Seeds the particles' random numbers, for runs that must draw the same
    // frames every time (two builds' pictures compared to the byte).
    void seedParticles (juce::int64 seed) { random.setSeed (seed); }

    // The screen point of a body at a radius in pixels.
    juce::Point<float> bodyPosition (int body, float radius) const;
    // The body under a point (the nearest one closer than 14 px, the lower
    // index on a tie), or -1.
    int bodyAt (juce::Point<float> point) const;
    // The ecliptic longitude under a point, [0, 360).
    double longitudeAt (juce::Point<float> point) const;

    // One frame of the animation: what the timer does while the wheel is on
    // screen (the timer itself does nothing otherwise). It repaints the
    // animated parts where they were and where they are now, or the whole
    // wheel when the chart or the sky's space weather changed.
    void tick();

    // Makes the procedural sun for the current view mode at an activity
    // (0 calm, about 1 stormy): 40 x 40 dithered in modes 1 and 3, else
    // 96 x 96 smooth.
    void renderSunTexture (float activity);

    // What identifies the cached layer: a 64-bit FNV-1a hash of every value
    // it draws.
    static std::uint64_t hashSkyState (const AstroState& sky, const SkyPartials& partials, const Waveform& waveform);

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
    static void sunGrainRow (float* out, int n, int row, float clock, float grain);
    // The procedural sun's colour ramp from dark red through orange to pale
    // yellow, for u in 0..1.
    static juce::Colour sunTextureColour (float u);
    // A row of the texture's pixels (premultiplied ARGB): each shade's colour
    // at its edge's fade (0..1), each of its alpha and components rounded to
    // a whole number; eight at a time where the processor allows, the same
    // pixels to the bit as one at a time.
    static void sunColourRow (const float* shades, const float* fades, juce::uint32* out, int n);
    // Its colour ramp: at each stop's place, its components.
    struct SunTextureStop { float at, r, g, b; };
    static std::array<SunTextureStop, 5> sunTextureStops();

    // "YYYY-MM-DD  HH:MM utc" of a moment, proleptic Gregorian.
    static juce::String formatTimeLabel (std::int64_t utcMs);

    // What the drawing and the gestures leave behind, for the sky page's
    // tests and for checks.
    juce::Rectangle<int> getTimeLabelArea() const noexcept { return timeLabelArea; }
    int getBackgroundRedrawCount() const noexcept { return backgroundRedraws; }
    const juce::Image& getSunTexture() const noexcept { return sunTexture; }
    const std::vector<WindParticle>& getParticles() const noexcept { return particles; }
    float getClock() const noexcept { return clock; }
    float getAnimationLevel() const noexcept { return level; }

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void lookAndFeelChanged() override;
    void timerCallback() override;

    // What a frame asks the window for when it repaints the one rectangle
    // round its areas: that rectangle less the squares at its corners that
    // no area reaches and that lie wholly outside the circle of the reach
    // round the centre, as bands of whole rows, top to bottom.
    static std::vector<juce::Rectangle<int>> bandsWithoutEmptyCorners (juce::Rectangle<int> all,
                                                                      const juce::RectangleList<int>& parts,
                                                                      const std::vector<juce::Rectangle<int>>& cells,
                                                                      juce::Point<float> centre, float reach);

private:
    // The space-weather drives, each 0..1 (0 where the feed value is missing).
    struct Drives
    {
        float wind = 0.0f;      // solar-wind speed
        float density = 0.0f;   // solar-wind density
        float kp = 0.0f;        // planetary K index
        float flare = 0.0f;     // X-ray flux
        float sunspots = 0.0f;  // sunspot number
    };

    Drives drives() const;
    static Drives drivesOf (const AstroState&);

    // The drives and the particles' tint of a sky: what the animated layer
    // draws from the sky besides the clock.
    static std::array<float, 6> animationInputs (const AstroState&);

    // What a frame repaints: the disc's area, the aurora's rows and the
    // cells of a grid that the particles' dots touch (marked where they were
    // and where they are), painted apart or, where that costs more, as the
    // one rectangle round them.
    void addAnimatedArea (DirtyArea&) const;
    void addAuroraArea (juce::RectangleList<int>&) const;
    void clearParticleCells();
    void markParticleCells();
    void gatherParticleCells (std::vector<juce::Rectangle<int>>&) const;
    void repaintFrameAreas();
    void askFor (juce::Rectangle<int>, bool particleCell);
    float diameter() const;
    juce::Point<float> centre() const;
    juce::Point<float> pointAt (double longitudeDeg, float radius) const;

    // (The masks' hatching is laid into their images directly, through the
    // transform to their pixels.)
    void drawWheelBase (juce::Graphics&, juce::Image&, const juce::AffineTransform& toPixels);
    void drawWheelBackground (juce::Graphics&);
    void drawWheelOverlay (juce::Graphics&);

    void drawRings (juce::Graphics&, float d, juce::Image&, const juce::AffineTransform& toPixels);
    void hatchRing (juce::Image&, const juce::AffineTransform& toPixels, const juce::EdgeTable* clip, juce::Colour,
                    float inner, float outer, float spacing, float angleDegrees, float thickness) const;
    void drawTicks (juce::Graphics&, float d);
    void drawHouses (juce::Graphics&, float d);
    void drawSunEmblem (juce::Graphics&, float d, juce::Image&, const juce::AffineTransform& toPixels);
    void drawBodies (juce::Graphics&, float d);
    void drawAscendant (juce::Graphics&, float d);
    void drawTimeLabel (juce::Graphics&, float d);
    void drawHint (juce::Graphics&, float d, float top);
    void drawAspectLines (juce::Graphics&, float alpha, float alphaPerStrength, float width, float widthPerStrength) const;
    void drawAurora (juce::Graphics&, float d, const Drives&);
    void drawParticles (juce::Graphics&);
    void drawSunDisc (juce::Graphics&, float d, const Drives&);

    // Where the disc's opaque picture covers what lies beneath it: a radius
    // in device pixels (0 for nowhere), and the pieces of a circle less that.
    float discHoleRadius() const;
    void coverOnGrid (float radius, std::vector<juce::Rectangle<int>>& pieces) const;
    void drawPieces (juce::Graphics&, const juce::Image&, juce::Point<int> origin,
                     const std::vector<juce::Rectangle<int>>& pieces) const;
    // How far from the centre the sun disc's drawing reaches.
    float discReach (const Drives&) const;
    // The strokes and the disc's picture every piece of a frame draws.
    void prepareFrame (float strokeAccuracy);
    void makeDiscPicture (float scale);

    // A part of the sun disc kept at the screen's density with its corner on
    // a whole device pixel, so that drawing it is a plain blit.
    struct DeviceLayer
    {
        juce::Image image;
        juce::Point<int> origin; // device pixels, from the grid's shifted origin
        float scale = 1.0f;
        juce::Point<float> shift; // of the device's grid under the wheel, 0..1
        bool clear = false; // every pixel of the image is clear (as made)
    };

    // (A layer that reuses the previous image's pixels, or a kept image of a
    // wheel gone, clears them first, unless told that the caller writes or
    // clears every pixel it needs.)
    DeviceLayer makeLayer (float radius, float scale, juce::Image previous = {},
                           juce::Image::PixelFormat format = juce::Image::ARGB, bool clearPrevious = true) const;
    // Where makeLayer places a layer of the radius (no image), and half its
    // width in device pixels.
    DeviceLayer makeLayerPlace (float radius, float scale) const;
    static int layerHalf (float radius, float scale);
    static juce::AffineTransform layerTransform (const DeviceLayer&);
    static void prepareLayerGraphics (juce::Graphics&, const DeviceLayer&);
    static void drawLayer (juce::Graphics&, const DeviceLayer&, float opacity = 1.0f);
    void makeSunLayers (float scale);
    void makeDiscContent (float scale);

    juce::Path waveformRing (float d) const;
    void moveParticles (const Drives&);

    AstroState sky;
    SkyPartials partials {};
    Waveform waveform {};
    std::uint64_t skyHash = 0;
    float ringReach = waveformBaseRadius; // the waveform ring's largest radius, of d
    bool animationInputsChanged = false;

    // What the animated layer shows of the space weather, taken at each tick
    // (and at each paint of the whole wheel): a paint of a part between a
    // new sky and the next tick keeps drawing what the rest shows.
    Drives shownDrives;
    float shownTint = 0.0f;

    // A whole repaint the wheel asked for itself, and a repaint of the disc
    // asked for by a tick: only these draw a new chart or a new disc picture
    // (a paint of some other part draws the ones shown).
    bool wholeRepaintAsked = true;
    bool discRepaintAsked = false;
    // A tick asked for its frame as the bands of one rectangle: the paint
    // draws what was asked for in one go.
    bool askedInOneGo = false;
    void repaintWhole();

    juce::Image sunImage;
    juce::Image sunTexture;
    int textureTick = 0;

    juce::Image background;

    // What the chart's base and the sun's layers were drawn for: the
    // wheel's size, the image's size and format, the density, the grid's shift, the colours
    // they use and the solar wind (which sets the corona).
    struct ChartKey
    {
        int componentWidth = 0, componentHeight = 0, width = 0, height = 0;
        juce::Image::PixelFormat format = juce::Image::UnknownFormat;
        float scale = 0.0f;
        juce::Point<float> shift;
        juce::uint32 ground = 0, ink = 0, gold = 0;
        float wind = -1.0f;

        bool operator== (const ChartKey& o) const noexcept
        {
            return componentWidth == o.componentWidth && componentHeight == o.componentHeight
                && width == o.width && height == o.height && format == o.format && scale == o.scale && shift == o.shift
                && ground == o.ground && ink == o.ink && gold == o.gold && wind == o.wind;
        }
    };

    // The masks that depend only on the key (the wheel's size, the image's,
    // the density, the grid's shift and the ink's alpha): every wheel in the
    // process with the same key shares one set, drawn by the first of them.
    struct Masks
    {
        juce::Image base;
        DeviceLayer emblem, hatch;
    };

    friend class SharedWheelMasks;
    Masks makeMasks (float scale, juce::Point<float> shift, int width, int height);

    juce::Image baseMask; // the ink's coverage of the rings, ticks and dashed orbits
    ChartKey baseMaskKey, sunLayersKey;
    bool opaqueGround = false;
    float backgroundScale = 0.0f;
    juce::Point<float> backgroundShift; // what devicePixelShift gave when it was drawn
    bool backgroundDirty = true;
    int backgroundRedraws = 0;
    juce::Path ring; // the waveform ring at the size the cached layer was drawn for
    juce::AffineTransform chartTransform; // from the wheel's points to the chart's pixels
    std::vector<juce::Rectangle<int>> chartPieces, coronaPieces; // what a blit of the chart or the corona covers
    mutable std::vector<juce::Rectangle<int>> pieceParts; // a blit's pieces within the clip

    DeviceLayer coronaLayer, glazeLayer, discContent;

    // On its own ground the chart is opaque, so that the chart with the
    // corona laid over it is the same on every frame wherever no particle
    // lies between them: it is kept as one picture of the corona's square,
    // made at the second paint after either changes (a new look's first
    // paint does not wait for it), and what it was made for.
    DeviceLayer chartUnderCorona;
    std::array<int, 2> chartUnderCoronaKey { -1, -1 }, chartUnderCoronaSeen { -1, -1 };
    int coronaGeneration = 0;
    bool coronaOverChart = false; // this paint draws the chart under the corona from that picture
    // This paint's pieces: the chart's outside that square and inside it,
    // and under the particles that reach into it, the chart again and the
    // corona over them.
    std::vector<juce::Rectangle<int>> chartOutside, chartInside, chartUnderParticles, coronaOverParticles;
    juce::RectangleList<int> particleReach;
    std::vector<juce::uint32> chartUnderCoronaRow; // a row of it as made, before it is packed
    void makeChartUnderCorona();
    void splitChartPieces();
    DeviceLayer hatchLayer;  // a mask of the disc's hatching, made with the chart's masks
    DeviceLayer emblemLayer; // a mask of the sun's emblem, made with them too
    float coronaRadius = 0.0f; // the radius of the corona's gradient
    bool discContentDirty = true;
    int discContentGeneration = 0;
    std::vector<int> columnSources; // the pixelated disc's texture column per screen column
    std::vector<std::pair<float, float>> sunTexelPlaces; // the sun texture's pixels' squared radius and edge, of its size

    // The pixelated looks' content is not kept as a picture: every pixel of
    // it is a texture pixel, so the disc's picture takes each row straight
    // from a copy of the texture as it was when the content was made (the
    // texture is drawn again in place on the next tick). The content's
    // square within a layer of the disc's picture's place and size, and the
    // texture row of each of its rows (its columns: columnSources).
    struct PixelatedContent
    {
        bool valid = false;
        DeviceLayer place; // the layer's place, as makeLayer places it (no image)
        int size = 0;      // the layer's width and height
        juce::Rectangle<int> area;
        int textureWidth = 0;
        std::vector<juce::uint32> texels;
        std::vector<int> rowSources;
    };
    PixelatedContent pixelated;
    std::array<float, 8> lastStretchKey {}; // what the content's layer was last stretched for (none: clear it)
    std::vector<juce::uint32> pixelatedRow; // one row of it, worked out
    int pixelatedRowSource = -1;           // the texture row pixelatedRow holds
    const juce::uint32* pixelatedRowOf (int y);
    void layPixelatedContent (DeviceLayer&);
    std::vector<double> gradientSteps; // where each colour of a sun gradient begins, by squared distance

    // Everything the disc shows inside its edge, in one layer, and what it
    // was made for.
    struct DiscPictureKey
    {
        int background = -1, content = -1, viewMode = -1;
        juce::uint8 shade = 0, hatch = 0;
        float scale = 0.0f;

        bool operator== (const DiscPictureKey& o) const noexcept
        {
            return background == o.background && content == o.content && viewMode == o.viewMode && shade == o.shade
                && hatch == o.hatch && scale == o.scale;
        }
    };

    // What lies over the disc's content (the glaze, and in view modes 0
    // and 1 the shade, the hatching and the aspect lines), and the disc's
    // whole picture: its fill, its content and that cover.
    DeviceLayer discCover, discPicture;
    DiscPictureKey discCoverKey, discPictureKey;

    // The waveform ring's stroke at the level's width, and what it was made
    // for; the aurora's arcs of the frame.
    juce::Path ringStroke;
    float ringStrokeWidth = -1.0f, ringStrokeScale = 0.0f;
    int ringStrokeGeneration = -1;
    // Its edge table, kept while the ring and the level stay as they are.
    KeptPathTable ringTable;
    std::array<juce::Path, 5> auroraArcs;

    // Each body's letters, plain and retrograde, set in a box at the origin.
    std::array<juce::GlyphArrangement, 2 * numBodies> bodyLetters;

    // What a frame changed, and what the frames asked to be repainted since
    // the last paint.
    std::unique_ptr<DirtyArea> frameArea;
    std::vector<juce::Rectangle<int>> askedAreas, askedCells;
    juce::RectangleList<int> frameParts; // a frame's areas, for the tick
    std::vector<juce::Rectangle<int>> frameCells;
    bool drawingCells = false; // the paint is drawing the particles' cells

    std::vector<WindParticle> particles;
    std::vector<juce::uint8> particleCellsMarked; // row by row
    int particleGridColumns = 0;
    juce::Random random;
    float clock = 0.0f;

    int lastDragX = 0;
    int draggedBody = -1;
    juce::Point<float> mouseDownPosition;
    bool dragged = false;
    bool labelPressed = false;
    juce::Rectangle<int> timeLabelArea;

    int viewMode = 1;
    float level = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SkyWheel)
};
