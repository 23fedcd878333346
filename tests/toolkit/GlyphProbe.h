#pragma once

#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

// Where the glyphs of a picture land: a software renderer that paints as
// usual and keeps, for every glyph it draws, the bounds of its outline in the
// picture's pixels. A text cut short (curtailed to its box, or ended with an
// ellipsis) draws fewer glyphs than it has letters; a text that runs under a
// neighbour has glyphs inside the neighbour's bounds. Spaces draw no glyph.

namespace glyphprobe
{

class Recorder : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    Recorder (const juce::Image& image, std::vector<juce::Rectangle<float>>& out)
        : juce::LowLevelGraphicsSoftwareRenderer (image), glyphs (out) {}

    void drawGlyph (int glyphNumber, const juce::AffineTransform& t) override
    {
        const auto& font = getFont();
        juce::Path outline;

        if (auto typeface = font.getTypefacePtr())
            typeface->getOutlineForGlyph (glyphNumber, outline);

        const float h = font.getHeight();
        const auto toPixels = stack->transform.getTransformWith (juce::AffineTransform::scale (h * font.getHorizontalScale(), h)
                                                                     .followedBy (t));
        glyphs.push_back (outline.getBoundsTransformed (toPixels));
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, t);
    }

private:
    std::vector<juce::Rectangle<float>>& glyphs;
};

// The glyphs a drawing routine draws into a picture of the given size at the
// scale (coordinates of the result are in the scaled picture's pixels).
template <typename Draw>
std::vector<juce::Rectangle<float>> glyphsOf (int width, int height, float scale, Draw&& draw)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, juce::roundToInt ((float) width * scale)),
                       juce::jmax (1, juce::roundToInt ((float) height * scale)), true);
    std::vector<juce::Rectangle<float>> glyphs;
    Recorder recorder (image, glyphs);
    juce::Graphics g (recorder);
    g.addTransform (juce::AffineTransform::scale (scale));
    draw (g);
    return glyphs;
}

// The glyphs whose centre lies in the area.
inline std::vector<juce::Rectangle<float>> within (const std::vector<juce::Rectangle<float>>& glyphs, juce::Rectangle<float> area)
{
    std::vector<juce::Rectangle<float>> found;
    for (const auto& g : glyphs)
        if (area.contains (g.getCentre()))
            found.push_back (g);
    return found;
}

// The smallest rectangle holding every glyph given.
inline juce::Rectangle<float> extentOf (const std::vector<juce::Rectangle<float>>& glyphs)
{
    juce::Rectangle<float> all;
    for (const auto& g : glyphs)
        all = all.isEmpty() ? g : all.getUnion (g);
    return all;
}

} // namespace glyphprobe
