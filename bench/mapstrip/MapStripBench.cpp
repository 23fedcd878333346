// Times the world map strip: one drag step of the listener (naming the point
// from the place atlas, then relocating the engine, which recomputes and
// publishes the sky), as it runs on every drag event; one paint at the sky
// page's 560 x 359, with a quiet sky and with a busy one (a rain frame, 60
// quakes, Kp 9 ovals), at display scales 1 and 2; a paint that makes the
// cached night side again (a new moment) or every cached layer (a new
// theme); the first paint of a strip that was never painted; an idle tick
// with the paint of what it asked to be repainted (the offline sky, whose
// ovals pulse for the missing Kp, and a sky with Kp 9 ovals and 60 quakes);
// the tick alone; and the coast path's rebuild on a resize.
#include "bench/support/BenchTiming.h"
#include "bench/support/BusyMapSky.h"
#include "core/CorvaneProcessor.h"
#include "toolkit/Theme.h"
#include "views/MapStrip.h"
#include "world/FeedTable.h"
#include "world/PlaceSearch.h"
#include "world/SkyDerivations.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

namespace
{
using namespace benchtiming;

void print (const char* what, const Figures& f, double budgetMs)
{
    std::printf ("%-46s min %7.3f ms, median %7.3f ms, max %7.3f ms, mean %7.3f ms, p99 %7.3f ms  (mean %5.1f%% of %g ms)\n",
                 what, f.min, f.median, f.max, f.mean, f.p99, 100.0 * f.mean / budgetMs, budgetMs);
}

// The strip with its copies reachable, to draw a chosen sky.
class BenchStrip : public MapStrip
{
public:
    using MapStrip::MapStrip;
    using MapStrip::sky;
    using MapStrip::rain;
    using MapStrip::quakes;
    using MapStrip::copyTimer;
    using MapStrip::seenImageryVersion;
};

void busySky (BenchStrip& strip)
{
    strip.sky.kp = 9.0f;
    strip.rain = busymapsky::rainOfThreeFrames();
    strip.quakes = busymapsky::quakesOfADay (juce::Time::currentTimeMillis());
}
} // namespace

