#pragma once

#include <array>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "views/DeviceLayer.h"
#include "views/SolarWindParticles.h"
#include "views/WheelGeometry.h"

// The pieces in which a paint of the sky wheel blits its cached chart and
// the sun's corona: bands of device pixels covering the chart's circle (or,
// on the wheel's own ground, all of it) and the corona's, leaving out the
// middle of the disc, whose opaque picture covers whatever lies there. Each
// image is blitted in one go over the pieces within the clip.
//
// On its own ground the chart is opaque, so that the chart with the corona
// laid over it is the same on every frame wherever no particle lies between
// them: it is kept as one picture of the corona's square (RGB, a quarter
// fewer bytes to read), made at the second paint after either changes (a new
// look's first paint does not wait for it); under the particles that reach
// into that square the chart is laid again and the corona blended over them
// after they are drawn, as without the picture. It only reads the chart and
// the corona it is given; it keeps its pieces and that picture. Message
// thread only.
class ChartPieces
{
public:
    // This paint's pieces, on the grid of a chart image of the bounds at the
    // density and the grid's shift: the chart's circle of a radius (or, for
    // a negative one, the whole chart) and the corona's, less the disc's
    // hole (a radius in device pixels, 0 for none).
    void cover (const WheelGeometry&, float scale, juce::Point<float> shift, juce::Rectangle<int> chartBounds,
                float chartRadius, float coronaRadius, float holeRadius);

    // Whether this paint lays the chart under the corona from the kept
    // picture, where that can be done to the bit (possible: on the wheel's
    // ground, an RGB chart, a corona, and blits that lay whole pixels); the
    // key names the chart's and the corona's generations.
    void useChartUnderCorona (bool possible, const juce::Image& chart, const DeviceLayer& corona, std::array<int, 2> key,
                              const std::vector<SolarWindParticles::WindParticle>& particles);

    // The chart laid in its pieces within the clip.
    void drawChart (juce::Graphics&, const juce::Image& chart) const;
    // The corona blended in its pieces (over the particles, where the chart
    // under it came from the kept picture).
    void drawCorona (juce::Graphics&, const DeviceLayer& corona) const;

private:
    void coverOnGrid (float radius, std::vector<juce::Rectangle<int>>& pieces) const;
    void drawPieces (juce::Graphics&, const juce::Image&, juce::Point<int> origin,
                     const std::vector<juce::Rectangle<int>>& pieces) const;
    void makeChartUnderCorona (const juce::Image& background, const DeviceLayer& corona, std::array<int, 2> key);
    void splitChartPieces (const std::vector<SolarWindParticles::WindParticle>& particles);

    juce::Point<float> centre;
    float scale = 1.0f;
    juce::Point<float> shift;
    juce::Rectangle<int> chartBounds;
    float holeRadius = 0.0f;

    std::vector<juce::Rectangle<int>> chartPieces, coronaPieces; // what a blit of the chart or the corona covers
    mutable std::vector<juce::Rectangle<int>> pieceParts; // a blit's pieces within the clip

    DeviceLayer chartUnderCorona;
    std::array<int, 2> chartUnderCoronaKey { -1, -1 }, chartUnderCoronaSeen { -1, -1 };
    bool coronaOverChart = false; // this paint draws the chart under the corona from that picture
    // This paint's pieces: the chart's outside that square and inside it,
    // and under the particles that reach into it, the chart again and the
    // corona over them.
    std::vector<juce::Rectangle<int>> chartOutside, chartInside, chartUnderParticles, coronaOverParticles;
    juce::RectangleList<int> particleReach;
    std::vector<juce::uint32> chartUnderCoronaRow; // a row of it as made, before it is packed
};
