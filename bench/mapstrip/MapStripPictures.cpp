// Not a timing: every picture the world map strip paints, frame by frame,
// printed as hashes of its bytes, so that two builds can be compared to the
// byte (a change to how the strip is built that must leave its pictures
// alone).
//
// Each case is a strip in a window that keeps its picture from the frames'
// partial repaints, as a screen's window does: both themes, display scale 1
// and 2, three sizes, a quiet sky, the offline sky (its ovals drawn for a
// missing Kp) and a busy one (Kp 9 ovals, three rain frames, sixty quakes),
// in a window of ARGB pixels and one of a 24-bit display's RGB pixels in
// four bytes. The strip's copies are set by hand and never taken from the
// engine; the quakes lie a day ahead or two days back, so that no picture
// changes with the time it is drawn at. A new moment and a theme switch come
// in on fixed frames. One line per frame:
//   case frame picture-hash repainted-areas-hash
// and last the whole strip painted at once.
//
//   mapstrip_pictures [--only TEXT] > pictures.txt
//   (the other build) ... > pictures-2.txt; cmp pictures.txt pictures-2.txt
#include "bench/support/BusyMapSky.h"
#include "bench/support/PicturePrograms.h"
#include "core/CorvaneProcessor.h"
#include "tests/support/HeadlessWindow.h"
#include "tests/support/PaddedRgbPixels.h"
#include "toolkit/Theme.h"
#include "views/MapStrip.h"
#include "world/FeedTable.h"
#include "world/SkyDerivations.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <limits>

namespace
{
using picturehash::hashOf;

class PictureStrip : public MapStrip
{
public:
    using MapStrip::MapStrip;
    using MapStrip::sky;
    using MapStrip::rain;
    using MapStrip::quakes;
    using MapStrip::copyTimer;
    using MapStrip::seenImageryVersion;
};

enum class Weather { quiet, offline, busy };

struct Case
{
    bool night;
    int scale;
    juce::Point<int> size;
    Weather weather;
    bool paddedRgb;

    juce::String name() const
    {
        return juce::String (night ? "night" : "day") + "-x" + juce::String (scale) + "-" + juce::String (size.x) + "x"
             + juce::String (size.y) + (weather == Weather::quiet ? "-quiet" : weather == Weather::offline ? "-offline" : "-busy")
             + (paddedRgb ? "-rgb4" : "-argb");
    }
};

constexpr int frames = 40;

void run (CorvaneProcessor& processor, const Case& c, std::int64_t now)
{
    setNightTheme (c.night);
    const auto name = c.name();

    PictureStrip strip (processor);
    strip.stopTimer();
    strip.setSize (c.size.x, c.size.y);

    AstroState sky;
    sky.skyTimeUtcMs = 1718938800000LL; // 2024-06-21 03:00 UTC
    sky.latitude = 35.68;
    sky.longitude = 139.69;
    sky.locationName = "Tokyo, Japan";
    computeSky (sky);
    sky.kp = c.weather == Weather::offline ? std::numeric_limits<float>::quiet_NaN() : c.weather == Weather::busy ? 9.0f : 0.5f;
    sky.rainHere = 0.3f;
    strip.sky = sky;

    if (c.weather == Weather::busy)
    {
        strip.rain = busymapsky::rainOfThreeFrames();
        strip.quakes = busymapsky::quakesOfADay (now, false, 86400000);
        const auto old = busymapsky::quakesOfADay (now, false, -2 * 86400000);
        strip.quakes.quakes.insert (strip.quakes.quakes.end(), old.quakes.begin(), old.quakes.begin() + 20);
    }

    // Never a copy from the engine.
    strip.copyTimer = -1.0e6f;
    strip.seenImageryVersion = processor.astro.imageryVersion.load();

    juce::Component holder;
    holder.setSize (c.size.x * c.scale, c.size.y * c.scale);
    holder.addAndMakeVisible (strip);
    strip.setTransform (juce::AffineTransform::scale ((float) c.scale));

    HeadlessWindow window (holder);

    if (c.paddedRgb)
        window.makePicture = [] (int w, int h) { return juce::Image (new PaddedRgbPixels (w, h)); };

    int frame = 0;
    const auto print = [&] (const juce::RectangleList<int>& areas)
    {
        std::printf ("%s %d %016llx %016llx\n", name.toRawUTF8(), frame, (unsigned long long) hashOf (window.getPicture()),
                     (unsigned long long) hashOf (areas));
    };

    print (window.paintRequestedAreas());

    for (frame = 1; frame < frames; ++frame)
    {
        if (frame == 17)
        {
            // A new moment: the night side and the sun move.
            strip.sky.skyTimeUtcMs += 5 * 3600000LL;
            strip.repaint();
        }

        if (frame == 29)
        {
            setNightTheme (! c.night);
            holder.sendLookAndFeelChange();
            strip.repaint();
        }

        strip.tick();
        print (window.paintRequestedAreas());
    }

    juce::Image whole (juce::Image::ARGB, holder.getWidth(), holder.getHeight(), true);
    {
        juce::Graphics g (whole);
        holder.paintEntireComponent (g, false);
    }
    std::printf ("%s whole %016llx\n", name.toRawUTF8(), (unsigned long long) hashOf (whole));
}
} // namespace

int main (int argc, char** argv)
{
    const auto only = picturehash::onlyArgument (argc, argv);

    juce::ScopedJuceInitialiser_GUI framework;
    const bool nightAtStart = isNightTheme();

    // The engine reaches no service, and its thread is stopped: nothing it
    // does can reach the strip's copies.
    setFeedMask (0);
    CorvaneProcessor processor;
    processor.astro.stopThread (4000);
    const auto now = juce::Time::currentTimeMillis();

    for (bool night : { true, false })
        for (int scale : { 1, 2 })
            for (auto size : { juce::Point<int> (560, 359), juce::Point<int> (1000, 260), juce::Point<int> (180, 110) })
                for (auto weather : { Weather::quiet, Weather::offline, Weather::busy })
                    for (bool paddedRgb : { false, true })
                    {
                        const Case c { night, scale, size, weather, paddedRgb };

                        if (only.isEmpty() || c.name().contains (only))
                            run (processor, c, now);
                    }

    setNightTheme (nightAtStart);
    return 0;
}
