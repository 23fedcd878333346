/*
 * Checks the theme's palettes, number padding, grain, hatching, panel frame, fonts and credits
 * against expected values written out here. The drawing tests paint through a lambda into a small
 * image and then read its pixels or count the opaque ones. Where a fixed table would not do, the
 * expected values are worked out apart from the code under test: ReferenceRandom feeds
 * referenceGrainAlpha for the grain, and mappedCharacters reads a font's character map straight
 * from its bytes. The day or night choice is shared by the whole process, so each test runs inside
 * a fixture that begins on the day palette.
 */
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>

#include <gtest/gtest.h>

#include "MeridaneData.h"
#include "tests/toolkit/PaintProbe.h"
#include "toolkit/Theme.h"

using namespace paintprobe;

namespace
{

class ThemeTest : public ::testing::Test
{
protected:
    // Declared before the theme, so JUCE is running before the theme is set and is shut down only
    // after the theme's own destructor has run.
    juce::ScopedJuceInitialiser_GUI gui;
    ScopedTheme theme { false };
};

//==============================================================================
TEST_F (ThemeTest, ThemeFlagStartsOnTheDayPaletteAndSwitchesBothWays)
{
    // The fixture restores the flag, so the process starts as it would.
    EXPECT_FALSE (isNightTheme());
    // Addresses are compared, not colours: getPalette must hand back the very object of the active
    // theme, so two palettes that happened to hold equal colours could not pass for each other.
    EXPECT_EQ (&getPalette(), &dayPalette());

    setNightTheme (true);
    EXPECT_TRUE (isNightTheme());
    EXPECT_EQ (&getPalette(), &nightPalette());

    setNightTheme (false);
    EXPECT_EQ (&getPalette(), &dayPalette());
}

TEST_F (ThemeTest, PalettesHoldTheTenColoursOfEachTheme)
{
    // The position in each array is the index callers use, as in p[3] and p[5] in the panel test
    // below, so reordering a palette breaks its users even if the colours stay the same.
    const juce::uint32 night[10] = { 0xff0e1220, 0xff171c2e, 0xff0a0d18, 0xffe6dcc4, 0xffcfaa67,
                                     0xff4e5670, 0xffd97a58, 0xffcfaa67, 0xff7fb0a4, 0xff7fb0a4 };
    const juce::uint32 day[10] = { 0xffeddccb, 0xffe2c8b3, 0xffd0af96, 0xff2a1c1c, 0xff5c4444,
                                   0xff967b78, 0xffa83b2a, 0xffc9a058, 0xff3d6d64, 0xff7c9c90 };

    for (int i = 0; i < 10; ++i)
    {
        SCOPED_TRACE (i);
        // Both themes are visited at each index, so getPalette has to be called afresh after every
        // switch; a reference kept from before would still name the other palette.
        setNightTheme (true);
        EXPECT_EQ (getPalette()[(size_t) i].getARGB(), night[i]);
        setNightTheme (false);
        EXPECT_EQ (getPalette()[(size_t) i].getARGB(), day[i]);
    }
}

TEST_F (ThemeTest, TwoDigitsPadsOnlyShortNumbers)
{
    // The sign counts towards the two characters: 7 becomes "07", but -5 is already two characters
    // long and stays "-5" rather than "0-5". Longer numbers are never cut.
    const struct { int value; const char* text; } cases[] = {
        { 7, "07" }, { 0, "00" }, { -5, "-5" }, { 12, "12" }, { 123, "123" }, { -12, "-12" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (twoDigits (c.value), juce::String (c.text)) << c.value;
}

//==============================================================================
// The framework's generator, written out from its definition: a 48-bit
// linear congruential generator whose upper 32 bits make a float in [0, 1).
struct ReferenceRandom
{
    std::uint64_t state;

    float nextFloat()
    {
        // The product can pass 64 bits, but unsigned arithmetic wraps modulo 2^64 and the mask
        // keeps only the low 48 bits, so the result is still exact. From the seed 3 the first
        // state is 3 * 25214903917 + 11 = 75644711762, whose upper bits are 1154246, which gives a
        // float of about 0.00027.
        state = (state * 25214903917ull + 11ull) & ((1ull << 48) - 1);
        const auto bits = (std::uint32_t) (state >> 16);
        const float v = (float) bits / 4294967296.0f;
        // A float has 24 bits of precision, so bits within 128 of 2^32 round up to 2^32 and divide
        // to exactly 1. Stepping back by epsilon keeps the range half open.
        return v == 1.0f ? 1.0f - std::numeric_limits<float>::epsilon() : v;
    }
};

std::vector<juce::uint8> referenceGrainAlpha()
{
    // The seed is the starting state itself, with no scrambling. One number is drawn per pixel,
    // row by row, so any extra draw or a change of order would shift every later pixel.
    ReferenceRandom random { 3 };
    std::vector<juce::uint8> alpha;

    for (int i = 0; i < 128 * 128; ++i)
    {
        const float v = random.nextFloat();
        // Values below 0.55 leave the pixel clear. The rest rise from 0 towards 0.45 * 0.16 =
        // 0.072, which is 18.36 of 255 and rounds to 18, the ceiling checked in the test below.
        const float a = v < 0.55f ? 0.0f : (v - 0.55f) * 0.16f;
        alpha.push_back (a <= 0.0f ? 0 : (juce::uint8) std::lround (a * 255.0f));
    }

    return alpha;
}

TEST_F (ThemeTest, GrainTileMatchesTheSeededGeneratorByteForByte)
{
    const auto expected = referenceGrainAlpha();

    // Drawn over a transparent image, the tile's pixels come through as they
    // are; an offset area shows the tile is anchored at the area's corner and
    // repeats.
    const juce::Point<int> origin (3, 5);
    const auto image = paintWith (origin.x + 256, origin.y + 256, [&] (juce::Graphics& g)
    {
        drawGrainTexture (g, { origin.x, origin.y, 256, 256 });
    });

    int mismatches = 0, nonZero = 0, maxAlpha = 0;

    for (int y = 0; y < 256; ++y)
    {
        for (int x = 0; x < 256; ++x)
        {
            // The area is two tiles wide and high, so the remainders fold it back onto one: x =
            // 130, y = 1 reads entry 1 * 128 + 2 = 130.
            const auto want = expected[(size_t) ((y % 128) * 128 + (x % 128))];
            const auto pixel = image.getPixelAt (origin.x + x, origin.y + y);

            if (pixel.getAlpha() != want)
                ++mismatches;

            // Only the first tile is counted, so that the share below can be taken over 128 * 128
            // = 16384 pixels.
            if (x < 128 && y < 128 && want != 0)
            {
                ++nonZero;
                maxAlpha = juce::jmax (maxAlpha, (int) want);
            }
        }
    }

    EXPECT_EQ (mismatches, 0);
    EXPECT_LE (maxAlpha, 18);
    // A little under 0.45 is expected, since values just above 0.55 still round to an alpha of 0:
    // it takes v of about 0.562 to reach half a step, leaving some 0.438 of the pixels inked.
    EXPECT_NEAR (nonZero / 16384.0, 0.45, 0.03);

    // Nothing outside the area is touched.
    EXPECT_EQ (countOpaque (image.getClippedImage ({ 0, 0, origin.x, origin.y + 256 })), 0);

    // The ink of the grain is the warm brown of old paper.
    int strongest = 0;
    for (int i = 1; i < 16384; ++i)
        if (expected[(size_t) i] > expected[(size_t) strongest])
            strongest = i;

    // The most opaque pixel gives the best reading of the ink. Colours are stored multiplied by
    // alpha, so at an alpha of 18 one stored step is about 14 levels of the real colour, hence the
    // tolerance of 16.
    const auto sample = image.getPixelAt (origin.x + strongest % 128, origin.y + strongest / 128);
    EXPECT_NEAR (sample.getRed(), 0x3b, 16);
    EXPECT_NEAR (sample.getBlue(), 0x14, 16);
}

//==============================================================================
// Sum of colour differences between each pixel and its neighbour one step
// along (dx, dy), over the area.
double directionalChange (const juce::Image& image, juce::Rectangle<int> area, int dx, int dy)
{
    // Only alpha is compared, which is enough for lines of one colour on a clear ground. The
    // neighbour may lie one pixel outside the area, so callers leave a margin around it.
    double sum = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            sum += std::abs ((int) image.getPixelAt (x, y).getAlpha() - (int) image.getPixelAt (x + dx, y + dy).getAlpha());

    return sum;
}

TEST_F (ThemeTest, HatchingRunsAlongItsAngleAndStaysInsideTheArea)
{
    // Each case gives one step along the lines and one across them. As y grows downwards, (1, -1)
    // climbs to the right, which is the way "/" runs.
    const struct { float angle; int alongX, alongY, acrossX, acrossY; } cases[] = {
        { 0.0f, 0, 1, 1, 0 },    // vertical lines
        { 90.0f, 1, 0, 0, 1 },   // horizontal
        { 45.0f, 1, -1, 1, 1 },  // clockwise from vertical: "/"
        { -45.0f, 1, 1, 1, -1 }, // "\"
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.angle);
        const auto image = paintWith (60, 60, [&] (juce::Graphics& g)
        {
            g.setColour (juce::Colours::black);
            fillHatched (g, { 10.0f, 10.0f, 40.0f, 40.0f }, 4.0f, c.angle, 1.0f);
        });

        // Four pixels in from the hatched area on each side, so the cut ends of the lines and the
        // neighbours one step away do not add changes of their own.
        const juce::Rectangle<int> inner (14, 14, 32, 32);
        const double along = directionalChange (image, inner, c.alongX, c.alongY);
        const double across = directionalChange (image, inner, c.acrossX, c.acrossY);
        EXPECT_GT (across, 1000.0);
        // Antialiasing makes slanted lines vary slightly along their length, so a tenth of the
        // change across them is allowed instead of none.
        EXPECT_LT (along, across * 0.1);

        // Lines fill the area but never spill out of it.
        EXPECT_GT (countOpaque (image.getClippedImage ({ 10, 10, 40, 40 })), 200);
        // Equal counts for the whole image and for the area alone mean that no opaque pixel lies
        // outside it.
        EXPECT_EQ (countOpaque (image), countOpaque (image.getClippedImage ({ 10, 10, 40, 40 })));
    }
}

TEST_F (ThemeTest, HatchingThatCouldNeverFinishDrawsNothingAndReturns)
{
    // No positive spacing, or one so fine it would take billions of lines.
    const float spacings[] = { 0.0f, -0.0f, -3.0f, std::numeric_limits<float>::quiet_NaN(),
                               -std::numeric_limits<float>::infinity(), 1.0e-7f, 1.0e-30f };

    // NaN needs its own case because it fails every comparison, including "spacing <= 0". The tiny
    // values are positive, yet adding 1e-7 to a float near 20 does not change it, so a loop
    // stepping that way would stand still.
    for (float spacing : spacings)
    {
        SCOPED_TRACE (spacing);
        const auto image = paintWith (40, 40, [&] (juce::Graphics& g)
        {
            g.setColour (juce::Colours::black);
            fillHatched (g, { 0.0f, 0.0f, 40.0f, 40.0f }, spacing, 35.0f, 1.0f);
        });
        EXPECT_EQ (countOpaque (image), 0);
    }
}

TEST_F (ThemeTest, HatchingOfAnEmptyOrEndlessAreaDrawsNothing)
{
    const juce::Rectangle<float> areas[] = {
        { 20.0f, 20.0f, 0.0f, 0.0f },
        { 0.0f, 0.0f, std::numeric_limits<float>::infinity(), 40.0f },
    };

    for (const auto& area : areas)
    {
        const auto image = paintWith (40, 40, [&] (juce::Graphics& g)
        {
            g.setColour (juce::Colours::black);
            // The spacing and thickness are ordinary here, so only the area can be the reason that
            // nothing is drawn.
            fillHatched (g, area, 3.0f, 35.0f, 0.5f);
        });
        EXPECT_EQ (countOpaque (image), 0) << area.toString();
    }
}

TEST_F (ThemeTest, InsetPanelDrawsInkFrameAndFaintInnerRuleAndLeavesTheFaintColour)
{
    for (bool night : { false, true })
    {
        SCOPED_TRACE (night ? "night" : "day");
        setNightTheme (night);
        // Fetched after the switch, so that the expected colours belong to the theme being
        // painted.
        const auto& p = getPalette();

        const auto image = paintWith (40, 30, [] (juce::Graphics& g)
        {
            drawInsetPanel (g, { 4.0f, 4.0f, 32.0f, 22.0f }, 5.0f);
            g.fillRect (0, 0, 2, 2); // in whatever colour the frame left behind
        });

        // Outer frame 0.9 px thick at the area's edge, inner rule 0.6 px at the inset.
        EXPECT_TRUE (pixelIs (image, 4, 15, p[3].withAlpha ((juce::uint8) 230), 4));
        // The rule begins at x = 4 + 5 = 9 and covers 0.6 of that pixel, so its alpha is 0.6 * 255
        // = 153; the frame's 0.9 gives 230 in the same way.
        EXPECT_TRUE (pixelIs (image, 9, 15, p[5].withAlpha ((juce::uint8) 153), 4));
        EXPECT_EQ (image.getPixelAt (6, 15).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (20, 15).getAlpha(), 0);
        // The small square lies outside the frame, so it shows just the colour left set after the
        // panel. Callers may rely on it being the faint one.
        EXPECT_TRUE (pixelIs (image, 0, 0, p[5], 0));
    }
}

TEST_F (ThemeTest, InsetPanelWithOversizedInsetCollapsesTheInnerRule)
{
    const auto image = paintWith (40, 30, [] (juce::Graphics& g)
    {
        // An inset of 15 from both sides needs 30 pixels where there are only 20 by 22. Without a
        // limit the inner rule would run from x = 19 back to x = 9, right through the region
        // checked below.
        drawInsetPanel (g, { 4.0f, 4.0f, 20.0f, 22.0f }, 15.0f);
    });

    // The inner outline shrinks to nothing at the shifted corner instead of
    // turning inside out across the frame.
    EXPECT_EQ (countOpaque (image.getClippedImage ({ 6, 6, 16, 18 })), 0);
}

//==============================================================================
TEST_F (ThemeTest, AllFiveEmbeddedFacesLoad)
{
    const auto& fonts = getFonts();
    // The same object comes back on each call, so the faces are not loaded anew for every font
    // made.
    EXPECT_EQ (&fonts, &getFonts());

    const struct { const juce::Typeface::Ptr* face; const char* family; const char* style; } cases[] = {
        { &fonts.roman, "EB Garamond", "Regular" },
        { &fonts.italic, "EB Garamond", "Italic" },
        { &fonts.caps, "EB Garamond SC", "Regular" },
        { &fonts.text, "FreeSerif", "" },
        { &fonts.textItalic, "FreeSerif", "Italic" },
    };

    for (const auto& c : cases)
    {
        ASSERT_NE (*c.face, nullptr) << c.family << " " << c.style;
        EXPECT_TRUE ((*c.face)->getName().startsWith (c.family)) << (*c.face)->getName();
        // An empty style in the table means that the style is not checked for that face.
        if (*c.style != 0)
        {
            EXPECT_TRUE ((*c.face)->getStyle().contains (c.style)) << (*c.face)->getStyle();
        }
    }
}

TEST_F (ThemeTest, BytesThatAreNotAWholeFontGiveNoTypefaceInsteadOfACrash)
{
    int size = 0;
    const auto* serif = MeridaneData::getNamedResource ("FreeSerif_ttf", size);
    ASSERT_NE (serif, nullptr);
    juce::MemoryBlock font (serif, (size_t) size);

    // A table directory without a character map: same bytes, "cmap" renamed.
    juce::MemoryBlock noCharacterMap (font);
    // The table count is at byte 4 and the 16-byte directory records start at byte 12, each
    // opening with its four-letter tag. Changing one letter hides the table while leaving the size
    // and the offsets intact.
    auto* bytes = static_cast<char*> (noCharacterMap.getData());
    for (int i = 0, n = (int) juce::ByteOrder::bigEndianShort (bytes + 4); i < n; ++i)
        if (juce::String (bytes + 12 + i * 16, 4) == "cmap")
            bytes[12 + i * 16] = 'x';

    const char junk[] = "this is not a font at all, not in the least";
    const struct { const char* what; const void* data; size_t size; } cases[] = {
        { "nothing", nullptr, 0 },
        { "text", junk, sizeof (junk) },
        { "header only", font.getData(), 12 },
        { "truncated", font.getData(), 4096 },
        { "no character map", noCharacterMap.getData(), noCharacterMap.getSize() },
    };

    for (const auto& c : cases)
        EXPECT_EQ (createTypefaceFromFontData (c.data, c.size), nullptr) << c.what;

    // The undamaged bytes must load, or a loader that refused everything would pass the cases
    // above.
    const auto whole = createTypefaceFromFontData (font.getData(), font.getSize());
    ASSERT_NE (whole, nullptr);
    EXPECT_EQ (whole->getName(), juce::String ("FreeSerif"));
}

float glyphBottom (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f); // baseline at y = 0
    juce::Path path;
    glyphs.createPath (path);
    // y grows downwards from the baseline at 0, so a positive result is how far the outlines hang
    // below it.
    return path.getBounds().getBottom();
}

TEST_F (ThemeTest, SmallCapsFaceDrawsLowerCaseWithoutDescenders)
{
    // The roman "g" hangs below the baseline; the small-caps one sits on it,
    // which is why the look and feel lowercases its captions.
    EXPECT_GT (glyphBottom (makeRomanFont (40.0f), "g"), 6.0f);
    // One pixel at a height of 40 leaves room for round letters that dip slightly under the
    // baseline.
    EXPECT_LT (glyphBottom (makeCapsFont (40.0f), "g"), 1.0f);
    EXPECT_LT (glyphBottom (makeCapsFont (40.0f), "gpy"), 1.0f);
}

TEST_F (ThemeTest, FontHelpersGiveTheRequestedHeightAndCapsKerning)
{
    EXPECT_FLOAT_EQ (makeRomanFont (17.0f).getHeight(), 17.0f);
    EXPECT_FLOAT_EQ (makeTextItalicFont (9.5f).getHeight(), 9.5f);
    EXPECT_FLOAT_EQ (makeCapsFont (12.0f).getExtraKerningFactor(), 0.1f);
    EXPECT_FLOAT_EQ (makeTextFont (12.0f).getExtraKerningFactor(), 0.0f);
    EXPECT_EQ (makeTextFont (12.0f).getTypefacePtr(), getFonts().text);
}

TEST_F (ThemeTest, MakeFontWithoutTypefaceFallsBackToTheDefaultFaceAtThatHeight)
{
    const auto font = makeFont (nullptr, 14.0f);
    EXPECT_FLOAT_EQ (font.getHeight(), 14.0f);
    EXPECT_EQ (font.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
}

//==============================================================================
// The characters a TrueType file maps, read from its "cmap" table (formats 4
// and 12), independently of the framework.
struct FontBytes
{
    const juce::uint8* data;
    size_t size;

    // Font files are big-endian. A read past the end gives 0 instead of touching memory outside
    // the data, so a bad offset ends in characters not found.
    juce::uint32 u16 (size_t at) const { return at + 2 <= size ? (juce::uint32) ((data[at] << 8) | data[at + 1]) : 0; }
    juce::uint32 u32 (size_t at) const { return at + 4 <= size ? (u16 (at) << 16) | u16 (at + 2) : 0; }
};

// Returns those of the wanted characters that the font maps to a real glyph, not everything it
// maps. A character found in several subtables is held once.
std::set<juce::uint32> mappedCharacters (const void* fontData, int fontSize, const std::vector<juce::uint32>& wanted)
{
    const FontBytes f { static_cast<const juce::uint8*> (fontData), (size_t) fontSize };
    std::set<juce::uint32> found;
    size_t cmap = 0;

    for (juce::uint32 i = 0, n = f.u16 (4); i < n; ++i)
        if (f.u32 (12 + i * 16) == 0x636d6170u) // 'cmap'
            cmap = f.u32 (12 + i * 16 + 8);

    if (cmap == 0)
        return found;

    for (juce::uint32 t = 0, n = f.u16 (cmap + 2); t < n; ++t)
    {
        const auto platform = f.u16 (cmap + 4 + t * 8);
        const auto encoding = f.u16 (cmap + 4 + t * 8 + 2);
        // Subtable offsets count from the start of the "cmap" table, not from the start of the
        // file.
        const size_t sub = cmap + f.u32 (cmap + 4 + t * 8 + 4);

        // Only Unicode subtables are read; in others the codes would mean different characters.
        if (! (platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10))))
            continue;

        const auto format = f.u16 (sub);

        for (auto c : wanted)
        {
            if (format == 4 && c <= 0xffff)
            {
                const auto segments = f.u16 (sub + 6) / 2;
                // Four parallel arrays follow one another, with a two-byte pad after the end
                // codes, which is the extra 2 here.
                const size_t ends = sub + 14, starts = ends + segments * 2 + 2;
                const size_t deltas = starts + segments * 2, offsets = deltas + segments * 2;

                for (juce::uint32 s = 0; s < segments; ++s)
                {
                    const auto end = f.u16 (ends + s * 2), start = f.u16 (starts + s * 2);

                    if (c < start || c > end)
                        continue;

                    juce::uint32 glyph;
                    const auto rangeOffset = f.u16 (offsets + s * 2);

                    // With no range offset the glyph is the character plus the delta, modulo
                    // 65536, which lets a delta act as negative: 0x41 + 0xffe4 = 0x10025, kept as
                    // glyph 0x25.
                    if (rangeOffset == 0)
                        glyph = (c + f.u16 (deltas + s * 2)) & 0xffff;
                    else
                    {
                        // The range offset counts in bytes from the position of its own entry, so
                        // that position is part of the sum. A 0 found there means no glyph and
                        // must not have the delta added.
                        const auto g = f.u16 (offsets + s * 2 + rangeOffset + (c - start) * 2);
                        glyph = g == 0 ? 0 : (g + f.u16 (deltas + s * 2)) & 0xffff;
                    }

                    if (glyph != 0)
                        found.insert (c);
                    // Segments do not overlap, so once one holds the character no later one can,
                    // even if it led to glyph 0.
                    break;
                }
            }
            else if (format == 12)
            {
                for (juce::uint32 g = 0, groups = f.u32 (sub + 12); g < groups; ++g)
                {
                    const size_t at = sub + 16 + g * 12;
                    // A group is a first character, a last one and the glyph of the first; the
                    // glyphs run on in step with the characters.
                    if (c >= f.u32 (at) && c <= f.u32 (at + 4) && f.u32 (at + 8) + (c - f.u32 (at)) != 0)
                        found.insert (c);
                }
            }
        }
    }

