#pragma once

#include <array>

#include <juce_gui_basics/juce_gui_basics.h>

#include "views/WheelGeometry.h"

// The aurora over the sky wheel's outer ring while the K index is up
// (k = Kp / 9 above 0.12): five arcs swinging round just inside the outer
// ring with the animation's clock, in the two aurora colours by turns,
// wider and brighter with k. The arcs' strokes are made once a frame for
// every piece of it to fill; the ring they sweep is part of what a frame
// repaints. It keeps only the strokes and draws into the Graphics given.
class WheelAurora
{
public:
    // Whether arcs show at all at a k.
    static bool shows (float kp) noexcept { return kp > 0.12f; }

    // The arcs' strokes at the clock, as Graphics::strokePath makes them at
    // the accuracy of the density (nothing is made where they do not show).
    void prepare (const WheelGeometry&, float clock, float kp, float strokeAccuracy);

    // The arcs that meet the clip, filled each at its alpha of the clock.
    void draw (juce::Graphics&, float clock, float kp) const;

    // The ring the arcs run in (with a pixel round it for their
    // antialiasing), as the rows of a grid within the wheel, each row's one
    // or two runs added to the area.
    static void addArea (juce::RectangleList<int>& area, const WheelGeometry&, float kp);

private:
    std::array<juce::Path, 5> arcs;
};
