#include "tests/editor/EditorHarness.h"

using editorharness::EditorTest;

namespace
{
// The canvas's ground: palette 0 under the paper grain, which darkens it by
// a few levels at most.
bool isGround (juce::Colour c)
{
    return paintprobe::near (c, getPalette()[0], 20);
}

// Ink pixels (palette 3, allowing for the frame's antialiasing) in an area.
int inkIn (const juce::Image& image, juce::Rectangle<int> area)
{
    return paintprobe::countNear (image, area, getPalette()[3], 60);
}

// The left rule of a group's frame: the group's bounds at the scale, two
// units in, below its title tab.
juce::Rectangle<int> leftRuleOf (juce::Rectangle<int> group, float scale)
{
    return juce::Rectangle<float> ((float) group.getX() + 1.5f, (float) group.getY() + 30.0f, 2.0f, (float) group.getHeight() - 40.0f)
        .transformedBy (juce::AffineTransform::scale (scale)).getSmallestIntegerContainer();
}
} // namespace

TEST_F (EditorTest, AWindowOfOtherProportionsShowsTheMarginAroundTheCanvas)
{
    for (bool night : { true, false })
    {
        editor->applyTheme (night);
        editor->setSize (1000, 960);
        const auto image = paintprobe::paint (*editor);
        const auto margin = getPalette()[2];

        // About 110.8 rows above and below the scaled canvas.
        EXPECT_TRUE (paintprobe::pixelIs (image, 500, 5, margin));
        EXPECT_TRUE (paintprobe::pixelIs (image, 500, 109, margin));
        EXPECT_TRUE (paintprobe::pixelIs (image, 20, 955, margin));
        EXPECT_TRUE (paintprobe::pixelIs (image, 500, 851, margin));
        EXPECT_TRUE (isGround (image.getPixelAt (500, 113))) << image.getPixelAt (500, 113).toDisplayString (true);
        EXPECT_TRUE (isGround (image.getPixelAt (999, 480)));

        paintprobe::saveArtifact (image, juce::String ("editor-1000x960-") + (night ? "night" : "day") + ".png");
    }
}

TEST_F (EditorTest, EachPageDrawsItsGroupsAndNoOthers)
{
    const struct { int page; std::vector<const char*> shown; } pages[] {
        { synthPage, { "OSC 1", "OSC 2", "FILTER", "AMP ENV", "UNISON", "FILTER ENV", "DRIFT / VOICE", "CONSTELLATION" } },
        { drumsPage, { "DRUMS" } },
        { worldPage, { "PULSE", "WORLD MIX" } },
        { fxPage, { "DELAY", "REVERB / MASTER" } },
        { orbitPage, { "ORBIT" } },
        { sequencerPage, {} },
    };

    editor->setSize (2600, 1920);
    const float scale = 2.0f;

    for (const auto& p : pages)
    {
        editor->showPage (p.page);
        const auto image = paintprobe::paint (*editor);

        for (auto* g : widgetharness::childrenOfType<SectionComponent> (canvas()))
        {
            const bool shown = std::find_if (p.shown.begin(), p.shown.end(),
                                             [g] (const char* t) { return g->getName() == t; }) != p.shown.end();
            const auto rule = leftRuleOf (g->getBounds(), scale);

            // A group of another page may share the rule's place with a group
            // or panel of this page; only places that nothing shown on the
            // page covers must stay bare.
            bool covered = false;
            for (auto* other : canvas().getChildren())
                covered = covered || (other->isVisible() && (other->getBounds().toFloat() * scale).toNearestInt().intersects (rule));

            if (shown)
            {
                EXPECT_GT (inkIn (image, rule), rule.getHeight() / 2) << g->getName() << " on page " << p.page;
            }
            else if (! covered)
            {
                EXPECT_EQ (inkIn (image, rule), 0) << g->getName() << " on page " << p.page;
            }
        }
    }
}

TEST_F (EditorTest, SnapshotsOfThePagesInBothThemes)
{
    const struct { int page; const char* name; } pages[] {
        { synthPage, "synth" }, { drumsPage, "drums" }, { matrixPage, "matrix" }, { worldPage, "world" }, { fxPage, "fx" },
        { orbitPage, "orbit" },
    };

    for (bool night : { true, false })
    {
        editor->applyTheme (night);

        for (const auto& p : pages)
        {
            editor->showPage (p.page);
            const auto image = paintprobe::paint (*editor);

            // The plate shows beside the map; the top bar's buttons and the
            // map's frame draw their ink.
            EXPECT_TRUE (isGround (image.getPixelAt (1296, 300)));
            EXPECT_GT (inkIn (image, { 732, 593, 560, 359 }), 3000) << "the map";
            EXPECT_GT (inkIn (image, { 328, 13, 64, 22 }), 20) << "SYNTH";
            EXPECT_GT (inkIn (image, { 1102, 13, 92, 22 }), 20) << "SAVE PATCH";

            const auto file = paintprobe::saveArtifact (image, juce::String ("editor-") + p.name + "-" + (night ? "night" : "day") + ".png");
            EXPECT_TRUE (file.existsAsFile());
        }
    }
}
