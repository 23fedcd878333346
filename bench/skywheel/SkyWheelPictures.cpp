// Not a timing: every picture the sky wheel paints, frame by frame, printed
// as hashes of its bytes, so that two builds can be compared to the byte
// (a change to how the wheel is built that must leave its pictures alone).
//
// Each case is a wheel in a window that keeps its picture from the frames'
// partial repaints, as a screen's window does: in every view mode, both
// themes, display scale 1 and 2, three sizes, on its own ground and over
// other drawing, in a window of ARGB pixels and one of a 24-bit display's
// RGB pixels in four bytes. The particles are seeded; the level, the sky,
// the photograph and the theme change on fixed frames. One line per frame:
//   case frame picture-hash repainted-areas-hash particles-hash
// and last the whole wheel painted at once. With --out DIR the last frame's
// window picture of each case is written there as raw bytes, row by row.
//
//   skywheel_pictures [--only TEXT] [--out DIR] > pictures.txt
//   (the other build) ... > pictures-2.txt; cmp pictures.txt pictures-2.txt
#include "bench/support/PicturePrograms.h"
#include "bench/support/StormySky.h"
#include "engine/SkyPartial.h"
#include "engine/SkyWavetable.h"
#include "tests/support/HeadlessWindow.h"
#include "tests/support/PaddedRgbPixels.h"
#include "toolkit/Fnv1a.h"
#include "toolkit/Theme.h"
#include "views/SkyWheel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

namespace
{
using picturehash::hashOf;

std::uint64_t hashOf (const std::vector<SkyWheel::WindParticle>& particles)
{
    Fnv1a hash;

    for (const auto& p : particles)
        hash.add (p);

    return hash.h;
}

// The benchmarks' stormy sky, the same three days on, and a calm sky with
// a body whose altitude is missing.
AstroState calmSky()
{
    auto sky = stormySky (3);
    sky.solarWindSpeed = 320.0f;
    sky.solarWindDensity = 4.0f;
    sky.bz = 3.0f;
    sky.kp = 2.0f;
    sky.xrayFluxLong = 1e-7f;
    sky.cloudCover = 0.0f;
    sky.altitudeDeg[1] = std::numeric_limits<double>::quiet_NaN();
    return sky;
}

SkyWheel::Waveform waveformOf (const SkyPartials& partials)
{
    SkyWavetable table;
    table.build (partials);
    return SkyWheel::skyWaveform (table);
}

// A photograph of the sun: a warm disc with a darker band.
juce::Image photograph()
{
    juce::Image photo (juce::Image::RGB, 64, 64, true);
    juce::Image::BitmapData pixels (photo, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            pixels.setPixelColour (x, y, juce::Colour ((juce::uint8) (150 + x), (juce::uint8) (60 + 2 * y),
                                                       (juce::uint8) ((x * y) % 40 + (y / 8 == 3 ? 0 : 30))));

    return photo;
}

// Drawing beneath the wheel where it lies off its ground (as over the
// orrery's rings).
struct Beneath : juce::Component
{
    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff203040));
        g.setColour (juce::Colour (0x80c08040));

        for (int k = 0; k < getWidth(); k += 23)
            g.fillRect (k, 0, 7, getHeight());

        g.setColour (juce::Colour (0x6040a0e0));
        g.fillEllipse (getLocalBounds().toFloat().reduced ((float) getWidth() * 0.2f));
    }
};

struct Case
{
    bool night;
    int scale, size, mode;
    bool ground, paddedRgb;

    juce::String name() const
    {
        return juce::String (night ? "night" : "day") + "-x" + juce::String (scale) + "-" + juce::String (size) + "-mode"
             + juce::String (mode) + (ground ? "-ground" : "-over") + (paddedRgb ? "-rgb4" : "-argb");
    }
};

constexpr int frames = 18;

