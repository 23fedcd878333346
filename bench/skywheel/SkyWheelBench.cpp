// Times the sky wheel's drawing against its 33 ms frame: one frame (the
// timer's tick, then the paint: the cached chart blitted plus the animated
// layer) at the sizes the sky page gives the wheel, at display scales 1 and
// 2, painted whole (off its ground, as over the orrery, and on the page's
// plain ground, as on the sky page) and painted as a window paints it (only
// what the tick asked to be repainted); one redraw of the cached chart for a new moment; a new wheel's first
// paint; the first wheel's first paint in a process (nothing kept from a
// wheel before it: each sample a process of its own); a switch of the theme;
// the procedural sun; and the tick alone. The sky is a stormy one, so
// that every part of the animated layer is drawn: aurora, 140 particles,
// corona and flare ring.
#include "bench/support/BenchTiming.h"
#include "bench/support/RepaintRecorder.h"
#include "bench/support/StormySky.h"
#include "engine/SkyPartial.h"
#include "engine/SkyWavetable.h"
#include "toolkit/Theme.h"
#include "views/SkyWheel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <tuple>

#include <sys/resource.h>
#include <vector>

namespace
{
using namespace benchtiming;

// The waveform as the sky page hands it in.
SkyWheel::Waveform waveformOf (const SkyPartials& partials)
{
    SkyWavetable table;
    table.build (partials);
    return SkyWheel::skyWaveform (table);
}

void print (const char* what, int size, int scale, const Figures& f)
{
    std::printf ("%-36s %4d px x%d: min %7.3f ms, median %7.3f ms, max %7.3f ms, mean %7.3f ms  (mean %5.1f%% of the 33 ms tick)\n",
                 what, size, scale, f.min, f.median, f.max, f.mean, 100.0 * f.mean / 33.0);
}
}

