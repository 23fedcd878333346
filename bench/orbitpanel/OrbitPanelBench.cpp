// Times the orbit panel against its 50 ms tick at the size the ORBIT page
// gives it (718 x 670), at display scales 1 and 2: a dirty recompute alone
// (the partial table, the clocks and nine paths of 721 points), a dirty
// paint (recompute and drawing), one animation frame (the timer's tick with
// the markers moving, then the paint of the whole panel) and the tick alone.
#include "bench/support/BenchTiming.h"
#include "core/CorvaneProcessor.h"
#include "editor/OrbitPanel.h"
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
    std::printf ("%-40s x%d: min %7.3f ms, median %7.3f ms, max %7.3f ms, mean %7.3f ms, p99 %7.3f ms  (mean %5.1f%% of the 50 ms tick)\n",
                 what, scale, f.min, f.median, f.max, f.mean, f.p99, 100.0 * f.mean / 50.0);
}
} // namespace

int main (int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max (10, std::atoi (argv[1])) : 200;
    juce::ScopedJuceInitialiser_GUI framework;
    netAllowMask.store (0);

    CorvaneProcessor processor;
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
        juce::Image screen (juce::Image::ARGB, 718 * scale, 670 * scale, true);
        auto paint = [&]
        {
            juce::Graphics g (screen);
            g.addTransform (juce::AffineTransform::scale ((float) scale));
            panel.paintEntireComponent (g, false);
        };

        const auto dirtyPaint = measure (rounds, [&] (int)
        {
            panel.setSize (718, 669 + (panel.getHeight() == 669 ? 1 : 0));
            paint();
        });
        print ("dirty paint (resize, recompute, draw)", scale, dirtyPaint);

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
        print ("animation frame (tick + paint)", scale, frame);
    }

    const auto tick = measure (rounds * 10, [&] (int) { panel.timerCallback(); });
    print ("tick alone", 1, tick);
    return 0;
}
