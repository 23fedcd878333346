#include "toolkit/Theme.h"

#include <cmath>

#include "MeridaneData.h"
#include "toolkit/FontCompat.h"

namespace
{

bool nightThemeFlag = false;

// The framework hands font data straight to FreeType and does not survive
// data FreeType refuses (it then reads the character maps of a face that was
// never opened), so a face is only made from bytes that carry a complete
// TrueType or OpenType table directory with a character map, every table
// lying inside the data.
bool looksLikeFontFile (const void* data, size_t size)
{
    if (data == nullptr || size < 12)
        return false;

    auto* bytes = static_cast<const juce::uint8*> (data);
    const auto version = juce::ByteOrder::bigEndianInt (bytes);
    const auto numTables = (size_t) juce::ByteOrder::bigEndianShort (bytes + 4);

    const bool knownVersion = version == 0x00010000u
                           || version == juce::ByteOrder::bigEndianInt ("true")
                           || version == juce::ByteOrder::bigEndianInt ("OTTO");

    if (! knownVersion || numTables == 0 || 12 + numTables * 16 > size)
        return false;

    bool hasCharacterMap = false;

    for (size_t i = 0; i < numTables; ++i)
    {
        const auto* record = bytes + 12 + i * 16;
        const auto offset = (size_t) juce::ByteOrder::bigEndianInt (record + 8);
        const auto length = (size_t) juce::ByteOrder::bigEndianInt (record + 12);

        if (offset > size || length > size - offset)
            return false;

        if (juce::ByteOrder::bigEndianInt (record) == juce::ByteOrder::bigEndianInt ("cmap") && length >= 4)
            hasCharacterMap = true;
    }

    return hasCharacterMap;
}

juce::Typeface::Ptr loadEmbeddedFace (const char* resourceName)
{
    int size = 0;
    auto* data = MeridaneData::getNamedResource (resourceName, size);
    return createTypefaceFromFontData (data, size > 0 ? (size_t) size : 0);
}

FontSet buildFontSet()
{
    FontSet set;
    set.roman      = loadEmbeddedFace ("EBGaramond12Regular_ttf");
    set.italic     = loadEmbeddedFace ("EBGaramond12Italic_ttf");
    set.caps       = loadEmbeddedFace ("EBGaramondSC12Regular_ttf");
    set.text       = loadEmbeddedFace ("FreeSerif_ttf");
    set.textItalic = loadEmbeddedFace ("FreeSerifItalic_ttf");

    // The faces load their glyphs lazily, and the framework's leak check for
    // glyphs is a static made by the first glyph loaded. Loading one glyph of
    // each face here makes that check outlive the set, so at exit the set
    // lets go of its glyphs before they are counted as leaked.
    for (auto* face : { &set.roman, &set.italic, &set.caps, &set.text, &set.textItalic })
        if (*face != nullptr)
            fontcompat::getStringWidth (fontcompat::makeFontFromTypeface (*face, 12.0f), "a");

    return set;
}

juce::Image buildGrainImage()
{
    constexpr int size = 128;
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Random random (3);

    for (int y = 0; y < size; ++y)
    {
        for (int x = 0; x < size; ++x)
        {
            const float v = random.nextFloat();
            const float alpha = v < 0.55f ? 0.0f : (v - 0.55f) * 0.16f;
            image.setPixelAt (x, y, juce::Colour ((juce::uint8) 0x3b, (juce::uint8) 0x2a, (juce::uint8) 0x14, alpha));
        }
    }

    return image;
}

const juce::Image& getGrainImage()
{
    static const juce::Image grain = buildGrainImage();
    return grain;
}

} // namespace

juce::Typeface::Ptr createTypefaceFromFontData (const void* data, size_t size)
{
    if (! looksLikeFontFile (data, size))
        return nullptr;

    auto face = juce::Typeface::createSystemTypefaceFor (data, size);

    // A face FreeType could not open comes back without a name.
    if (face == nullptr || face->getName().isEmpty())
        return nullptr;

    return face;
}

bool isNightTheme()
{
    return nightThemeFlag;
}

void setNightTheme (bool night)
{
    nightThemeFlag = night;
}

const Palette& nightPalette()
{
    static const Palette palette {{
        juce::Colour (0xff0e1220), juce::Colour (0xff171c2e), juce::Colour (0xff0a0d18),
        juce::Colour (0xffe6dcc4), juce::Colour (0xffcfaa67), juce::Colour (0xff4e5670),
        juce::Colour (0xffd97a58), juce::Colour (0xffcfaa67), juce::Colour (0xff7fb0a4),
        juce::Colour (0xff7fb0a4)
    }};
    return palette;
}

const Palette& dayPalette()
{
    static const Palette palette {{
        juce::Colour (0xffeddccb), juce::Colour (0xffe2c8b3), juce::Colour (0xffd0af96),
        juce::Colour (0xff2a1c1c), juce::Colour (0xff5c4444), juce::Colour (0xff967b78),
        juce::Colour (0xffa83b2a), juce::Colour (0xffc9a058), juce::Colour (0xff3d6d64),
        juce::Colour (0xff7c9c90)
    }};
    return palette;
}

const Palette& getPalette()
{
    return nightThemeFlag ? nightPalette() : dayPalette();
}

const FontSet& getFonts()
{
    static const FontSet fonts = buildFontSet();
    return fonts;
}

