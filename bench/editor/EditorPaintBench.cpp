// The first paint and the theme switch of the editor's heavier views, at
// display scale 1 and 2: for each view a new editor is opened (its views'
// caches empty, as when a host opens the window), the view is painted once
// as its page first shows it, then the theme is switched and it is painted
// again. Every
// view is painted on its own (with its children, not the plate beneath), as
// the window paints it when it first shows or when the theme changes; the
// whole editor is painted too. Rounds after the first find the fonts the
// process loaded already; the worst of each line is the first round's.
//
// Steady frames (a view's animation, tick after tick) are measured in a
// window by editor_cpu_bench, which prints the time of one paint of the
// window per case.
//
//   editor_paint_bench [rounds]
#include "bench/support/BenchTiming.h"
#include "bench/support/FindChild.h"
#include "core/CorvaneProcessor.h"
#include "editor/CorvaneEditor.h"
#include "editor/EditorPage.h"
#include "editor/OrbitPanel.h"
#include "editor/RecordingDisplay.h"
#include "editor/SeqPanel.h"
#include "views/AstroPanel.h"
#include "views/MapStrip.h"
#include "views/SkyWheel.h"
#include "views/Tour.h"
#include "world/FeedTable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace
{
using namespace benchtiming;

// One paint of a component and its children at the scale, as a window does.
double paintOnce (juce::Component& component, int scale)
{
    juce::Image image (juce::Image::ARGB, component.getWidth() * scale, component.getHeight() * scale, true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale ((float) scale));

    const auto start = Clock::now();
    component.paintEntireComponent (g, false);
    return millisecondsSince (start);
}

struct View
{
    const char* name;
    int page;
    std::function<juce::Component* (CorvaneEditor&)> find;
};
} // namespace

int main (int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max (2, std::atoi (argv[1])) : 8;
    juce::ScopedJuceInitialiser_GUI framework;
    netAllowMask.store (0);

    CorvaneProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    processor.setStateProperty ("orreryView", false);

    const std::vector<View> views {
        { "whole editor", synthPage, [] (CorvaneEditor& e) -> juce::Component* { return &e; } },
        { "sky page", synthPage, [] (CorvaneEditor& e) -> juce::Component* { return findIn<AstroPanel> (e); } },
        { "sky wheel", synthPage, [] (CorvaneEditor& e) -> juce::Component* { return findIn<SkyWheel> (e); } },
        { "map strip", synthPage, [] (CorvaneEditor& e) -> juce::Component* { return findIn<MapStrip> (e); } },
        { "orbit panel", orbitPage, [] (CorvaneEditor& e) -> juce::Component* { return findIn<OrbitPanel> (e); } },
        { "recording display", loopsPage, [] (CorvaneEditor& e) -> juce::Component* { return findIn<RecordingDisplay> (e); } },
        { "sequencer grid", sequencerPage, [] (CorvaneEditor& e) -> juce::Component* { return findIn<SeqPanel> (e); } },
        { "tour card", synthPage, [] (CorvaneEditor& e) -> juce::Component* { return findIn<Tour::Card> (e); } },
    };

    // The orbit wave sounds, so that its panel draws everything.
    processor.setParameterValue ("osc1_wave", (float) OrbitPanel::orbitWave);

    for (int scale : { 1, 2 })
    {
        std::map<std::string, std::vector<double>> first, switched;

        for (int round = 0; round < rounds; ++round)
        {
            for (const auto& view : views)
            {
                // A new editor for each view, so that nothing the view shows
                // was drawn before.
                std::unique_ptr<CorvaneEditor> editor (dynamic_cast<CorvaneEditor*> (processor.createEditor()));
                editor->setSize (CorvaneEditor::canvasWidth, CorvaneEditor::canvasHeight);
                editor->applyTheme (true);
                const bool tour = juce::String (view.name) == "tour card";

                if (tour)
                    editor->toggleTour();
                else
                    editor->showPage (view.page);

                auto* component = view.find (*editor);

                if (component == nullptr || component->getWidth() <= 0)
                {
                    std::printf ("no %s\n", view.name);
                    continue;
                }

                first[view.name].push_back (paintOnce (*component, scale));

                editor->applyTheme (false);
                switched[view.name].push_back (paintOnce (*component, scale));
                editor->applyTheme (true);
                paintOnce (*component, scale);

                if (tour)
                    editor->toggleTour();

                processor.editorBeingDeleted (editor.get());
            }
        }

        for (const auto& view : views)
        {
            if (first[view.name].empty())
                continue;

            const auto f = summarise (first[view.name]), s = summarise (switched[view.name]);
            std::printf ("%-18s x%d  first paint: min %6.2f ms, median %6.2f ms, max %6.2f ms   theme switch: min %6.2f ms, median %6.2f ms, max %6.2f ms\n",
                         view.name, scale, f.min, f.median, f.max, s.min, s.median, s.max);
        }
    }

    return 0;
}
