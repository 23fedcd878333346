// Not a timing: the editor's pictures, as hashes of their bytes, so that two
// builds can be compared to the byte (a change to how the editor paints that
// must leave its pictures alone). For each view (the orrery and the plain
// layout's pages), both themes and display scale 1 and 2: the whole editor
// painted, then painted again through clips as a window's repaints give them
// (the sky wheel's square, its square less the corners, bands of rows across
// the rings, small pieces here and there), each over the whole picture with
// the clipped part cleared first. Nothing ticks: the pictures are those of a
// still editor on a fixed sky.
//
//   editor_pictures [--only TEXT] > pictures.txt
//   (the other build) ... > pictures-2.txt; cmp pictures.txt pictures-2.txt
#include "bench/support/FindChild.h"
#include "bench/support/PicturePrograms.h"
#include "core/CorvaneProcessor.h"
#include "editor/CorvaneEditor.h"
#include "editor/EditorPage.h"
#include "toolkit/Theme.h"
#include "views/SkyWheel.h"
#include "world/FeedTable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace
{
using picturehash::hashOf;

struct View
{
    const char* name;
    int page;
    bool orrery;
};

// The clips a window's repaints give: in the editor's points.
std::vector<juce::RectangleList<int>> clipsOver (juce::Rectangle<int> wheel)
{
    std::vector<juce::RectangleList<int>> clips;
    clips.emplace_back (wheel);

    // The square less squares at its corners.
    {
        const int cut = wheel.getWidth() / 7;
        juce::RectangleList<int> bands;
        bands.add (wheel.reduced (cut, 0).withHeight (cut));
        bands.add (wheel.withTrimmedTop (cut).withTrimmedBottom (cut));
        bands.add (wheel.reduced (cut, 0).withTop (wheel.getBottom() - cut));
        clips.push_back (bands);
    }

    // Bands of rows across the whole canvas, and pieces here and there.
    {
        juce::RectangleList<int> rows;

        for (int y = 30; y < CorvaneEditor::canvasHeight; y += 97)
            rows.add ({ 0, y, CorvaneEditor::canvasWidth, 23 });

        clips.push_back (rows);
    }

    {
        juce::Random random (5);
        juce::RectangleList<int> pieces;

        for (int i = 0; i < 40; ++i)
            pieces.add ({ random.nextInt (CorvaneEditor::canvasWidth - 60), random.nextInt (CorvaneEditor::canvasHeight - 40),
                          7 + random.nextInt (50), 5 + random.nextInt (30) });

        clips.push_back (pieces);
    }

    return clips;
}
} // namespace

int main (int argc, char** argv)
{
    const auto only = picturehash::onlyArgument (argc, argv);

    juce::ScopedJuceInitialiser_GUI framework;
    netAllowMask.store (0);

    CorvaneProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    processor.astro.stopThread (4000);
    processor.astro.setSkyTime (1710943500000LL); // 2024-03-20 14:05 UTC

    const View views[] {
        { "orrery", synthPage, true }, { "synth", synthPage, false }, { "orbit", orbitPage, false },
        { "drums", drumsPage, false }, { "sequencer", sequencerPage, false }, { "matrix", matrixPage, false },
        { "world", worldPage, false }, { "fx", fxPage, false }, { "loops", loopsPage, false },
    };

    for (const auto& view : views)
        for (bool night : { true, false })
            for (int scale : { 1, 2 })
            {
                const auto name = juce::String (view.name) + (night ? "-night" : "-day") + "-x" + juce::String (scale);

                if (only.isNotEmpty() && ! name.contains (only))
                    continue;

                std::unique_ptr<CorvaneEditor> editor (dynamic_cast<CorvaneEditor*> (processor.createEditor()));
                editor->setSize (CorvaneEditor::canvasWidth, CorvaneEditor::canvasHeight);
                editor->applyTheme (night);
                editor->setOrreryView (view.orrery);
                editor->showPage (view.page);

                juce::Image picture (juce::Image::ARGB, CorvaneEditor::canvasWidth * scale, CorvaneEditor::canvasHeight * scale, true);
                const auto paintThrough = [&] (const juce::RectangleList<int>* clip)
                {
                    juce::Graphics g (picture);
                    g.addTransform (juce::AffineTransform::scale ((float) scale));

                    if (clip != nullptr)
                    {
                        for (const auto& r : *clip)
                            picture.clear (r * scale);

                        g.reduceClipRegion (*clip);
                    }

                    editor->paintEntireComponent (g, false);
                };

                paintThrough (nullptr);
                paintThrough (nullptr); // (the first paint may start what a later one shows)
                std::printf ("%s whole %016llx\n", name.toRawUTF8(), (unsigned long long) hashOf (picture));

                auto* wheel = findIn<SkyWheel> (*editor);
                const auto square = wheel != nullptr ? editor->getLocalArea (wheel, wheel->getLocalBounds()) : juce::Rectangle<int>();
                int k = 0;

                for (const auto& clip : clipsOver (square))
                {
                    paintThrough (&clip);
                    std::printf ("%s clip%d %016llx\n", name.toRawUTF8(), k++, (unsigned long long) hashOf (picture));
                }

                processor.editorBeingDeleted (editor.get());
            }

    return 0;
}
