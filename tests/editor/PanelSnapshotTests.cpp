/*
 * Sets up matrix routings and a rain mode, holds one drum pad down, then saves pictures of four
 * panels and three editor pages in each theme. The parameters are set before the tick, and the
 * tick comes before any painting.
 */
#include "editor/DrumPads.h"
#include "editor/DrumPanel.h"
#include "editor/MatrixPanel.h"
#include "editor/RainPanel.h"
#include "tests/editor/EditorHarness.h"

using editorharness::EditorTest;

// The instrument panels as they show in the editor, in both themes, at twice
// the design scale, for a person to look at; each of their controls leaves
// its marks on the panel's card.
TEST_F (EditorTest, SnapshotsOfTheInstrumentPanelsInBothThemes)
{
    automate ("engine_mode", 1.0f);
    automate ("mtx1_src", 1.0f / 26.0f);
    automate ("mtx1_dest", 1.0f / 26.0f);
    automate ("mtx1_depth", 0.8f);
    automate ("mtx2_src", 6.0f / 26.0f);
    automate ("mtx2_dest", 3.0f / 26.0f);
    automate ("mtx2_depth", 0.3f);
    automate ("rain_mode", 2.0f / 3.0f);
    tick();

    auto& pads = *findOnCanvas<DrumPads>();
    pads.press (0, { 250.0f, 20.0f });
    // Called directly, so the picture does not depend on when the panel's own timer fires.
    findOnCanvas<RainPanel>()->timerCallback();

    const struct { juce::Component* panel; const char* name; } panels[] {
        { findOnCanvas<MatrixPanel>(), "matrix" },
        { findOnCanvas<DrumPanel>(), "kit-designer" },
        { findOnCanvas<RainPanel>(), "rain" },
        { &pads, "drum-pads" },
    };

    for (bool night : { true, false })
    {
        editor->applyTheme (night);
        const juce::String themeName (night ? "night" : "day");

        for (const auto& p : panels)
        {
            // The card is the panel painted without its children, at the same scale as the full
            // picture, so that a difference between the two shows what a control drew.
            const auto card = paintprobe::paintScaled (*p.panel, 2.0f, false);
            const auto image = paintprobe::paintScaled (*p.panel, 2.0f);
            EXPECT_TRUE (paintprobe::everyChildDraws (image, card, *p.panel, 2.0f)) << p.name << " " << themeName;
            EXPECT_TRUE (paintprobe::saveArtifact (image, "panel-" + juce::String (p.name) + "-" + themeName + ".png").existsAsFile());
        }

        for (const auto& page : { std::make_pair (drumsPage, "drums-pads"), std::make_pair (matrixPage, "matrix"), std::make_pair (worldPage, "world-rain") })
        {
            editor->showPage (page.first);
            // The theme is part of the name, as in editor-matrix-night.png, so the day round does
            // not overwrite the night pictures.
            EXPECT_TRUE (paintprobe::saveArtifact (paintprobe::paint (*editor), "editor-" + juce::String (page.second) + "-" + themeName + ".png").existsAsFile());
        }
    }

    // Released only after both themes, so the pad is held in every picture.
    pads.release (0);
}