juce::Font makeFont (const juce::Typeface::Ptr& typeface, float height)
{
    return fontcompat::makeFontFromTypeface (typeface, height);
}

juce::Font makeRomanFont (float height)      { return makeFont (getFonts().roman, height); }
juce::Font makeItalicFont (float height)     { return makeFont (getFonts().italic, height); }
juce::Font makeTextFont (float height)       { return makeFont (getFonts().text, height); }
juce::Font makeTextItalicFont (float height) { return makeFont (getFonts().textItalic, height); }

juce::Font makeCapsFont (float height)
{
    return makeFont (getFonts().caps, height).withExtraKerningFactor (0.1f);
}

void drawGrainTexture (juce::Graphics& g, juce::Rectangle<int> area)
{
    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (area);
    g.setTiledImageFill (getGrainImage(), area.getX(), area.getY(), 1.0f);
    g.fillRect (area);
}

void drawInsetPanel (juce::Graphics& g, juce::Rectangle<float> area, float inset)
{
    const auto& p = getPalette();

    g.setColour (p[3]);
    g.drawRect (area, 0.9f);

    const juce::Rectangle<float> inner (area.getX() + inset, area.getY() + inset,
                                        juce::jmax (0.0f, area.getWidth() - 2.0f * inset),
                                        juce::jmax (0.0f, area.getHeight() - 2.0f * inset));
    g.setColour (p[5]);
    g.drawRect (inner, 0.6f);
}

void drawTitledFrame (juce::Graphics& g, float width, float height, const juce::String& title)
{
    const auto& p = getPalette();
    drawInsetPanel (g, { 2.0f, 8.0f, juce::jmax (width - 4.0f, 0.0f), juce::jmax (height - 10.0f, 0.0f) }, 3.0f);

    const auto text = title.toLowerCase();
    const auto font = narrowedToFit (makeCapsFont (13.0f).withExtraKerningFactor (0.14f), text, width - 42.0f);
    const int textWidth = (int) std::ceil (fontcompat::getStringWidth (font, text));
    const juce::Rectangle<int> tab (14, 0, textWidth + 14, 17);

    g.setColour (p[0]);
    g.fillRect (tab);
    g.setColour (p[3]);
    g.setFont (font);
    g.drawText (text, tab, juce::Justification::centred, true);
}

void fillHatched (juce::Graphics& g, juce::Rectangle<float> area,
                  float spacing, float angleDegrees, float thickness)
{
    // A spacing of zero or less (or not a number) would never advance.
    if (! (spacing > 0.0f))
        return;

    const double d = std::hypot ((double) area.getWidth(), (double) area.getHeight());

    if (! std::isfinite (d) || ! std::isfinite (angleDegrees))
        return;

    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (juce::Rectangle<int> (juce::roundToInt (area.getX()), juce::roundToInt (area.getY()),
                                              juce::roundToInt (area.getWidth()), juce::roundToInt (area.getHeight())));

    if (g.isClipEmpty())
        return;

    const double cx = (double) area.getCentreX();
    const double cy = (double) area.getCentreY();
    const double theta = (double) angleDegrees * juce::MathConstants<double>::pi / 180.0;
    const double c = std::cos (theta);
    const double s = std::sin (theta);

    auto rotated = [&] (double x, double y)
    {
        return juce::Point<float> ((float) (cx + c * (x - cx) - s * (y - cy)),
                                   (float) (cy + s * (x - cx) + c * (y - cy)));
    };

    // Lines are counted rather than accumulated, so the loop ends even where
    // the spacing is below the float resolution of the offsets. A spacing so
    // fine that it asks for more than a million lines would stall the
    // message thread and is refused.
    const double lineCount = std::floor (2.0 * d / (double) spacing);

    if (lineCount > 1.0e6)
        return;

    // Eight lines to a path, each path filled once: each line is the quad
    // that Graphics::drawLine would fill, and at the spacings the views use no
    // pixel holds two lines, so the picture is the one line by line gives,
    // but the renderer scans the clip an eighth as often. (More lines to a
    // path would make its rows too crowded to be quicker.)
    constexpr int linesPerPath = 8;
    juce::Path lines;
    lines.preallocateSpace (16 * linesPerPath);
    int inPath = 0;

    for (int i = 0; i <= (int) lineCount; ++i)
    {
        const double t = -d + (double) i * (double) spacing;
        const auto a = rotated (cx + t, cy - d);
        const auto b = rotated (cx + t, cy + d);
        lines.addLineSegment ({ a, b }, thickness);

        if (++inPath == linesPerPath)
        {
            g.fillPath (lines);
            lines.clear();
            inPath = 0;
        }
    }

    if (inPath > 0)
        g.fillPath (lines);
}

juce::String getCreditsText()
{
    int size = 0;

    if (auto* data = MeridaneData::getNamedResource ("credits_txt", size))
        if (size > 0)
            return juce::String::fromUTF8 (data, size);

    return {};
}

juce::Font narrowedToFit (const juce::Font& font, const juce::String& text, float width, float minimumScale)
{
    const float natural = fontcompat::getStringWidth (font, text);

    if (natural <= width || natural <= 0.0f)
        return font;

    const float scale = juce::jmax (minimumScale, juce::jmax (width, 0.0f) / natural);
    return font.withHorizontalScale (font.getHorizontalScale() * scale);
}

juce::String twoDigits (int value)
{
    return juce::String (value).paddedLeft ('0', 2);
}
