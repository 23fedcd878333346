#include "tests/feeds/ImageryFixtures.h"
#include "world/WebMercator.h"
#include "world/FeedImage.h"
#include "world/WorldImagery.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

namespace
{
// A world frame with one colour in the 5 x 5 window around a place and
// transparent elsewhere; the place is taken where the lookup takes it.
juce::Image frameWithRainAt (double latitude, double longitude, juce::Colour colour)
{
    auto frame = filledImage (rainFrameSize, rainFrameSize, juce::Colours::transparentBlack);
    const auto pi = juce::MathConstants<double>::pi;
    const int cx = (int) ((longitude + 180.0) / 360.0 * rainFrameSize);
    const int cy = (int) ((pi - mercatorY (latitude)) / (2.0 * pi) * rainFrameSize);
    frame.clear ({ cx - 2, cy - 2, 5, 5 }, colour);
    return frame;
}
} // namespace

TEST (WorldImagery, MercatorOrdinateHoldsTheLatitudeTo85Degrees)
{
    const struct { double latitude, y; } cases[] = {
        { 0.0, 0.0 },
        { 45.0, 0.88137358701954305 },      // asinh (1)
        { 85.0, 3.1313013314716462 },
        { 89.0, 3.1313013314716462 },
        { 90.0, 3.1313013314716462 },
        { -89.0, -3.1313013314716462 },
        { -1000.0, -3.1313013314716462 },
    };

    for (auto& c : cases)
        EXPECT_NEAR (mercatorY (c.latitude), c.y, 1.0e-12) << c.latitude;
}

// A pixel counts by its opacity and its brightest channel: 0 when clear,
// 0.35 for opaque black and 1 for a full channel, times 1.4, at most 1.
TEST (WorldImagery, RainOfAPixel)
{
    const struct { juce::Colour colour; float rain; } cases[] = {
        { juce::Colours::transparentBlack,           0.0f },
        { juce::Colours::transparentWhite,           0.0f },
        { juce::Colour (0xff000000),                 0.49f },
        { juce::Colour (0xffff0000),                 1.0f },
        { juce::Colour (0xff00ff00),                 1.0f },
        { juce::Colour (0xff0000ff),                 1.0f },
        { juce::Colour (0xff000033),                 (float) (1.4 * (0.35 + 0.65 * 0.2)) },
        { juce::Colour (0x33000000),                 (float) (1.4 * 0.2 * 0.35) },
    };

    const struct { double latitude, longitude; } places[] = {
        { 0.0, 0.0 }, { 51.5, -0.1 }, { -33.9, 151.2 }, { 60.0, 179.0 }, { -70.0, -179.5 }, { 85.0, 10.0 }, { 89.0, 10.0 },
    };

    for (auto& c : cases)
    {
        for (auto& p : places)
        {
            const auto frame = frameWithRainAt (p.latitude, p.longitude, c.colour);
            EXPECT_NEAR (rainInFrame (frame, p.latitude, p.longitude), c.rain, 1.0e-6)
                << c.colour.toDisplayString (true) << " at " << p.latitude << ", " << p.longitude;
        }
    }
}

namespace
{
// The place at the middle of a pixel of a world frame.
double longitudeOfColumn (int x) { return (x + 0.5) * 360.0 / rainFrameSize - 180.0; }

double latitudeOfRow (int y)
{
    const auto pi = juce::MathConstants<double>::pi;
    return std::atan (std::sinh (pi - (y + 0.5) * 2.0 * pi / rainFrameSize)) * 180.0 / pi;
}
} // namespace

