#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "toolkit/FrameTimer.h"
#include "views/MapAurora.h"
#include "views/MapNightSide.h"
#include "world/AstroState.h"
#include "world/QuakeList.h"
#include "world/RainMap.h"

class CorvaneProcessor;
class DirtyArea;
class PaintHelper;
struct Coastline;

// The world map of the editor: a Mercator strip from 78 degrees south to 78
// north with a graticule and the coastline, the latest global rain frames
// cycling over it, the day's earthquakes as pulsing markers, aurora ovals
// sized by the Kp index, the night side with its terminator, the subsolar
// point and a pin at the listener.
//
// Pressing and dragging moves the listener: each step names the point from
// the place atlas and relocates the engine there (live, 30 ms glides); the
// release commits the move, which asks the engine for a sample. Alt-pressing
// sets off a quake at the pressed point, heard as a thump weakened and
// delayed by its distance from the listener; a press on a quake marker also
// swells the rumble.
//
// The strip reads the engine only through copies taken under the engine lock
// (the sky every 0.48 s, the rain and quakes when the engine's imagery version
// moves) and changes it only through the engine's and the processor's own
// operations. Message thread only.
class MapStrip : public juce::Component,
                 public FrameTimer
{
public:
    static constexpr int timerIntervalMs = 40;
    static constexpr float tickSeconds = 0.04f;
    static constexpr float skyCopySeconds = 0.48f;
    static constexpr float rainFrameSeconds = 0.6f;

    // The latitudes of the strip's top and bottom edges.
    static constexpr double edgeLatitudeDeg = 78.0;

    // A press closer than this to a quake's centre swells the rumble.
    static constexpr float quakeGrabDistance = 9.0f;

    // The geomagnetic poles the aurora ovals are drawn round.
    static constexpr double northPoleLatDeg = 80.7, northPoleLonDeg = -72.7;
    static constexpr double southPoleLatDeg = -80.7, southPoleLonDeg = 107.3;

    struct Place
    {
        double latitude = 0.0;   // degrees north
        double longitude = 0.0;  // degrees east
    };

    explicit MapStrip (CorvaneProcessor& processor);
    ~MapStrip() override;

    // Called after every move of the listener (each drag step and the
    // release); the editor forwards it to the sky page.
    std::function<void()> onMoved;

    //==========================================================================
    // Projection at the strip's size. Latitudes beyond +-85 degrees count as
    // +-85; 78 degrees lie on the edges.
    float lonToX (double longitudeDeg) const noexcept;
    float latToY (double latitudeDeg) const noexcept;
    // A Mercator ordinate ln tan (45 + lat / 2) to y.
    float mercToY (double ordinate) const noexcept;
    // The place under a point; the longitude is not held to -180..180.
    Place placeAt (juce::Point<float> point) const noexcept;

    // The same for any size, as the coast path is built.
    static float lonToX (double longitudeDeg, float width) noexcept;
    static float latToY (double latitudeDeg, float height) noexcept;
    static float mercToY (double ordinate, float height) noexcept;
    static Place placeAt (juce::Point<float> point, float width, float height) noexcept;

    // The coastline projected onto a strip of that size: a sub-path for every
    // polyline, and a new one wherever a line steps across the date line.
    static juce::Path makeCoastPath (const Coastline& coast, float width, float height);

    // The night side for the sun's declination and subsolar longitude: the
    // terminator from the left edge to the right, closed along the bottom
    // edge when the sun stands north (a declination within 0.05 degrees of
    // the equator counts as 0.05 north), else along the top edge.
    static juce::Path makeNightRegion (double declinationDeg, double subsolarLongitudeDeg, float width, float height);

    // How much of a quake's marker is left after ageDays: 1 for a quake of now
    // or the future, falling to 0.2 at 0.8 days and staying there.
    static float quakeFade (double ageDays) noexcept;

    // The Kp the aurora ovals are drawn for: 2 when it is missing, held to
    // 0..9; below 1 no ovals are drawn.
    static float auroraKp (float kp) noexcept;

    // The word for the rain at the listener: "dry", "light rain", "rain" or
    // "heavy rain".
    static juce::String rainWord (float rainHere);

    // The status line at the bottom right: the place, the quakes of the day
    // and the rain at the listener.
    juce::String getStatusText() const;

    // Moves the listener to the place under a point (the longitude held to
    // -180..180), as a press, each drag step and the release do: names it
    // from the place atlas, relocates the engine there and calls onMoved. On
    // commit it also asks the engine for the place's name and, when the sky
    // shows a chosen moment rather than the present, for fresh imagery (a
    // sky that follows the present samples anew after a committed move).
    void moveListener (juce::Point<float> point, bool commit);

    //==========================================================================
    // One tick of the timer's work (the timer does nothing while the strip is
    // hidden or off screen): the clocks run on, the sky is copied every 0.48
    // s, the imagery when its version moved, and the strip repaints what
    // changed: all of it for a new sky, new imagery or the next rain frame,
    // else only the moving parts where they were and where they are now (the
    // pin's pulse, the quakes' ripples, the aurora when its pulse shows).
    void tick();

    // What the strip holds, for the sky page and for checks.
    const AstroState& getSky() const noexcept { return sky; }
    const RainMap& getRain() const noexcept { return rain; }
    const QuakeList& getQuakeList() const noexcept { return quakes; }
    const juce::Path& getCoastPath() const noexcept { return coastPath; }
    float getClock() const noexcept { return clock; }
    // The pieces the ticks asked to be repainted since the last paint; empty
    // when nothing was asked or the whole strip was (repaint()).
    juce::RectangleList<int> getRequestedPieces() const;

    // What the paints did, for checks: how many times a kept picture was
    // drawn afresh, and how many pieces were painted by copying the still
    // picture (the moving parts drawn over it) or by drawing every layer.
    struct PaintCounts
    {
        std::int64_t picturesDrawn = 0, piecesFromStill = 0, piecesLayered = 0;
    };
    const PaintCounts& getPaintCounts() const noexcept { return counts; }
    bool isDragging() const noexcept { return dragging; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void timerCallback() override;

protected:
    // The copies the strip draws from (tests set them to draw a chosen sky).
    AstroState sky;
    RainMap rain;
    QuakeList quakes;
    int seenImageryVersion = 0;
    float clock = 0.0f;
    float copyTimer = 0.0f;

private:
    // What the animated parts cover now.
    void addAnimatedArea (DirtyArea&) const;

    // Whether a sky copy draws differently from the one shown.
    static bool drawsTheSame (const AstroState& a, const AstroState& b);

    // The ovals (none below Kp 1), with their images made for the pixel
    // density when it is given.
    const MapAurora& auroraFor (float scale = 0.0f) const;
    // The alphas of the wide and the thin stroke at the clock.
    std::pair<juce::uint8, juce::uint8> auroraAlphas() const;

    void postQuakeAt (juce::Point<int> point);
    void swellRumbleAt (juce::Point<float> point);

    // A drawing kept at the screen's pixel density and made again only when
    // what it shows changes; drawn back as a plain blit.
    using LayerKey = std::array<std::int64_t, 4>;   // what a layer was drawn for

    struct Layer
    {
        juce::Image image;
        float scale = 0.0f;
        juce::Point<float> shift; // of the device's grid under the strip, 0..1
        LayerKey key {};
        juce::RectangleList<int> ink; // for a rain layer: the boxes that hold any of its pixels
    };

    // The device pixels a layer covers at a pixel density and shift of the
    // device's grid.
    juce::Point<int> layerSize (float scale, juce::Point<float> shift) const;
    // Draws the layer afresh unless it was drawn for this key and scale;
    // true when it did. Handed a paint helper, the drawing (and what is to be
    // done once it is drawn) runs there: the layer is ready once the helper
    // has finished.
    bool refreshLayer (Layer&, const LayerKey&, float scale, bool opaque,
                       std::function<void (juce::Graphics&)> draw, PaintHelper* helper = nullptr,
                       std::function<void()> drawn = {});
    static void drawLayer (juce::Graphics&, const Layer&, float opacity = 1.0f);
    Layer& groundLayer (float scale);       // ground, graticule and coast
    Layer& nightLayer (float scale, PaintHelper* helper = nullptr); // the hatched night side and its outline
    Layer& topLayer (float scale);          // the frames, the caption and the status line
    juce::Rectangle<int> captionBox() const; // where the caption's box can lie
    juce::Rectangle<int> statusBox() const;  // where the status line's box can lie
    const Layer* rainLayer (float scale);   // the rain frame of the moment, scaled to the strip
    const Layer& baseLayer (float scale);   // the ground, with the rain frame of the moment over it when there is one
    // The boxes of the night layer that hold any of its pixels, found when
    // it is drawn: its blend is held to them, the day side holding none.
    void findNightInk();
    // The boxes of a layer that hold any of its pixels, in the strip's
    // points, each a little larger than its pixels and reaching a number of
    // device pixels further to either side.
    static juce::RectangleList<int> findInk (const Layer&, int pad);

    // The ground (with the rain of the moment) and the night side over it,
    // as one opaque picture: what lies beneath the moving parts but the
    // quakes, made when either changes, for the pieces the ticks repaint.
    const Layer& stillLayer (float scale);

    // The whole picture, drawn once for each piece that a tick asked for:
    // from the still picture when no quake's ripple reaches into the piece,
    // else layer by layer.
    void paintPiece (juce::Graphics&, float scale);
    void paintLayers (juce::Graphics&, float scale);
    // The ovals as they lie beneath the night side, blended pixel by pixel
    // into a copy of the still picture over the piece, which is then copied
    // to the screen: what drawing the layers makes, with the renderer's sums.
    void paintFromStill (juce::Graphics&, float scale);
    bool quakeReaches (juce::Rectangle<float> area) const;
    // The frames, the caption and the status line where the clip meets them.
    void drawTop (juce::Graphics&, float scale);

    void drawGraticule (juce::Graphics&) const;
    void drawQuakes (juce::Graphics&) const;
    void drawAurora (juce::Graphics&) const;
    void drawNightSide (juce::Graphics&) const;
    void drawSun (juce::Graphics&) const;
    void drawPin (juce::Graphics&) const;
    void drawFrames (juce::Graphics&) const;
    void drawCaption (juce::Graphics&) const;
    void drawStatus (juce::Graphics&) const;

    CorvaneProcessor& processor;
    juce::Path coastPath;
    mutable MapNightSide nightSide; // with the hatching over the whole strip, a mask
    juce::Image coastMask;         // the pixels its outline at 0.8 px covers, for coastStrokeSize, coastStrokeScale and coastMaskShift
    float coastStrokeScale = 0.0f;
    juce::Rectangle<int> coastStrokeSize;
    juce::Point<float> coastMaskShift;
    Layer ground, night, top, still;
    juce::Image piecePicture;              // the still picture with the ovals blended in where pieces were painted
    std::int64_t piecePictureOf = -1;      // the still picture it was copied from (its draw count)
    std::int64_t stillDraws = 0;           // how many of counts.picturesDrawn were the still picture's
    PaintCounts counts;
    std::vector<juce::Image> rainSources;   // the frames the rain layers were made from
    std::vector<Layer> rainLayers;          // one per frame, made (or found shared) when first shown
    std::vector<Layer> groundAndRain;       // the ground with each frame's layer blended over it, opaque
    juce::RectangleList<int> nightInk;      // where the night layer has pixels
    mutable MapAurora aurora;
    std::unique_ptr<DirtyArea> frameArea; // what the ticks asked to be repainted
    bool dragging = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MapStrip)
};