int main (int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max (10, std::atoi (argv[1])) : 400;
    juce::ScopedJuceInitialiser_GUI framework;

    // The engine's thread runs as in the instrument, but reaches no service.
    setFeedMask (0);

    CorvaneProcessor processor;
    BenchStrip strip (processor);
    strip.setSize (560, 359);

    AstroState sky;
    sky.skyTimeUtcMs = 1718938800000LL; // 2024-06-21 03:00 UTC
    sky.latitude = 35.68;
    sky.longitude = 139.69;
    sky.locationName = "Tokyo, Japan";
    computeSky (sky);
    strip.sky = sky;

    // The atlas loads on first use; a drag never meets that.
    describePosition (0.0, 0.0);

    // Drag steps: across western Europe (towns everywhere), then across the
    // Atlantic (open water, the slowest naming).
    std::vector<juce::Point<float>> europe, atlantic;
    for (int i = 0; i < rounds; ++i)
    {
        const float t = (float) i / (float) rounds;
        europe.push_back ({ 270.0f + 40.0f * t, 80.0f + 30.0f * std::sin (6.0f * t) });
        atlantic.push_back ({ 180.0f + 60.0f * t, 120.0f + 40.0f * t });
    }

    for (const auto* path : { &europe, &atlantic })
    {
        const auto& steps = *path;
        const char* where = path == &europe ? "western Europe" : "the Atlantic";

        const auto whole = measure (rounds, [&] (int i) { strip.moveListener (steps[(size_t) i], false); });
        const auto naming = measure (rounds, [&] (int i)
        {
            const auto place = strip.placeAt (steps[(size_t) i]);
            describePosition (place.latitude, place.longitude);
        });
        const auto relocation = measure (rounds, [&] (int i)
        {
            const auto place = strip.placeAt (steps[(size_t) i]);
            processor.astro.relocate (place.latitude, place.longitude, "bench", false);
        });

        std::printf ("drag steps over %s:\n", where);
        print ("  moveListener (naming + relocate)", whole, 40.0);
        print ("  describePosition alone", naming, 40.0);
        print ("  relocate alone", relocation, 40.0);
    }

    strip.sky = sky;

    for (int scale : { 1, 2 })
        for (bool busy : { false, true })
        {
            if (busy)
                busySky (strip);
            else
            {
                strip.rain = {};
                strip.quakes = {};
                strip.sky.kp = std::numeric_limits<float>::quiet_NaN();
            }

            juce::Image screen (juce::Image::ARGB, 560 * scale, 359 * scale, true);
            auto paint = [&] (int)
            {
                juce::Graphics g (screen);
                g.addTransform (juce::AffineTransform::scale ((float) scale));
                strip.paintEntireComponent (g, false);
            };

            paint (0);
            char what[80];
            std::snprintf (what, sizeof (what), "paint 560 x 359 x%d, %s", scale, busy ? "busy sky" : "quiet sky");
            print (what, measure (rounds, paint), 40.0);
        }

    // The cached layers made again: the night side for a new moment (the sky
    // page scrubbing time), everything for a change of theme; at display
    // scale 1 and 2, in the busy sky.
    for (int scale : { 1, 2 })
    {
        juce::Image screen (juce::Image::ARGB, 560 * scale, 359 * scale, true);
        auto paint = [&]
        {
            juce::Graphics g (screen);
            g.addTransform (juce::AffineTransform::scale ((float) scale));
            strip.paintEntireComponent (g, false);
        };

        char what[80];
        std::snprintf (what, sizeof (what), "paint x%d, a new moment each time (night redrawn)", scale);
        print (what, measure (rounds, [&] (int i)
        {
            strip.sky.skyTimeUtcMs += 3600000LL * (i % 2 == 0 ? 1 : -1);
            paint();
        }), 40.0);

        std::snprintf (what, sizeof (what), "paint x%d, the theme switched each time", scale);
        print (what, measure (std::max (10, rounds / 4), [&] (int)
        {
            setNightTheme (! isNightTheme());
            paint();
        }), 40.0);
    }

    // A strip that was never painted (an editor opened anew), in the busy
    // sky: every layer of its own is made; the coast's mask and the
    // stretched rain frames, which the strips of a process share, were made
    // by the strip before it, as by an editor open before.
    for (int scale : { 1, 2 })
    {
        juce::Image screen (juce::Image::ARGB, 560 * scale, 359 * scale, true);
        std::vector<double> times;

        for (int i = 0; i < std::max (10, rounds / 10); ++i)
        {
            BenchStrip fresh (processor);
            fresh.setSize (560, 359);
            fresh.sky = strip.sky;
            fresh.rain = strip.rain;
            fresh.quakes = strip.quakes;

            juce::Graphics g (screen);
            g.addTransform (juce::AffineTransform::scale ((float) scale));
            const auto start = Clock::now();
            fresh.paintEntireComponent (g, false);
            times.push_back (millisecondsSince (start));
        }

        char what[80];
        std::snprintf (what, sizeof (what), "first paint of a new strip x%d", scale);
        print (what, summarise (times), 40.0);
    }

    // Idle ticks: the sky standing still, each tick followed by the paint of
    // the pieces it asked for, as a window paints them, clipped to them.
    for (bool busy : { false, true })
        for (int scale : { 1, 2 })
        {
            BenchStrip idle (processor);
            idle.setSize (560, 359);
            idle.sky = strip.sky;
            idle.sky.kp = busy ? 9.0f : std::numeric_limits<float>::quiet_NaN();

            if (busy)
                idle.quakes = strip.quakes;

            idle.copyTimer = -1.0e9f; // the bench's sky, not the engine's
            idle.seenImageryVersion = processor.astro.imageryVersion.load();

            juce::Image screen (juce::Image::ARGB, 560 * scale, 359 * scale, true);
            auto paint = [&] (const juce::RectangleList<int>& clip)
            {
                juce::Graphics g (screen);
                g.addTransform (juce::AffineTransform::scale ((float) scale));

                if (! clip.isEmpty())
                    g.reduceClipRegion (clip);

                idle.paintEntireComponent (g, false);
            };

            paint ({});

            for (int i = 0; i < 30; ++i) // the first ticks make what the later ones keep
            {
                idle.tick();
                paint (idle.getRequestedPieces());
            }

            char what[80];
            std::snprintf (what, sizeof (what), "idle tick + its paint x%d, %s", scale, busy ? "Kp 9, 60 quakes" : "offline sky");
            print (what, measure (rounds, [&] (int)
            {
                idle.tick();
                paint (idle.getRequestedPieces());
            }), 40.0);
        }

    print ("tick (copies every 12th)", measure (rounds, [&] (int) { strip.tick(); }), 40.0);
    print ("resize (coast path rebuilt)", measure (rounds, [&] (int i) { strip.setSize (560 + (i % 2), 359); }), 40.0);
    return 0;
}
