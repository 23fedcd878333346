#pragma once

#include <array>

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/SkyPartial.h"
#include "views/DeviceLayer.h"
#include "views/SharedWheelMasks.h"
#include "views/WheelGeometry.h"
#include "world/AstroState.h"

// The sky wheel's chart: everything it shows that follows only the sky
// handed in, drawn into the wheel's cached image when that sky, the size,
// the density or the look changes. Its base (the rings with the hatched
// band, the ticks, the dashed orbits) is the same whatever the sky and is
// kept as masks of the ink's coverage, shared by the wheels of one size
// (SharedWheelMasks), with the sun's emblem and the hatching inside the sun
// disc; over the base laid through its mask go the houses with their
// numerals, the aspect lines, the emblem, the waveform ring, the bodies with
// their glyphs, the ascendant, the cloud veil, the solar-wind rings, the
// time label and the gesture hint.
//
// It draws into the images it is given, in the palette of the current
// theme, and keeps only each body's letters once set; what is drawn when,
// and everything that moves, is the wheel's.
class SkyChart
{
public:
    // The masks the chart's base, the emblem and the disc's hatching are
    // laid through, for a wheel of the geometry with an image of the size
    // at the density and grid shift given.
    static SharedWheelMasks::Masks makeMasks (const WheelGeometry&, float scale, juce::Point<float> shift, int width,
                                              int height);

    // The sky's own part of the chart, drawn over the base already laid into
    // the chart's image: g draws into that image through the chart's
    // transform, the emblem's mask is laid into it through its layer, and
    // the ring is the waveform ring of the sky's waveform. Returns the time
    // label's hit area.
    juce::Rectangle<int> draw (juce::Graphics& g, juce::Image& chart, const juce::AffineTransform& chartTransform,
                               const DeviceLayer& emblem, const juce::Path& ring, const WheelGeometry&,
                               const AstroState&, const SkyPartials&);

    // The aspect lines between the bodies on the body circle, each in its
    // type's colour at an alpha and width that grow with its strength; the
    // sun disc draws them again over its picture.
    static void drawAspectLines (juce::Graphics&, const AstroState&, const WheelGeometry&, float alpha,
                                 float alphaPerStrength, float width, float widthPerStrength);

    // The waveform ring: one cycle of the waveform round the disc, at the
    // wheel's size.
    static juce::Path waveformRing (const std::array<float, 512>& waveform, const WheelGeometry&);

private:
    // (The masks' hatching is laid into their images directly, through the
    // transform to their pixels.)
    static void drawBase (juce::Graphics&, juce::Image&, const juce::AffineTransform& toPixels, const WheelGeometry&);
    static void drawRings (juce::Graphics&, const WheelGeometry&, juce::Image&, const juce::AffineTransform& toPixels);
    static void hatchRing (juce::Image&, const juce::AffineTransform& toPixels, const juce::EdgeTable* clip, juce::Colour,
                           const WheelGeometry&, float inner, float outer, float spacing, float angleDegrees,
                           float thickness);
    static void drawTicks (juce::Graphics&, const WheelGeometry&);
    static void drawHouses (juce::Graphics&, const WheelGeometry&, const AstroState&);
    static void drawSunEmblem (juce::Graphics&, const WheelGeometry&, juce::Image&, const juce::AffineTransform& toPixels);
    void drawBodies (juce::Graphics&, const WheelGeometry&, const AstroState&, const SkyPartials&);
    static void drawAscendant (juce::Graphics&, const WheelGeometry&, const AstroState&);
    static juce::Rectangle<int> drawTimeLabel (juce::Graphics&, const WheelGeometry&, const AstroState&);
    static void drawHint (juce::Graphics&, const WheelGeometry&, float top);

    // Each body's letters, plain and retrograde, set in a box at the origin.
    std::array<juce::GlyphArrangement, 2 * AstroState::numBodies> bodyLetters;
};