int main (int argc, char** argv)
{
    // skywheel_bench [rounds [size [scale [line]]]]: a size and a scale time
    // that wheel alone, without the sun's texture lines, and a line ("frame",
    // "ground", "window", "redraw", "first", "theme" or "cold") times that alone: what a
    // profiler wants. "cold" runs this program again for each of a tenth of
    // the rounds, each run ("cold-once") painting one new wheel as the first
    // thing it draws; "cold-once" alone is what a profiler of that paint wants.
    const int rounds = argc > 1 ? std::max (10, std::atoi (argv[1])) : 300;
    const int onlySize = argc > 2 ? std::atoi (argv[2]) : 0;
    const int onlyScale = argc > 3 ? std::atoi (argv[3]) : 0;
    const juce::String onlyLine = argc > 4 ? argv[4] : "";
    const auto timed = [&] (const char* line) { return onlyLine.isEmpty() || onlyLine == line; };
    juce::ScopedJuceInitialiser_GUI framework;

    const auto sky = stormySky();
    const auto p = skyToPartials (sky);
    const auto w = waveformOf (p);

    // The first wheel in the process: no masks, layers or spare images kept
    // from one before it.
    const auto firstOfProcess = [&] (int size, int scale)
    {
        // A window's image has been drawn into before: its pages are the
        // process's already.
        juce::Image screen (juce::Image::ARGB, size * scale, size * scale, true);
        screen.clear (screen.getBounds(), juce::Colours::black);
        const auto faults = []
        {
            rusage usage {};
            getrusage (RUSAGE_SELF, &usage);
            return (double) usage.ru_minflt + (double) usage.ru_majflt;
        };

        const auto faults0 = faults();
        const auto cpu0 = std::clock();
        const auto t0 = Clock::now();
        {
            SkyWheel fresh;
            fresh.setSize (size, size);
            fresh.setSkyState (sky, p, w);
            fresh.setViewMode (1);
            juce::Graphics g (screen);
            g.addTransform (juce::AffineTransform::scale ((float) scale));
            fresh.paintEntireComponent (g, false);
        }
        const auto wall = millisecondsSince (t0);
        return std::make_tuple (wall, 1000.0 * (double) (std::clock() - cpu0) / CLOCKS_PER_SEC, faults() - faults0);
    };

    if (onlyLine == "cold-once")
    {
        // The wall time, the process's processor time over it (which the
        // other work of a busy machine does not add to) and the memory pages
        // it faulted in.
        const auto [wall, cpu, faulted] = firstOfProcess (onlySize != 0 ? onlySize : 850, onlyScale != 0 ? onlyScale : 2);
        std::printf ("%.6f %.6f %.0f\n", wall, cpu, faulted);
        return 0;
    }

    for (int mode : { 1, 0 })
    {
        for (int size : { 340, 547, 850 })
        {
            for (int scale : { 1, 2 })
            {
                if ((onlySize != 0 && size != onlySize) || (onlyScale != 0 && scale != onlyScale))
                    continue;

                SkyWheel wheel;
                wheel.setSize (size, size);
                wheel.getLevel = [] { return 0.3f; };
                wheel.setSkyState (sky, p, w);
                wheel.setViewMode (mode);

                // Up to the full count of particles and a sun texture.
                for (int i = 0; i < 120; ++i)
                    wheel.tick();

                juce::Image screen (juce::Image::ARGB, size * scale, size * scale, true);
                auto paint = [&] (int)
                {
                    juce::Graphics g (screen);
                    g.addTransform (juce::AffineTransform::scale ((float) scale));
                    wheel.paintEntireComponent (g, false);
                };

                paint (0);

                if (timed ("frame"))
                {
                    const auto frame = measure (rounds, [&] (int i)
                    {
                        wheel.tick();
                        paint (i);
                    });
                    print (mode == 1 ? "frame, mode 1 (pixelated sun)" : "frame, mode 0 (smooth sun, no photo)", size, scale, frame);
                }

                // The same on the page's plain ground, as the sky page shows
                // it (the chart opaque, round the whole wheel).
                if (timed ("ground"))
                {
                    wheel.setOpaqueGround (true);
                    paint (0);
                    const auto frame = measure (rounds, [&] (int i)
                    {
                        wheel.tick();
                        paint (i);
                    });
                    print (mode == 1 ? "frame on its ground, mode 1" : "frame on its ground, mode 0", size, scale, frame);
                    wheel.setOpaqueGround (false);
                    paint (0);
                }

                // The frame as a window paints it: only what the tick asked
                // to be repainted, with the clip held to that.
                if (timed ("window"))
                {
                    auto* recorder = new RepaintRecorder (wheel);
                    wheel.setCachedComponentImage (recorder);
                    wheel.setVisible (true);
                    wheel.tick();
                    paint (0);
                    recorder->asked.clear();

                    const auto windowFrame = measure (rounds, [&] (int)
                    {
                        wheel.tick();
                        juce::Graphics g (screen);
                        g.addTransform (juce::AffineTransform::scale ((float) scale));

                        if (g.reduceClipRegion (recorder->asked))
                            wheel.paintEntireComponent (g, false);

                        recorder->asked.clear();
                    });

                    wheel.setCachedComponentImage (nullptr);
                    print (mode == 1 ? "window frame, mode 1 (repainted parts)" : "window frame, mode 0 (repainted parts)",
                           size, scale, windowFrame);
                }

                if (mode == 1)
                {
                    // A new moment each time, as a drag or a scrub hands in.
                    if (timed ("redraw"))
                    {
                        auto moving = sky;
                        const auto redraw = measure (std::max (10, rounds / 10), [&] (int i)
                        {
                            moving.skyTimeUtcMs = sky.skyTimeUtcMs + 60000LL * (i + 1);
                            wheel.setSkyState (moving, p, w);
                            paint (0);
                        });
                        print ("chart redraw (new moment) + paint", size, scale, redraw);
                    }

                    // A new wheel, as the page shows it first, and one switch
                    // of the theme each time: every cached layer drawn anew.
                    if (timed ("first"))
                    {
                        const auto first = measure (std::max (10, rounds / 10), [&] (int)
                        {
                            SkyWheel fresh;
                            fresh.setSize (size, size);
                            fresh.setSkyState (sky, p, w);
                            fresh.setViewMode (mode);
                            juce::Graphics g (screen);
                            g.addTransform (juce::AffineTransform::scale ((float) scale));
                            fresh.paintEntireComponent (g, false);
                        });
                        print ("first paint", size, scale, first);
                    }

                    if (timed ("cold"))
                    {
                        const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
                        std::vector<double> runs, cpuRuns, faultRuns;

                        for (int i = 0; i < std::max (10, rounds / 10); ++i)
                        {
                            juce::ChildProcess child;

                            if (child.start (juce::StringArray { self, "10", juce::String (size), juce::String (scale), "cold-once" }))
                            {
                                const auto out = child.readAllProcessOutput().trim();

                                const auto figures = juce::StringArray::fromTokens (out, " ", {});

                                if (child.waitForProcessToFinish (60000) && child.getExitCode() == 0 && figures.size() == 3)
                                {
                                    runs.push_back (figures[0].getDoubleValue());
                                    cpuRuns.push_back (figures[1].getDoubleValue());
                                    faultRuns.push_back (figures[2].getDoubleValue());
                                }
                            }
                        }

                        print ("first wheel in a process, first paint", size, scale, summarise (runs));
                        print ("  the same, processor time", size, scale, summarise (cpuRuns));
                        const auto f = summarise (faultRuns);
                        std::printf ("%-36s %4d px x%d: min %7.0f, median %7.0f, max %7.0f pages faulted in\n",
                                     "  the same, page faults", size, scale, f.min, f.median, f.max);
                    }

                    if (timed ("theme"))
                    {
                        const auto themed = measure (std::max (10, rounds / 10), [&] (int i)
                        {
                            setNightTheme (i % 2 == 0);
                            wheel.sendLookAndFeelChange();
                            paint (0);
                        });
                        setNightTheme (false);
                        print ("theme switch + paint", size, scale, themed);
                    }
                }
            }
        }
    }

    if (onlySize == 0 && onlyLine.isEmpty())
    {
        SkyWheel wheel;
        wheel.setSize (547, 547);
        wheel.setSkyState (sky, p, w);

        for (int mode : { 0, 1 })
        {
            wheel.setViewMode (mode);
            const auto texture = measure (rounds, [&] (int) { wheel.renderSunTexture (0.8f); });
            print (mode == 0 ? "renderSunTexture 96 x 96" : "renderSunTexture 40 x 40", 547, 1, texture);
        }

        wheel.setViewMode (1);
        const auto tick = measure (rounds, [&] (int) { wheel.tick(); });
        print ("tick (particles, texture every 2nd)", 547, 1, tick);
    }

    return 0;
}