// The strongest pixel of the window wins; pixels two steps away count, three
// steps away not; at the frame's edge the window does not wrap round.
TEST (WorldImagery, RainWindowAroundAPlace)
{
    auto frame = filledImage (rainFrameSize, rainFrameSize, juce::Colours::transparentBlack);
    frame.setPixelAt (102, 198, juce::Colour (0xff000000));
    frame.setPixelAt (98, 202, juce::Colour (0xff0000ff));

    const double row200 = latitudeOfRow (200);
    EXPECT_NEAR (rainInFrame (frame, row200, longitudeOfColumn (100)), 1.0f, 1.0e-6);
    EXPECT_NEAR (rainInFrame (frame, row200, longitudeOfColumn (103)), 0.49f, 1.0e-6);
    EXPECT_NEAR (rainInFrame (frame, row200, longitudeOfColumn (104)), 0.49f, 1.0e-6);
    EXPECT_EQ (rainInFrame (frame, row200, longitudeOfColumn (105)), 0.0f);
    EXPECT_EQ (rainInFrame (frame, latitudeOfRow (205), longitudeOfColumn (100)), 0.0f);

    frame.setPixelAt (511, 300, juce::Colour (0xffffffff));
    EXPECT_EQ (rainInFrame (frame, latitudeOfRow (300), longitudeOfColumn (0)), 0.0f);   // no wrap
    EXPECT_NEAR (rainInFrame (frame, latitudeOfRow (300), longitudeOfColumn (511)), 1.0f, 1.0e-6);
    EXPECT_NEAR (rainInFrame (frame, latitudeOfRow (300), 200.0), 1.0f, 1.0e-6);          // held at the edge

    // A place that is no number and a missing frame: no rain.
    EXPECT_EQ (rainInFrame (frame, std::nan (""), 0.0), 0.0f);
    EXPECT_EQ (rainInFrame ({}, 0.0, 0.0), 0.0f);
}

// Whatever the services send, decoding gives an image or none, never a crash.
TEST (WorldImagery, DamagedImageAnswersGiveNoImage)
{
    juce::Image picture (juce::Image::RGB, 64, 48, true, juce::SoftwareImageType());
    {
        juce::Graphics g (picture);
        g.setGradientFill (juce::ColourGradient (juce::Colours::orange, 0, 0, juce::Colours::navy, 64, 48, false));
        g.fillAll();
    }

    for (const auto& data : { jpegOf (picture), pngOf (picture) })
    {
        const auto whole = decodeFeedImage (data);
        ASSERT_TRUE (whole.isValid());
        EXPECT_EQ (whole.getWidth(), 64);
        EXPECT_EQ (whole.getHeight(), 48);
        EXPECT_EQ (whole.getPixelData()->createType()->getTypeID(), juce::SoftwareImageType().getTypeID());

        // Cut short anywhere before the end record (a PNG's last 12 bytes, a
        // JPEG's last 2 say only that the picture is over), and with bytes
        // spoilt along the way.
        for (size_t length = 0; length + 12 < data.getSize(); length += 7)
        {
            const juce::MemoryBlock part (data.getData(), length);
            EXPECT_FALSE (decodeFeedImage (part).isValid()) << length << " of " << data.getSize() << " bytes"
                                                            << (data[0] == (char) 0xff ? " (JPEG)" : " (PNG)");
        }

        juce::Random random (42);

        for (int round = 0; round < 200; ++round)
        {
            auto spoilt = data;

            for (int i = 0; i < 8; ++i)
                spoilt[(size_t) random.nextInt ((int) spoilt.getSize())] = (char) random.nextInt (256);

            const auto image = decodeFeedImage (spoilt);

            if (image.isValid())
            {
                EXPECT_LE (image.getWidth() * image.getHeight(), 1 << 26);
            }
        }
    }

    // An answer that is no picture, and a picture that claims to be huge.
    EXPECT_FALSE (decodeFeedImage (juce::MemoryBlock ("<html>404</html>", 16)).isValid());
    EXPECT_FALSE (decodeFeedImage (pngOf (filledImage (4097, 1, juce::Colours::red))).isValid());
    EXPECT_FALSE (decodeFeedImage (jpegOf (filledImage (1, 4097, juce::Colours::red, juce::Image::RGB))).isValid());
    EXPECT_TRUE (decodeFeedImage (pngOf (filledImage (4096, 1, juce::Colours::red))).isValid());
    EXPECT_FALSE (decodeFeedImage ({}).isValid());
}