    return found;
}

TEST_F (ThemeTest, TextFaceMapsEverySignTheViewsDraw)
{
    // Planet signs, retrograde, option key, prime, middle dot, ellipsis, degree.
    const std::vector<juce::uint32> signs = { 0x2609, 0x263d, 0x263f, 0x2640, 0x2642, 0x2643, 0x2644, 0x2645,
                                              0x2646, 0x211e, 0x2325, 0x2032, 0x00b7, 0x2026, 0x00b0 };
    int size = 0;
    const auto* data = MeridaneData::getNamedResource ("FreeSerif_ttf", size);
    ASSERT_NE (data, nullptr);

    const auto mapped = mappedCharacters (data, size, signs);

    for (auto c : signs)
        EXPECT_EQ (mapped.count (c), 1u) << "U+" << juce::String::toHexString ((int) c).toUpperCase();

    // The parser itself tells a missing sign from a present one: the display
    // roman has no planet signs.
    const auto* roman = MeridaneData::getNamedResource ("EBGaramond12Regular_ttf", size);
    ASSERT_NE (roman, nullptr);
    // The letter A is the control: it must be found while the planet sign is not, so a parser that
    // found everything or nothing would fail.
    EXPECT_EQ (mappedCharacters (roman, size, { 0x2643, 0x0041 }), (std::set<juce::uint32> { 0x0041 }));
}

//==============================================================================
TEST_F (ThemeTest, CreditsNameTheSourcesAndCarryTheFullLicences)
{
    const auto credits = getCreditsText();
    ASSERT_TRUE (credits.isNotEmpty());

    // Phrases from inside the licences are looked for as well as names, so a bare list of titles
    // would not pass.
    const char* required[] = {
        "EB Garamond", "GNU FreeFont", "JUCE", "VST3 SDK", "libcurl", "FLAC", "Vorbis", "libpng",
        "libjpeg-turbo", "zlib", "DATA SOURCES", "TRADEMARKS", "GeoNames", "i18n-iso-countries",
        "Natural Earth", "world-atlas", "Copyright 2013-2019 Michael Bostock",
        "SIL OPEN FONT LICENSE Version 1.1",
        "Creative Commons Attribution 4.0 International Public License",
        "As a special exception, if you create a document which uses this font",
        "GNU GENERAL PUBLIC LICENSE",
        "END OF TERMS AND CONDITIONS",
    };

    for (auto* text : required)
        EXPECT_TRUE (credits.contains (text)) << text;

    // Decoded as UTF-8: the copyright sign survives as one character.
    EXPECT_TRUE (credits.containsChar ((juce::juce_wchar) 0x00a9));
}

} // namespace
