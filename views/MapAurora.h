#pragma once

#include <memory>
#include <utility>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

class DirtyArea;

// The aurora ovals of the world map strip: round each geomagnetic pole, the
// points at an angular radius that grows with the Kp index, each oval
// stroked twice in the aurora colour (wide and faint, then thin) and pulsing
// slowly with the strip's clock; none below Kp 1.
//
// The ovals are kept until the Kp or the strip's size changes. Each stroke is
// drawn once at full strength into an image at the pixel density last asked
// for, with the stretches of each of its rows that either stroke covers and
// the boxes along the oval that its wide stroke covers (what a frame repaints
// when the pulse shows); every frame draws the images at the pulse's
// strength. It keeps only that; when it is drawn, and over what, is the
// strip's. Message thread only.
class MapAurora
{
public:
    MapAurora();
    ~MapAurora();
    MapAurora (MapAurora&&) noexcept;
    MapAurora& operator= (MapAurora&&) noexcept;

    // The ovals for a Kp (none below 1) at a strip's size, and their strokes'
    // images for a pixel density (when it is above 0), the shift of the
    // device's grid under the strip and the colour; each made again only
    // when what it was made for changed.
    void update (float kp, int width, int height, float scale, juce::Point<float> shift, juce::Colour colour);

    // The alphas of the wide and the thin stroke at a Kp and the clock, of
    // the colour.
    static std::pair<juce::uint8, juce::uint8> alphasAt (float kp, float clock, juce::Colour colour);

    // The strokes' images where the clip meets them, at the strength of the
    // Kp and the clock.
    void draw (juce::Graphics&, float clock) const;

    // The ovals blended into a picture's pixels within a device area, as
    // drawing them over the ground and the night side over them blends them
    // (the renderer's sums, a run's first pixel a hair stronger): each pixel
    // a stroke covers is the ground's, the wide and the thin stroke at their
    // alphas, then the night side's; others are left as they are. The ground
    // and the night side are pictures of the strip at the density.
    void blendBeneath (juce::Image::BitmapData& picture, const juce::Image::BitmapData& ground,
                       const juce::Image::BitmapData& night, juce::Rectangle<int> device,
                       std::pair<juce::uint8, juce::uint8> alphas) const;

    // The device pixels an oval's images cover.
    juce::Rectangle<int> imageArea (int oval) const { return wide[oval].getBounds() + origin[oval]; }

    float kp = -1.0f;
    int width = -1, height = -1;
    juce::Path ovals[2];
    float scale = 0.0f;
    juce::Point<float> shift;
    juce::uint32 colour = 0;
    juce::Image wide[2], thin[2];
    juce::Point<int> origin[2];   // device pixels
    // Where either stroke of an oval has pixels: for each image row, the
    // index in runs[i] of its first stretch (one entry more than rows),
    // and the stretches in image columns.
    std::vector<int> rowRuns[2];
    std::vector<juce::Range<int>> runs[2];
    juce::Rectangle<float> bounds[2];
    std::unique_ptr<DirtyArea> area;
};