// A progressive JPEG keeps every coefficient of the picture while it decodes,
// so one whose header claims 49168 x 10248 pixels (a fuzzer found it) would
// take some 3 GB as soon as decoding started; it is refused on its header.
// (The decoder touches little of what it takes before the data runs out, so
// the address space the process reserved shows it, not its resident memory.)
TEST (WorldImagery, HugePictureIsRefusedBeforeItsMemoryIsTaken)
{
    const char* const claimsHuge =
        "/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAMC+P39/fz9/f0DAwMDBAYEBAQEBAgGBgUGCQgKCgkICQkKDA8MCgsOCwkJDREN"
        "Dg8QEBEQCgwSExIQEw8QEBD/2wBDAQMDAwQDBAgEBAgQCwkLEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQ"
        "EBAQEBAQEBAQEBAQEBD/wgARCCgIwBADAREAAhEBAxEB/8QAFQABAQAAAAAAAAAAAAAAAAAAAAH/xAAVAQEBAAAAAAAAAAAA"
        "AAAAAAAAAf/aAAwDAQACEAMQAAABkD8/ECT/2Q==";
    juce::MemoryOutputStream bytes;
    ASSERT_TRUE (juce::Base64::convertFromBase64 (bytes, claimsHuge));

    // The most address space this test's process has held, in kilobytes.
    auto peakKb = []
    {
        juce::StringArray lines;
        lines.addLines (juce::File ("/proc/self/status").loadFileAsString());
        for (const auto& line : lines)
            if (line.startsWith ("VmPeak:"))
                return line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();
        return (juce::int64) -1;
    };

    const auto before = peakKb();
    ASSERT_GT (before, 0);
    EXPECT_FALSE (decodeFeedImage (bytes.getMemoryBlock()).isValid());
    EXPECT_LT (peakKb() - before, 256 * 1024);
}

// Each service's picture may be up to twice the size it sends and no more:
// a small file that claims a huge picture (a 4096-pixel PNG of one colour
// packs into a few kilobytes) is refused on its header.
TEST (WorldImagery, PicturesBeyondTwiceTheServicesSizeAreRefused)
{
    for (const auto& data : { pngOf (filledImage (1025, 4, juce::Colours::red)),
                              jpegOf (filledImage (4, 1025, juce::Colours::red, juce::Image::RGB)) })
        EXPECT_FALSE (decodeFeedImage (data, 1024).isValid());

    for (const auto& data : { pngOf (filledImage (1024, 4, juce::Colours::red)),
                              jpegOf (filledImage (4, 1024, juce::Colours::red, juce::Image::RGB)) })
        EXPECT_TRUE (decodeFeedImage (data, 1024).isValid());

    EXPECT_FALSE (decodeFeedImage (pngOf (filledImage (513, 256, juce::Colours::red)), 512).isValid());
}

// A tile keeps its colours and its transparency through the round trip.
TEST (WorldImagery, DecodedTilesKeepTheirPixels)
{
    auto tile = filledImage (256, 256, juce::Colours::transparentBlack);
    tile.clear ({ 10, 20, 30, 40 }, juce::Colour (0x80ff4000));
    tile.setPixelAt (255, 255, juce::Colour (0xff123456));

    const auto decoded = decodeFeedImage (pngOf (tile));
    ASSERT_TRUE (decoded.isValid());
    ASSERT_EQ (decoded.getFormat(), juce::Image::ARGB);

    // Stored premultiplied, a half-transparent channel may lose a few steps.
    for (auto [x, y] : { std::pair (0, 0), std::pair (15, 30), std::pair (255, 255), std::pair (40, 60) })
    {
        const auto got = decoded.getPixelAt (x, y), made = tile.getPixelAt (x, y);
        EXPECT_EQ (got.getAlpha(), made.getAlpha()) << x << ", " << y;
        EXPECT_NEAR (got.getRed(), made.getRed(), 4) << x << ", " << y;
        EXPECT_NEAR (got.getGreen(), made.getGreen(), 4) << x << ", " << y;
        EXPECT_NEAR (got.getBlue(), made.getBlue(), 4) << x << ", " << y;
    }

    // A JPEG comes out opaque and close to its colours.
    const auto photo = decodeFeedImage (jpegOf (filledImage (32, 32, juce::Colour (0xff2080c0), juce::Image::RGB)));
    ASSERT_TRUE (photo.isValid());
    const auto c = photo.getPixelAt (16, 16);
    EXPECT_EQ (c.getAlpha(), 255);
    EXPECT_NEAR (c.getRed(), 0x20, 3);
    EXPECT_NEAR (c.getGreen(), 0x80, 3);
    EXPECT_NEAR (c.getBlue(), 0xc0, 3);
}
