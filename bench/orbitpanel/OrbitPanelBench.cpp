// Times the orbit panel against its 50 ms tick at the size the ORBIT page
// gives it (718 x 670), at display scales 1 and 2: a dirty recompute alone
// (the partial table, the clocks and nine paths of 721 points); a first
// paint (new controls, so a recompute, at a new size); a paint at a new size
// alone; a paint after a switch of the theme; one animation frame (the
// timer's tick with the markers moving, then the paint of the whole panel);
// the same frame as a window paints it (only what the tick asked to be
// repainted, with the clip held to that; this line needs a display, as the
// panel repaints only while it is on the screen); and the tick alone.
//
// orbitpanel_bench [rounds [scale]]
#include "bench/support/BenchTiming.h"
#include "bench/support/RepaintRecorder.h"
#include "core/CorvaneProcessor.h"
#include "editor/OrbitPanel.h"
#include "tests/support/DisplayGiven.h"
#include "tests/support/XErrorsIgnored.h"
#include "toolkit/Theme.h"
#include "world/FeedTable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace
{
using namespace benchtiming;

void print (const char* what, int scale, const Figures& f)
{
    std::printf ("%-44s x%d: min %7.3f ms, median %7.3f ms, max %7.3f ms, mean %7.3f ms, p99 %7.3f ms  (mean %5.1f%% of the 50 ms tick)\n",
                 what, scale, f.min, f.median, f.max, f.mean, f.p99, 100.0 * f.mean / 50.0);
}
} // namespace

int main (int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max (10, std::atoi (argv[1])) : 200;
    const int onlyScale = argc > 2 ? std::atoi (argv[2]) : 0;
    const bool onDisplay = testdisplay::displayGiven();

    if (onDisplay)
        ignoreXErrorsLikeAHost();

    juce::ScopedJuceInitialiser_GUI framework;
    netAllowMask.store (0);

    CorvaneProcessor processor;
    processor.astro.setSkyTime (1710943500000LL); // 2024-03-20 14:05 UTC
    processor.setParameterValue ("osc1_wave", (float) OrbitPanel::orbitWave);
    processor.setParameterValue ("orbit_frame", 0.3f);

    OrbitPanel panel (processor);
    panel.stopTimer();
    panel.setSize (718, 670);
    panel.timerCallback();

    const auto recompute = measure (rounds, [&] (int) { panel.recompute(); });
    print ("dirty recompute", 1, recompute);

    for (int scale : { 1, 2 })
    {
        if (onlyScale != 0 && scale != onlyScale)
            continue;

        juce::Image screen (juce::Image::ARGB, 718 * scale, 670 * scale, true);
        auto paint = [&]
        {
            juce::Graphics g (screen);
            g.addTransform (juce::AffineTransform::scale ((float) scale));
            panel.paintEntireComponent (g, false);
        };
        const auto otherHeight = [&] { return 669 + (panel.getHeight() == 669 ? 1 : 0); };

        processor.outputPeaks[0].store (0.0f);
        processor.outputPeaks[1].store (0.0f);

        const auto first = measure (rounds, [&] (int i)
        {
            processor.setParameterValue ("orbit_frame", (i & 1) != 0 ? 0.3f : 0.31f);
            panel.timerCallback();
            panel.setSize (718, otherHeight());
            paint();
        });
        print ("first paint (recompute, draw at a new size)", scale, first);

        const auto resized = measure (rounds, [&] (int)
        {
            panel.setSize (718, otherHeight());
            paint();
        });
        print ("paint at a new size", scale, resized);

        const bool night = isNightTheme();
        const auto theme = measure (rounds, [&] (int)
        {
            setNightTheme (! isNightTheme());
            paint();
        });
        setNightTheme (night);
        print ("paint after a theme switch", scale, theme);

        // Full level: the markers move on every tick.
        processor.outputPeaks[0].store (0.7f);
        processor.outputPeaks[1].store (0.7f);
        panel.setSize (718, 670);
        paint();
        const auto frame = measure (rounds, [&] (int)
        {
            panel.timerCallback();
            paint();
        });
        print ("animation frame (tick + whole panel)", scale, frame);

        if (! onDisplay)
        {
            std::printf ("%-44s x%d: needs a display (DISPLAY is not set)\n", "window frame (tick + its repainted parts)", scale);
            continue;
        }

        juce::Component window;
        window.setSize (718, 670);
        window.addAndMakeVisible (panel);
        panel.setTopLeftPosition (0, 0);
        window.addToDesktop (0);
        window.setVisible (true);

        auto* recorder = new RepaintRecorder (panel);
        panel.setCachedComponentImage (recorder);
        panel.timerCallback();
        paint();
        recorder->asked.clear();
        double asked = 0.0;

        const auto windowFrame = measure (rounds, [&] (int)
        {
            panel.timerCallback();
            for (const auto& r : recorder->asked)
                asked += (double) r.getWidth() * r.getHeight();

            juce::Graphics g (screen);
            g.addTransform (juce::AffineTransform::scale ((float) scale));

            if (g.reduceClipRegion (recorder->asked))
                panel.paintEntireComponent (g, false);

            recorder->asked.clear();
        });
        print ("window frame (tick + its repainted parts)", scale, windowFrame);
        std::printf ("%-44s x%d: %.0f of %d points a frame\n", "  repainted", scale, asked / rounds, 718 * 670);

        panel.setCachedComponentImage (nullptr);
        window.removeFromDesktop();
        window.removeChildComponent (&panel);
    }

    const auto tick = measure (rounds * 10, [&] (int) { panel.timerCallback(); });
    print ("tick alone", 1, tick);
    return 0;
}
