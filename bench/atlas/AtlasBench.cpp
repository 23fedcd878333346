// Times the place atlas and prints the figures: loading the embedded atlas's
// records and the memory they hold, building the search index on the first
// search (its time, the memory it holds and the peak while it is built),
// place searches (typical ones, and the worst kinds: typos and heads found
// nowhere, long texts with a qualifier, one or two letters), each through the
// index and through the walk over every place that the index replaced, and
// the position naming, which the map strip runs on every drag step.
#include "bench/BenchFigures.h"
#include "world/PlaceSearch.h"
#include "world/PlaceSearchIndex.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <malloc.h>
#include <random>
#include <vector>

namespace
{
using namespace BenchFigures;

// Resident and peak resident memory of the process in kB (Linux).
std::pair<long, long> residentKb()
{
    std::ifstream status ("/proc/self/status");
    std::string line;
    long rss = 0, peak = 0;

    while (std::getline (status, line))
    {
        if (line.rfind ("VmRSS:", 0) == 0)
            rss = std::atol (line.c_str() + 6);
        else if (line.rfind ("VmHWM:", 0) == 0)
            peak = std::atol (line.c_str() + 6);
    }

    return { rss, peak };
}

// Lets the next reading of the peak start from the resident memory of now.
void restartPeak()
{
    std::ofstream ("/proc/self/clear_refs") << "5";
}

std::size_t recordBytesHeld (const PlaceAtlas& a)
{
    return a.places.capacity() * sizeof (PlaceRecord) + a.stringStore.capacity()
         + (a.regionNames.capacity() + a.countryCodes.capacity() + a.countryNames.capacity()) * sizeof (const char*);
}

std::size_t indexBytesHeld (const PlaceAtlas& a)
{
    const auto* index = a.builtSearchIndex();
    return index != nullptr ? index->bytesHeld() : 0;
}

volatile std::size_t sink = 0;

using Search = PlaceSearchResult (*) (const PlaceAtlas&, const juce::String&);

double timeSearch (const juce::String& query, int repeats, Search search = searchPlaceAtlas)
{
    std::vector<double> runs;
    for (int i = 0; i < repeats; ++i)
    {
        const auto t0 = Clock::now();
        const auto r = search (getPlaceAtlas(), query);
        runs.push_back (microsecondsSince (t0));
        sink = sink + (std::size_t) r.displayName.length();
    }
    return figuresOf (runs).median;
}

// The queries that cost a search the most: typos of well-known names and
// heads found nowhere (every step runs to its end), long texts with a
// qualifier, and heads of one or two letters with and without a qualifier.
std::vector<juce::String> worstKindsOfQuery()
{
    std::vector<juce::String> queries { "Lodnon", "Pariss", "Brelin", "Mnuich", "Sna Francisco", "Tokoy, JP",
                                        "Springfield Heights Village, Illinois", "Qwxzy Vale, Qwfp",
                                        "Santa Maria de los Angeles del Norte, Mexico", "New South Wales Outback Station, NSW",
                                        "Sa", "St.", "S..", "X, US", "Ab, Qwfp", "Zz, NT" };
    for (char c = 'a'; c <= 'z'; ++c)
    {
        const auto letter = juce::String::charToString (c).toUpperCase();
        queries.push_back (letter + "qxzv");
        queries.push_back (letter + "qxzv, Qwfp");
        queries.push_back (letter + "a");
        queries.push_back (letter + "an, Qwfp");
        queries.push_back (letter);
    }
    return queries;
}

void reportKind (const char* what, const std::vector<juce::String>& queries, Search search, int repeats)
{
    std::vector<double> medians;
    juce::String worstQuery;
    for (const auto& q : queries)
    {
        medians.push_back (timeSearch (q, repeats, search));
        if (medians.back() >= *std::max_element (medians.begin(), medians.end()))
            worstQuery = q;
    }
    const auto f = figuresOf (medians);
    std::printf ("%-34s min %8.1f us, median %8.1f us, max %8.1f us (\"%s\")\n",
                 what, f.min, f.median, f.max, worstQuery.toRawUTF8());
}
} // namespace

