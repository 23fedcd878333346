#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/SkyPartial.h"
#include "toolkit/FrameTimer.h"
#include "views/ChartPieces.h"
#include "views/DeviceLayer.h"
#include "views/SkyChart.h"
#include "views/SolarWindParticles.h"
#include "views/SpaceWeatherDrives.h"
#include "views/SunDisc.h"
#include "views/SunTexture.h"
#include "views/WheelAurora.h"
#include "views/WheelFrameScheduler.h"
#include "views/WheelGeometry.h"
#include "views/WheelLayerKey.h"
#include "world/AstroState.h"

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
// This file holds the component: the sky handed in, its geometry, hit
// testing, the mouse, the animation's clock and level, and the order of its
// painting. What it paints in depth has rooms of its own: the chart drawn
// into the cached image (SkyChart), the sun disc and its corona (SunDisc)
// with the procedural sun (SunTexture), the aurora (WheelAurora), the solar
// wind's particles (SolarWindParticles), the pieces the chart and the corona
// are blitted in (ChartPieces), and what each frame repaints
// (WheelFrameScheduler).
//
// Drawing is split in two layers. Everything that only depends on the sky
// handed in is drawn into a cached image at the screen's pixel density and
// drawn again only when a hash of what it shows changes, or the size, the
// pixel density or the look changes. The animated layer on top (aurora,
// solar wind, the sun disc) is drawn on every frame of a 33 ms timer that
// runs only while the wheel is on screen; the sun disc's slow parts are kept
// as images too, so a frame is mostly blits. When the chart is drawn afresh,
// the disc's layers and picture are made beside it on the paint helper's
// thread (they share no pixels and nothing the chart's drawing changes).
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
    static constexpr float outerRingRadius = WheelGeometry::outerRingRadius;
    static constexpr float bandRadius = WheelGeometry::bandRadius;
    static constexpr float zodiacRadius = WheelGeometry::zodiacRadius;
    static constexpr float innerBandRadius = WheelGeometry::innerBandRadius;
    static constexpr float bodyCircleRadius = WheelGeometry::bodyCircleRadius;
    static constexpr float waveformBaseRadius = WheelGeometry::waveformBaseRadius;
    static constexpr float waveformDepth = WheelGeometry::waveformDepth;
    static constexpr float sunDiscRadius = WheelGeometry::sunDiscRadius;

    // A press closer than this to a body grabs it.
    static constexpr float grabDistance = 14.0f;
    // A pointer that moved further than this since the press makes a drag.
    static constexpr float dragThreshold = 3.0f;

    // The gesture hint under the time label, and the smallest size it is
    // still drawn at on a small wheel.
    static constexpr float hintHeight = 10.5f;
    static constexpr float smallestHintHeight = 8.0f;

    using WindParticle = SolarWindParticles::WindParticle;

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
    void seedParticles (juce::int64 seed) { wind.seed (seed); }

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

    // The procedural sun's noise, grain and colours (SunTexture's).
    static float fractalNoise (float a, float b) { return SunTexture::fractalNoise (a, b); }
    static float valueNoise (float a, float b) { return SunTexture::valueNoise (a, b); }
    static float latticeHash (int x, int y) { return SunTexture::latticeHash (x, y); }
    static void sunGrainRow (float* out, int n, int row, float clock, float grain)
    {
        SunTexture::grainRow (out, n, row, clock, grain);
    }
    static juce::Colour sunTextureColour (float u) { return SunTexture::colourAt (u); }
    static void sunColourRow (const float* shades, const float* fades, juce::uint32* out, int n)
    {
        SunTexture::colourRow (shades, fades, out, n);
    }
    using SunTextureStop = SunTexture::Stop;
    static std::array<SunTextureStop, 5> sunTextureStops() { return SunTexture::stops(); }

    // "YYYY-MM-DD  HH:MM utc" of a moment, proleptic Gregorian.
    static juce::String formatTimeLabel (std::int64_t utcMs);

    // What the drawing and the gestures leave behind, for the sky page's
    // tests and for checks.
    juce::Rectangle<int> getTimeLabelArea() const noexcept { return timeLabelArea; }
    int getBackgroundRedrawCount() const noexcept { return backgroundRedraws; }
    const juce::Image& getSunTexture() const noexcept { return sunTexture.getImage(); }
    const std::vector<WindParticle>& getParticles() const noexcept { return wind.get(); }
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
    // round its areas (WheelFrameScheduler's).
    static std::vector<juce::Rectangle<int>> bandsWithoutEmptyCorners (juce::Rectangle<int> all,
                                                                      const juce::RectangleList<int>& parts,
                                                                      const std::vector<juce::Rectangle<int>>& cells,
                                                                      juce::Point<float> centre, float reach)
    {
        return WheelFrameScheduler::bandsWithoutEmptyCorners (all, parts, cells, centre, reach);
    }

private:
    WheelGeometry geometry() const noexcept { return { getWidth(), getHeight() }; }
    float diameter() const;
    juce::Point<float> centre() const;

    // The chart drawn afresh into the cached image, and beside it, on the
    // paint helper's thread, the sun's layers, content and picture where due.
    void redrawChart (float scale, juce::Point<float> shift, int width, int height, juce::Image::PixelFormat, bool sameSize,
                      bool discDue);
    // The disc's reach that a frame repaints (negative: no disc).
    float animatedDiscReach() const;
    void drawWheelOverlay (juce::Graphics&, bool cellsOnly);
    void drawSunDisc (juce::Graphics&, float d, const SpaceWeatherDrives&, bool cellsOnly);

    AstroState sky;
    SkyPartials partials {};
    Waveform waveform {};
    std::uint64_t skyHash = 0;
    float ringReach = waveformBaseRadius; // the waveform ring's largest radius, of d
    bool animationInputsChanged = false;

    // What the animated layer shows of the space weather, taken at each tick
    // (and at each paint of the whole wheel): a paint of a part between a
    // new sky and the next tick keeps drawing what the rest shows.
    SpaceWeatherDrives shownDrives;
    float shownTint = 0.0f;

    juce::Image sunImage;
    SunTexture sunTexture;
    int textureTick = 0;

    // The cached chart, its masks, and what it was drawn for.
    SkyChart chart;
    juce::Image background;
    juce::Image baseMask; // the ink's coverage of the rings, ticks and dashed orbits
    DeviceLayer hatchLayer;  // a mask of the disc's hatching, made with the chart's masks
    DeviceLayer emblemLayer; // a mask of the sun's emblem, made with them too
    WheelLayerKey baseMaskKey;
    bool opaqueGround = false;
    float backgroundScale = 0.0f;
    juce::Point<float> backgroundShift; // what devicePixelShift gave when it was drawn
    bool backgroundDirty = true;
    int backgroundRedraws = 0;
    juce::Path ring; // the waveform ring at the size the cached layer was drawn for
    juce::AffineTransform chartTransform; // from the wheel's points to the chart's pixels

    SunDisc disc;
    WheelAurora aurora;
    SolarWindParticles wind;
    ChartPieces pieces;
    WheelFrameScheduler frames { *this };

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
