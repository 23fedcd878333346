#pragma once

#include <cmath>

#include <juce_graphics/juce_graphics.h>

#include "world/AstroState.h"
#include "world/DegreeMath.h"

// Where things lie on the sky wheel: its size, centre and diameter, its
// rings' radii, and the point of a longitude at a radius. Every room of the
// wheel (the chart, the sun disc, the aurora, the frames) works from one of
// these, taken from the wheel's size when it is drawn; nothing here changes
// the wheel.
//
// Longitude L is drawn at the screen angle 180 - L (counter-clockwise from
// three o'clock): 0 degrees lies at the left, 90 at the top, 180 at the right
// and 270 at the bottom.
struct WheelGeometry
{
    // Radii as fractions of the wheel's diameter d = min (width, height).
    static constexpr float outerRingRadius = 0.485f;
    static constexpr float bandRadius = 0.455f;
    static constexpr float zodiacRadius = 0.42f;
    static constexpr float innerBandRadius = 0.39f;
    static constexpr float bodyCircleRadius = 0.355f;
    static constexpr float waveformBaseRadius = 0.185f;
    static constexpr float waveformDepth = 0.085f;
    static constexpr float sunDiscRadius = 0.236f;

    int width = 0, height = 0;

    float diameter() const noexcept { return (float) juce::jmin (width, height); }
    juce::Point<float> centre() const noexcept { return { (float) width * 0.5f, (float) height * 0.5f }; }
    juce::Rectangle<int> bounds() const noexcept { return { width, height }; }

    // The screen point of an ecliptic longitude at a radius in pixels.
    juce::Point<float> pointAt (double longitudeDeg, float radius) const noexcept
    {
        const double a = (180.0 - longitudeDeg) * degreesToRadians;
        const auto c = centre();
        return { c.x + radius * (float) std::cos (a), c.y - radius * (float) std::sin (a) };
    }

    // A body's point at a radius, where the sky has it.
    juce::Point<float> bodyPoint (const AstroState& sky, int body, float radius) const noexcept
    {
        return pointAt (sky.eclLongDeg[juce::jlimit (0, AstroState::numBodies - 1, body)], radius);
    }

    static juce::Rectangle<float> circleBounds (juce::Point<float> c, float r) noexcept
    {
        return { c.x - r, c.y - r, 2.0f * r, 2.0f * r };
    }

    static juce::Rectangle<float> boxAround (juce::Point<float> c, float w, float h) noexcept
    {
        return { c.x - w * 0.5f, c.y - h * 0.5f, w, h };
    }
};
