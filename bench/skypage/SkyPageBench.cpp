// Times what the sky page does on the message thread: a drag step of a body
// on the wheel (the date search, then the new moment and the refresh), with
// the number of positions each search computes; the worst search over every
// body and every drop point a degree apart; a scrub step; the 500 ms
// refresh; and a paint of the whole page.
#include "bench/support/BenchTiming.h"
#include "core/CorvaneProcessor.h"
#include "toolkit/CorvaneLookAndFeel.h"
#include "views/AstroPanel.h"
#include "world/FeedTable.h"
#include "world/SkyDerivations.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace
{
using namespace benchtiming;

// 2024-03-20 14:05 UTC.
constexpr std::int64_t start = 1710943500000LL;

void print (const char* what, const Figures& f, double budgetMs)
{
    std::printf ("%-58s min %8.3f ms, median %8.3f ms, max %8.3f ms, mean %8.3f ms, p99 %8.3f ms  (mean %5.1f%% of %g ms)\n",
                 what, f.min, f.median, f.max, f.mean, f.p99, 100.0 * f.mean / budgetMs, budgetMs);
}

// The page with the wheel's gestures reachable, as the wheel calls them.
struct BenchPage : AstroPanel
{
    using AstroPanel::AstroPanel;
    using AstroPanel::dragBody;
    using AstroPanel::scrubDays;
};

struct Seek
{
    const char* what;
    int body;
    double shift; // from the body's longitude at the start
};

} // namespace

int main (int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max (10, std::atoi (argv[1])) : 200;

    juce::ScopedJuceInitialiser_GUI gui;
    netAllowMask.store (0);

    CorvaneProcessor processor;
    processor.astro.stopThread (4000);

    CorvaneLookAndFeel lookAndFeel;
    BenchPage page (processor);
    page.stopTimer();
    page.setLookAndFeel (&lookAndFeel);
    page.setSize (560, 547);

    std::printf ("Sky page, %d rounds each. A drag step of the wheel comes about every 16 ms.\n\n", rounds);

    const Seek seeks[] {
        { "Neptune dropped opposite itself (found 82 years back)", 8, 180.0 },
        { "Mercury dropped where its loops defeat the search", 2, 138.0 },
        { "the Sun dropped where it stands", 0, 0.0 },
        { "the Moon dropped 120 degrees on", 1, 120.0 },
    };

    for (const auto& s : seeks)
    {
        const double target = bodyLongitudeAt (s.body, start) + s.shift;
        bool found = false;
        int evaluations = 0;
        findTimeOfLongitude (s.body, target, start, found, &evaluations);

        const auto search = measure (rounds, [&] (int) { findTimeOfLongitude (s.body, target, start, found); });

        // The whole drag step as the page takes it; the moment goes back to
        // the start before each, outside the timing.
        std::vector<double> steps;

        for (int i = 0; i < rounds; ++i)
        {
            processor.astro.setSkyTime (start);
            const auto t0 = Clock::now();
            page.dragBody (s.body, target, false);
            steps.push_back (millisecondsSince (t0));
        }

        std::printf ("%s: %s after %d positions\n", s.what, found ? "found" : "not found", evaluations);
        print ("  the search alone", search, 16.0);
        print ("  the drag step (search, new moment when found, refresh)", summarise (steps), 16.0);
    }

    // The worst search of all: every body, drop points a degree apart.
    int worstEvaluations = 0, worstBody = 0, worstShift = 0;

    for (int body = 0; body < AstroState::numBodies; ++body)
    {
        const double natural = bodyLongitudeAt (body, start);

        for (int shift = 0; shift < 360; ++shift)
        {
            bool found = false;
            int evaluations = 0;
            findTimeOfLongitude (body, natural + shift, start, found, &evaluations);

            if (evaluations > worstEvaluations)
            {
                worstEvaluations = evaluations;
                worstBody = body;
                worstShift = shift;
            }
        }
    }

    {
        const double target = bodyLongitudeAt (worstBody, start) + worstShift;
        bool found = false;
        const auto f = measure (rounds, [&] (int) { findTimeOfLongitude (worstBody, target, start, found); });
        std::printf ("\nWorst of 9 x 360 drop points: body %d, %d degrees on, %d positions (the bound is 24 + 6 x 81 = 510)\n",
                     worstBody, worstShift, worstEvaluations);
        print ("  the search alone", f, 16.0);
    }

    // Neptune's worst drop point, and how many of its drop points the search
    // cannot reach from here.
    {
        const double natural = bodyLongitudeAt (8, start);
        int neptuneWorst = 0, neptuneShift = 0, notFound = 0;
        bool neptuneFound = true;

        for (int shift = 0; shift < 360; ++shift)
        {
            bool found = false;
            int evaluations = 0;
            findTimeOfLongitude (8, natural + shift, start, found, &evaluations);
            notFound += found ? 0 : 1;

            if (evaluations > neptuneWorst)
            {
                neptuneWorst = evaluations;
                neptuneShift = shift;
                neptuneFound = found;
            }
        }

        const double target = natural + neptuneShift;
        std::vector<double> steps;

        for (int i = 0; i < rounds; ++i)
        {
            processor.astro.setSkyTime (start);
            const auto t0 = Clock::now();
            page.dragBody (8, target, false);
            steps.push_back (millisecondsSince (t0));
        }

        std::printf ("Neptune's worst of 360 drop points: %d degrees on, %s after %d positions; %d of 360 not found\n",
                     neptuneShift, neptuneFound ? "found" : "not found", neptuneWorst, notFound);
        print ("  the drag step (search, new moment when found, refresh)", summarise (steps), 16.0);
    }

    {
        const auto f = measure (rounds, [] (int) { bodyLongitudeAt (8, start); });
        print ("one position of Neptune", f, 16.0);
    }

    // No Neptune drop point defeats the search from here, so the longest
    // search there can be is timed as itself: the 24 steps and six full scans
    // a search that never comes within 1 degree would compute.
    {
        constexpr int bound = 24 + 6 * 81;
        volatile double sink = 0.0;
        const auto f = measure (rounds, [&sink] (int)
        {
            double sum = 0.0;

            for (int i = 0; i < bound; ++i)
                sum += bodyLongitudeAt (8, start + (std::int64_t) i * 86400000LL);

            sink = sum;
        });
        print ("a search that finds nothing: 510 positions of Neptune", f, 16.0);
    }

    std::printf ("\n");

    processor.astro.setSkyTime (start);
    print ("a scrub step (new moment and refresh)",
           measure (rounds, [&] (int i) { page.scrubDays (i % 2 == 0 ? 0.25 : -0.25); }),
           16.0);
    print ("the 500 ms refresh", measure (rounds, [&] (int) { page.timerCallback(); }), 500.0);

    juce::Image image (juce::Image::ARGB, 560, 547, true);
    print ("a paint of the whole page, 560 x 547", measure (rounds, [&] (int)
    {
        juce::Graphics g (image);
        page.paintEntireComponent (g, false);
    }), 500.0);

    page.setLookAndFeel (nullptr);
    return 0;
}
