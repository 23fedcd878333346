/*
 * Strokes five wobbling arcs once, fills them at a pulsing alpha, and works out the pixels they
 * can reach. The stroke shapes pass from prepare to draw through the arcs member, while draw works
 * out each phase again for the alpha alone. So prepare has to run first, with the same clock and
 * kp, or brightness and shape drift apart. The area depends on no clock, so it covers the arcs at
 * any phase.
 */
#include "views/WheelAurora.h"

#include <cmath>

#include "toolkit/SoftwareBlit.h"
#include "toolkit/Theme.h"

void WheelAurora::prepare (const WheelGeometry& geo, float clock, float kp, float strokeAccuracy)
{
    if (! shows (kp))
        return;

    const float d = geo.diameter();
    const auto c = geo.centre();
    const juce::PathStrokeType stroke (1.0f + 2.0f * kp);

    for (int j = 0; j < 5; ++j)
    {
        // 1.257 is about a fifth of a turn in radians, which spaces the five arcs evenly.
        const float f = 0.4f * clock + 1.257f * (float) j;
        const float r = 0.475f * d + 3.0f * std::sin (f);

        juce::Path arc;
        arc.addCentredArc (c.x, c.y, r, r, 0.0f, f, f + 1.1f + 0.6f * kp, true);
        arcs[(size_t) j].clear();
        stroke.createStrokedPath (arcs[(size_t) j], arc, {}, strokeAccuracy);
    }
}

void WheelAurora::draw (juce::Graphics& g, float clock, float kp) const
{
    const float k = kp;

    if (! shows (k))
        return;

    const auto& p = getPalette();
    const auto clip = g.getClipBounds().toFloat();

    for (int j = 0; j < 5; ++j)
    {
        const auto& arc = arcs[(size_t) j];

        // The clip's bounding box is the cheap test; a clip of several rectangles may still miss
        // the arc inside that box.
        if (! clip.intersects (arc.getBounds()) || ! g.clipRegionIntersects (arc.getBounds().getSmallestIntegerContainer()))
            continue;

        const float f = 0.4f * clock + 1.257f * (float) j;
        const float alpha = juce::jmax (0.0f, (0.18f + 0.14f * std::sin (1.3f * f)) * k);

        g.setColour (p[j % 2 == 0 ? 7 : 8].withAlpha (alpha));
        fillPathWithinItsBounds (g, arc);
    }
}

// The arcs sweep round the whole ring between them. The rows meet on whole
// pixels and none overlaps another, so that no row is cut through the ring:
// a shape drawn in two parts split across it would not meet itself to the
// bit where it crosses the cut.
void WheelAurora::addArea (juce::RectangleList<int>& area, const WheelGeometry& geo, float kp)
{
    if (! shows (kp))
        return;

    const float d = geo.diameter();
    const auto c = geo.centre();
    // The 3 matches the radius wobble in prepare, and the next term is half the stroke width:
    // change them together. With d = 400 and kp = 1 the ring runs from 184.5 to 195.5.
    const float inner = 0.475f * d - 3.0f - 0.5f * (1.0f + 2.0f * kp) - 1.0f;
    const float outer = 0.475f * d + 3.0f + 0.5f * (1.0f + 2.0f * kp) + 1.0f;
    const auto bounds = geo.bounds();

    // Converting a non-finite or huge float to int below would be undefined.
    if (! (std::isfinite (inner) && std::isfinite (outer)) || outer > 1.0e5f)
        return;

    constexpr int rows = 16;
    const int top = (int) std::floor (c.y - outer), bottom = (int) std::ceil (c.y + outer);

    for (int i = 0; i < rows; ++i)
    {
        const int y0 = top + (bottom - top) * i / rows, y1 = top + (bottom - top) * (i + 1) / rows;

        if (y1 <= y0)
            continue;

        const float above = (float) y0 - c.y, below = (float) y1 - c.y;
        // The outer circle is widest at the row's nearest height and the hole narrowest at its
        // farthest, so the runs cover the ring over the whole row.
        const float nearest = above <= 0.0f && below >= 0.0f ? 0.0f : juce::jmin (std::abs (above), std::abs (below));
        const float farthest = juce::jmax (std::abs (above), std::abs (below));
        const float xo = std::sqrt (juce::jmax (0.0f, outer * outer - nearest * nearest));
        const float xi = inner > farthest ? std::sqrt (inner * inner - farthest * farthest) : 0.0f;
        const int left = (int) std::floor (c.x - xo), right = (int) std::ceil (c.x + xo);
        const int innerLeft = (int) std::ceil (c.x - xi), innerRight = (int) std::floor (c.x + xi);

        if (innerRight - innerLeft < 2)
        {
            area.add (juce::Rectangle<int>::leftTopRightBottom (left, y0, right, y1).getIntersection (bounds));
        }
        else
        {
            area.add (juce::Rectangle<int>::leftTopRightBottom (left, y0, innerLeft, y1).getIntersection (bounds));
            area.add (juce::Rectangle<int>::leftTopRightBottom (innerRight, y0, right, y1).getIntersection (bounds));
        }
    }
}
