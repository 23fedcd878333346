// Times the imagery work and prints the figures: the place's rain and quake
// values (both run on the message thread for every step of a drag on the
// world map), reading a full quake answer, and decoding the sun image and a
// rain tile on the world-data thread.
#include "bench/BenchFigures.h"
#include "world/FeedImage.h"
#include "world/QuakeFeed.h"
#include "world/WorldImagery.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

// Each timed lambda adds its result here. Reads and writes of a volatile must really happen, so
// the compiler can't drop the work being timed as unused.
volatile double sink = 0.0;

// Smallest, median and largest of the runs, in microseconds.
BenchFigures::Spread timeRuns (int repeats, const std::function<void()>& work)
{
    std::vector<double> runs;

    for (int r = 0; r < repeats; ++r)
    {
        // Every run is timed on its own, so the smallest, median and largest can be told apart;
        // each figure also holds the call through std::function and one pair of clock reads.
        const auto t0 = Clock::now();
        work();
        runs.push_back (std::chrono::duration<double, std::micro> (Clock::now() - t0).count());
    }

    return BenchFigures::spreadOf (runs);
}

// Taking the format as an rvalue reference lets a caller pass a temporary codec, as main does.
juce::MemoryBlock encoded (const juce::Image& image, juce::ImageFileFormat&& format)
{
    juce::MemoryOutputStream out;
    format.writeImageToStream (image, out);
    return out.getMemoryBlock();
}

// A picture with some detail, so that the codecs have work to do.
juce::Image noisyPicture (int size, juce::Image::PixelFormat format)
{
    // The software type keeps the pixels in ordinary memory on every platform rather than in a
    // native image.
    juce::Image image (format, size, size, true, juce::SoftwareImageType());
    // The fixed seed gives the same picture in every run of the program, so timings can be
    // compared between builds.
    juce::Random random (7);

    // Red and blue are ramps that wrap at 256 and green is random. At x = 100, y = 10 red is 310 &
    // 0xff = 54, and alpha is 110 for ARGB but 255 for RGB.
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            image.setPixelAt (x, y, juce::Colour ((juce::uint8) ((x * 3 + y) & 0xff), (juce::uint8) random.nextInt (256),
                                                  (juce::uint8) (y & 0xff), (juce::uint8) (format == juce::Image::ARGB ? (x + y) & 0xff : 255)));

    return image;
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI framework;

    const auto frame = noisyPicture (rainFrameSize, juce::Image::ARGB);
    const auto rainUs = timeRuns (2001, [&] { sink = sink + rainInFrame (frame, 48.85, 2.35); });

    std::vector<QuakeRecord> quakes;
    juce::StringArray features;

    for (int i = 0; i < 400; ++i)
    {
        // The remainders are taken in integers and spread the records over latitudes -60 to 59,
        // longitudes -180 to 179 and magnitudes 2.5 to 6.4. Record 10 lies at -50, -10 with
        // magnitude 3.5.
        const double lat = -60.0 + (i * 37) % 120, lon = -180.0 + (i * 53) % 360, mag = 2.5 + (i % 40) * 0.1;
        // Records are 200 s apart going back, so the last is 79800 s (22 h 10 min) before the
        // moment given to quakeInfluenceAt below.
        const auto t = 1718000000000LL - i * 200000LL;
        // GeoJSON puts longitude before latitude.
        features.add ("{\"type\": \"Feature\", \"properties\": {\"mag\": " + juce::String (mag) + ", \"time\": " + juce::String (t)
                      + "}, \"geometry\": {\"type\": \"Point\", \"coordinates\": [" + juce::String (lon) + ", " + juce::String (lat) + ", 10]}}");
    }

    const auto answer = "{\"type\": \"FeatureCollection\", \"features\": [" + features.joinIntoString (", ") + "]}";
    // Read once outside the timing, so the influence figure covers the lookup alone.
    const auto list = readQuakeFeed (answer);
    float rumble = 0.0f, bright = 0.0f;
    const auto influenceUs = timeRuns (2001, [&]
    {
        quakeInfluenceAt (list.quakes, 48.85, 2.35, 1718000000000LL, rumble, bright);
        sink = sink + rumble + bright;
    });
    const auto readUs = timeRuns (51, [&] { sink = sink + readQuakeFeed (answer).activity; });

    // Encoding happens here, untimed; the runs below measure decoding only. JPEG carries no alpha,
    // hence RGB.
    const auto sun = encoded (noisyPicture (512, juce::Image::RGB), juce::JPEGImageFormat());
    const auto tile = encoded (noisyPicture (256, juce::Image::ARGB), juce::PNGImageFormat());
    const auto sunUs = timeRuns (51, [&] { sink = sink + decodeFeedImage (sun).getWidth(); });
    const auto tileUs = timeRuns (51, [&] { sink = sink + decodeFeedImage (tile).getWidth(); });

    // The frame size in this text is typed in and must be kept in step with rainFrameSize.
    std::printf ("rain at a place (5 x 5 pixels of a 512 x 512 frame): min %.2f us, median %.2f us, max %.2f us\n",
                 rainUs.min, rainUs.median, rainUs.max);
    std::printf ("quake influence at a place (%d records): min %.2f us, median %.2f us, max %.2f us\n", (int) list.quakes.size(),
                 influenceUs.min, influenceUs.median, influenceUs.max);
    std::printf ("quake answer read (400 features, %d KB): min %.0f us, median %.0f us, max %.0f us\n",
                 (int) (answer.getNumBytesAsUTF8() / 1024), readUs.min, readUs.median, readUs.max);
    std::printf ("sun image decoded (512 x 512 JPEG, %d KB): min %.0f us, median %.0f us, max %.0f us\n", (int) sun.getSize() / 1024,
                 sunUs.min, sunUs.median, sunUs.max);
    std::printf ("rain tile decoded (256 x 256 PNG, %d KB): min %.0f us, median %.0f us, max %.0f us\n", (int) tile.getSize() / 1024,
                 tileUs.min, tileUs.median, tileUs.max);
    return 0;
}
