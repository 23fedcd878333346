// Times the sky wheel's drawing against its 33 ms frame: one frame (the
// timer's tick, then the paint: the cached chart blitted plus the animated
// layer) at the sizes the sky page gives the wheel, at display scales 1 and
// 2; one redraw of the cached chart for a new moment; a new wheel's first
// paint; a switch of the theme; the procedural sun; and the tick alone. The sky is a stormy one, so
// that every part of the animated layer is drawn: aurora, 140 particles,
// corona and flare ring.
#include "bench/support/BenchTiming.h"
#include "engine/SkyPartial.h"
#include "engine/SkyWavetable.h"
#include "toolkit/Theme.h"
#include "views/SkyWheel.h"
#include "world/SkyDerivations.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
using namespace benchtiming;

AstroState stormySky()
{
    AstroState sky;
    sky.skyTimeUtcMs = 1067407200000LL; // 2003-10-29 06:00 UTC
    sky.latitude = 69.65;
    sky.longitude = 18.96;
    sky.bodyOffsetDeg[4] = 40.0;
    computeSky (sky);
    sky.solarWindSpeed = 1500.0f;
    sky.solarWindDensity = 30.0f;
    sky.bz = -25.0f;
    sky.kp = 9.0f;
    sky.sunspotNumber = 150.0f;
    sky.xrayFluxLong = 1e-3f;
    sky.cloudCover = 40.0f;
    return sky;
}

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
    const int rounds = argc > 1 ? std::max (10, std::atoi (argv[1])) : 300;
    juce::ScopedJuceInitialiser_GUI framework;

    const auto sky = stormySky();
    const auto p = skyToPartials (sky);
    const auto w = waveformOf (p);

    for (int mode : { 1, 0 })
    {
        for (int size : { 340, 547, 850 })
        {
            for (int scale : { 1, 2 })
            {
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
                const auto frame = measure (rounds, [&] (int i)
                {
                    wheel.tick();
                    paint (i);
                });
                print (mode == 1 ? "frame, mode 1 (pixelated sun)" : "frame, mode 0 (smooth sun, no photo)", size, scale, frame);

                if (mode == 1)
                {
                    // A new moment each time, as a drag or a scrub hands in.
                    auto moving = sky;
                    const auto redraw = measure (std::max (10, rounds / 10), [&] (int i)
                    {
                        moving.skyTimeUtcMs = sky.skyTimeUtcMs + 60000LL * (i + 1);
                        wheel.setSkyState (moving, p, w);
                        paint (0);
                    });
                    print ("chart redraw (new moment) + paint", size, scale, redraw);

                    // A new wheel, as the page shows it first, and one switch
                    // of the theme each time: every cached layer drawn anew.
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