int main (int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max (100, std::atoi (argv[1])) : 5000;

    // Every large block from the system and back to it when freed, so that
    // the resident memory follows what is held: by default the allocator
    // keeps large blocks that were freed and hands them out again, and a
    // build after a freed one would seem to take nothing.
    mallopt (M_MMAP_THRESHOLD, 128 * 1024);

    // The first load, as the instrument meets it: the records alone, with the
    // memory they leave behind and the peak while the inflated stream is held.
    {
        restartPeak();
        const auto before = residentKb();
        const auto t0 = Clock::now();
        const auto& atlas = getPlaceAtlas();
        const double firstMs = microsecondsSince (t0) / 1000.0;
        const auto after = residentKb();

        std::printf ("atlas: %zu places, %zu regions, %zu countries\n",
                     atlas.places.size(), atlas.regionNames.size(), atlas.countryCodes.size());
        std::printf ("records load: %.1f ms; held %.2f MB (records %.2f MB, texts %.2f MB), search index %.2f MB; "
                     "resident +%.2f MB, peak +%.2f MB\n",
                     firstMs, (recordBytesHeld (atlas) + indexBytesHeld (atlas)) / 1048576.0,
                     atlas.places.capacity() * sizeof (PlaceRecord) / 1048576.0,
                     atlas.stringStore.capacity() / 1048576.0, indexBytesHeld (atlas) / 1048576.0,
                     (after.first - before.first) / 1024.0, (after.second - before.first) / 1024.0);
    }

    // The first search builds the index.
    {
        restartPeak();
        const auto before = residentKb();
        const auto t0 = Clock::now();
        const auto found = searchPlaceAtlas ("London");
        const double firstMs = microsecondsSince (t0) / 1000.0;
        const auto after = residentKb();
        sink = sink + (std::size_t) found.displayName.length();

        std::printf ("first search (index build): %.1f ms; index held %.2f MB; resident +%.2f MB, peak +%.2f MB\n",
                     firstMs, indexBytesHeld (getPlaceAtlas()) / 1048576.0,
                     (after.first - before.first) / 1024.0, (after.second - before.first) / 1024.0);
    }

    {
        std::vector<double> runs;
        for (int i = 0; i < 10; ++i)
        {
            const auto t0 = Clock::now();
            const auto atlas = loadPlaceAtlas();
            runs.push_back (microsecondsSince (t0) / 1000.0);
            sink = sink + atlas.places.size();
        }
        const auto f = figuresOf (runs);
        std::printf ("records load (10 runs): min %.1f ms, median %.1f ms, max %.1f ms\n", f.min, f.median, f.max);
    }

    {
        // Each build's index goes before the next is built, so the peak is
        // that of one build.
        const auto& atlas = getPlaceAtlas();
        std::vector<double> runs;
        std::size_t held = 0;
        restartPeak();
        const auto before = residentKb();
        for (int i = 0; i < 10; ++i)
        {
            const auto t0 = Clock::now();
            const PlaceSearchIndex index (atlas.places, atlas.regionNames, atlas.countryCodes);
            runs.push_back (microsecondsSince (t0) / 1000.0);
            sink = sink + index.numClasses();
            held = index.bytesHeld();
        }
        const auto after = residentKb();
        const auto f = figuresOf (runs);
        std::printf ("index build (10 runs): min %.1f ms, median %.1f ms, max %.1f ms; holds %.2f MB, peak +%.2f MB\n",
                     f.min, f.median, f.max, held / 1048576.0, (after.second - before.first) / 1024.0);
    }

    // Searches, through the index and by the walk over every place.
    {
        const std::vector<juce::String> typical { "London", "London, ON", "Springfield, IL", "Bavaria", "Bombay", "Germany", "Paris, Fran" };
        for (const auto& q : typical)
            std::printf ("search %-18s %8.1f us indexed, %8.1f us walked\n", ("\"" + q + "\"").toRawUTF8(),
                         timeSearch (q, 20), timeSearch (q, 20, searchPlaceAtlasByScan));

        reportKind ("typical searches, indexed:", typical, searchPlaceAtlas, 20);
        reportKind ("typical searches, walked:", typical, searchPlaceAtlasByScan, 20);

        const auto worst = worstKindsOfQuery();
        std::printf ("the worst kinds of query (%zu):\n", worst.size());
        reportKind ("  indexed:", worst, searchPlaceAtlas, 5);
        reportKind ("  walked:", worst, searchPlaceAtlasByScan, 3);
    }

    // Position naming at random points of the globe, and along a drag over
    // a busy region (western Europe), step by step as the map strip sends them.
    {
        std::mt19937_64 random (17);
        std::uniform_real_distribution<double> latitude (-70.0, 75.0), longitude (-180.0, 180.0);
        std::vector<double> runs;

        for (int i = 0; i < rounds; ++i)
        {
            const double lat = latitude (random), lon = longitude (random);
            const auto t0 = Clock::now();
            const auto name = describePosition (lat, lon);
            runs.push_back (microsecondsSince (t0));
            sink = sink + (std::size_t) name.length();
        }
        auto f = figuresOf (runs);
        std::printf ("describePosition, random points (%d): min %.0f us, median %.0f us, max %.0f us, p99 %.0f us\n",
                     rounds, f.min, f.median, f.max, f.p99);

        runs.clear();
        for (int i = 0; i < 400; ++i)
        {
            const double t = i / 399.0;
            const auto t0 = Clock::now();
            const auto name = describePosition (43.0 + 10.0 * t, -5.0 + 20.0 * t);
            runs.push_back (microsecondsSince (t0));
            sink = sink + (std::size_t) name.length();
        }
        f = figuresOf (runs);
        std::printf ("describePosition, drag across Europe (400 steps): min %.0f us, median %.0f us, max %.0f us, p99 %.0f us\n",
                     f.min, f.median, f.max, f.p99);
    }

    return 0;
}
