/*
 * Paints the group heading and the panel card into small off-screen images and judges them by
 * counting pixels close to palette colours in narrow rectangles. The theme is set before anything
 * is painted, because the drawing and the expected colours both depend on the current palette.
 */
#include "editor/PanelHelpers.h"
#include "tests/toolkit/PaintProbe.h"
#include "toolkit/FontCompat.h"
#include "toolkit/Theme.h"

namespace
{
// Faint-rule pixels (palette 5, allowing for antialiasing of a 0.5 px line)
// in an area.
int rulePixels (const juce::Image& image, juce::Rectangle<int> area)
{
    // Nearly transparent pixels are skipped. The rest are made opaque before comparing, so a
    // half-covered pixel of a thin line still counts by its colour.
    return paintprobe::countPixels (image, area, [] (juce::Colour c) {
        return c.getAlpha() > 20 && paintprobe::near (c.withAlpha ((juce::uint8) 255), getPalette()[5], 12);
    });
}
} // namespace

TEST (GroupHeading, RulesRunOutToTheEdgesOnlyWhenThereIsRoom)
{
    paintprobe::ScopedTheme theme (true);
    const auto textWidth = fontcompat::getStringWidth (makeCapsFont (11.5f).withExtraKerningFactor (0.1f), "snare");

    // Wide: the title in the accent, a rule on each side from 6 px in to
    // 8 px short of the title, at the middle plus 1.
    auto wide = paintprobe::paintWith (300, 20, [] (juce::Graphics& g) { drawGroupHeading (g, "SNARE", { 0.0f, 4.0f, 300.0f, 12.0f }); });
    EXPECT_GT (paintprobe::countNear (wide, { 130, 4, 40, 12 }, getPalette()[6], 60), 10);
    EXPECT_GT (rulePixels (wide, { 6, 10, 4, 2 }), 2) << "the left rule starts 6 px in";
    EXPECT_EQ (rulePixels (wide, { 0, 0, 5, 20 }), 0);
    EXPECT_EQ (rulePixels (wide, { 295, 0, 5, 20 }), 0);
    EXPECT_GT (rulePixels (wide, { 290, 10, 4, 2 }), 2);
    // With a title 40 px wide, gapEnd is 150 - 20 - 8 = 122: the left rule is sought at 118 to
    // 120, and 124 to 173 must be bare, ending 4 px short of the right rule at 178.
    const int gapEnd = (int) (150.0f - textWidth * 0.5f - 8.0f);
    EXPECT_GT (rulePixels (wide, { gapEnd - 4, 10, 3, 2 }), 0);
    EXPECT_EQ (rulePixels (wide, { gapEnd + 2, 0, (int) textWidth + 10, 20 }), 0) << "no rule under the title";
    EXPECT_EQ (rulePixels (wide, { 0, 0, 300, 9 }), 0) << "the rules lie at the middle plus 1";

    // Not 40 px wider than the text: the title alone.
    const float narrowWidth = textWidth + 40.0f;
    // Exactly 40 px to spare is the limit case and still gets no rules.
    auto narrow = paintprobe::paintWith (300, 20, [narrowWidth] (juce::Graphics& g) { drawGroupHeading (g, "snare", { 0.0f, 4.0f, narrowWidth, 12.0f }); });
    EXPECT_EQ (rulePixels (narrow, { 0, 0, 300, 20 }), 0);
    EXPECT_GT (paintprobe::countNear (narrow, { 0, 4, (int) narrowWidth, 12 }, getPalette()[6], 60), 10);
}

TEST (PanelCard, GroundFrameAndTitleTab)
{
    for (bool night : { true, false })
    {
        paintprobe::ScopedTheme theme (night);
        juce::Component panel;
        panel.setSize (200, 100);
        const auto image = paintprobe::paintWith (200, 100, [&panel] (juce::Graphics& g) { drawPanelCard (g, panel, "Rain"); });
        const auto& p = getPalette();

        EXPECT_TRUE (paintprobe::pixelIs (image, 100, 50, p[0])) << "filled with the ground";
        EXPECT_TRUE (paintprobe::pixelIs (image, 1, 2, p[0]));
        // The strip holds 2 x 60 pixels, so a line filling one column passes the threshold of 40.
        // It starts at row 30, well below the title tab.
        EXPECT_GT (paintprobe::countNear (image, { 1, 30, 2, 60 }, p[3], 80), 40) << "the frame's left rule";
        EXPECT_GT (paintprobe::countNear (image, { 4, 30, 2, 60 }, p[5], 80), 40) << "its inner rule";
        EXPECT_GT (paintprobe::countNear (image, { 14, 0, 40, 17 }, p[3], 60), 15) << "the title";
        // Row 8 is among the rows where the top rule is found further right, so bare ground here
        // means the rule is interrupted.
        EXPECT_TRUE (paintprobe::pixelIs (image, 16, 8, p[0])) << "the tab breaks the top rule";
        EXPECT_GT (paintprobe::countNear (image, { 100, 7, 80, 3 }, p[3], 80), 60) << "the top rule right of the tab";
    }
}