void run (const Case& c, const juce::File& out)
{
    setNightTheme (c.night);
    const auto name = c.name();

    SkyWheel wheel;
    wheel.stopTimer();
    wheel.seedParticles (1000 + c.size + 7 * c.mode + (c.ground ? 3 : 0) + (c.night ? 1 : 0));
    wheel.setSize (c.size, c.size);
    wheel.setOpaqueGround (c.ground);

    int frame = 0;
    const float levels[] = { 0.0f, 0.3f, 0.05f, 0.9f, 0.5f, 0.0001f, 0.2f };
    wheel.getLevel = [&] { return levels[frame % 7]; };

    Beneath holder;
    holder.setSize (c.size * c.scale, c.size * c.scale);
    holder.addAndMakeVisible (wheel);
    wheel.setTransform (juce::AffineTransform::scale ((float) c.scale));

    HeadlessWindow window (holder);

    if (c.paddedRgb)
        window.makePicture = [] (int w, int h) { return juce::Image (new PaddedRgbPixels (w, h)); };

    const auto storm = stormySky (0), later = stormySky (3), calm = calmSky();
    const auto show = [&] (const AstroState& sky)
    {
        const auto partials = skyToPartials (sky);
        wheel.setSkyState (sky, partials, waveformOf (partials));
    };

    show (storm);
    wheel.setViewMode (c.mode);

    const auto print = [&] (const juce::RectangleList<int>& areas)
    {
        std::printf ("%s %d %016llx %016llx %016llx\n", name.toRawUTF8(), frame,
                     (unsigned long long) hashOf (window.getPicture()), (unsigned long long) hashOf (areas),
                     (unsigned long long) hashOf (wheel.getParticles()));
    };

    print (window.paintRequestedAreas());

    for (frame = 1; frame < frames; ++frame)
    {
        if (frame == 6)
            show (later);

        if (frame == 9)
            wheel.setSunImage (photograph());

        if (frame == 10)
            show (calm);

        if (frame == 14)
        {
            setNightTheme (! c.night);
            holder.sendLookAndFeelChange();
        }

        wheel.tick();
        print (window.paintRequestedAreas());
    }

    // The whole window painted at once, with nothing asked for.
    juce::Image whole (juce::Image::ARGB, holder.getWidth(), holder.getHeight(), true);
    {
        juce::Graphics g (whole);
        holder.paintEntireComponent (g, false);
    }
    std::printf ("%s whole %016llx\n", name.toRawUTF8(), (unsigned long long) hashOf (whole));

    if (out != juce::File())
    {
        juce::FileOutputStream stream (out.getChildFile (name + ".raw"));
        stream.setPosition (0);
        stream.truncate();
        const juce::Image::BitmapData pixels (window.getPicture(), juce::Image::BitmapData::readOnly);

        for (int y = 0; y < pixels.height; ++y)
            stream.write (pixels.getLinePointer (y), (size_t) (pixels.width * pixels.pixelStride));
    }
}
} // namespace

int main (int argc, char** argv)
{
    juce::String only;
    juce::File out;

    for (int i = 1; i + 1 < argc; i += 2)
    {
        if (std::strcmp (argv[i], "--only") == 0)
            only = argv[i + 1];
        else if (std::strcmp (argv[i], "--out") == 0)
            out = juce::File::getCurrentWorkingDirectory().getChildFile (argv[i + 1]);
    }

    if (out != juce::File() && ! out.createDirectory())
    {
        std::fprintf (stderr, "cannot make %s\n", out.getFullPathName().toRawUTF8());
        return 1;
    }

    juce::ScopedJuceInitialiser_GUI framework;
    const bool nightAtStart = isNightTheme();

    for (bool night : { true, false })
        for (int scale : { 1, 2 })
            for (int size : { 120, 340, 850 })
                for (int mode : { 0, 1, 2, 3 })
                    for (bool ground : { true, false })
                        for (bool paddedRgb : { false, true })
                        {
                            const Case c { night, scale, size, mode, ground, paddedRgb };

                            if (only.isEmpty() || c.name().contains (only))
                                run (c, out);
                        }

    setNightTheme (nightAtStart);
    return 0;
}
