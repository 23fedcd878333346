#include "views/SkyChart.h"

#include <cmath>

#include "toolkit/FontCompat.h"
#include "toolkit/ImagePixels.h"
#include "toolkit/SoftwareBlit.h"
#include "toolkit/Theme.h"
#include "toolkit/WholePageImageType.h"
#include "views/SkyWheel.h"
#include "views/SpaceWeatherDrives.h"
#include "world/DegreeMath.h"

namespace
{
constexpr float twoPi = juce::MathConstants<float>::twoPi;
constexpr int numBodies = AstroState::numBodies;

const char* const bodyGlyphs[numBodies] = {
    "\xe2\x98\x89", // Sun
    "\xe2\x98\xbd", // Moon
    "\xe2\x98\xbf", // Mercury
    "\xe2\x99\x80", // Venus
    "\xe2\x99\x82", // Mars
    "\xe2\x99\x83", // Jupiter
    "\xe2\x99\x84", // Saturn
    "\xe2\x99\x85", // Uranus
    "\xe2\x99\x86", // Neptune
};

const char* const retrogradeSign = "\xe2\x84\x9e";
const char* const middleDot = "\xc2\xb7";

const char* const houseNumerals[12] = { "I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX", "X", "XI", "XII" };

void strokeCircle (juce::Graphics& g, juce::Point<float> c, float r, float width)
{
    drawCircleWithinItsBounds (g, WheelGeometry::circleBounds (c, r), width);
}
// Text that stays legible where it crosses hatching and rules: the letters
// are first set in the ground colour a pixel out in eight directions, which
// leaves a thin rim round each, then in the ink.
void drawWithHalo (juce::Graphics& g, const juce::GlyphArrangement& glyphs, juce::Colour ink, juce::Colour ground,
                   juce::AffineTransform placed = {})
{
    constexpr float rim = 1.1f;
    constexpr float diagonal = rim * 0.7071f;
    const juce::Point<float> offsets[] = { { rim, 0.0f }, { -rim, 0.0f }, { 0.0f, rim }, { 0.0f, -rim },
                                           { diagonal, diagonal }, { -diagonal, diagonal },
                                           { diagonal, -diagonal }, { -diagonal, -diagonal } };
    g.setColour (ground);

    for (auto o : offsets)
        glyphs.draw (g, juce::AffineTransform::translation (o.x, o.y).followedBy (placed));

    g.setColour (ink);
    glyphs.draw (g, placed);
}
} // namespace

// What of the chart stays the same whatever the sky: the rings with the
// hatched band, the ticks and the dashed orbits. The houses, drawn over it
// next, never reach the orbits.
void SkyChart::drawBase (juce::Graphics& g, juce::Image& image, const juce::AffineTransform& toPixels, const WheelGeometry& geo)
{
    const auto& p = getPalette();
    const float d = geo.diameter();
    const auto c = geo.centre();

    drawRings (g, geo, image, toPixels);
    drawTicks (g, geo);

    // Dashed circles at the body circle and two inner orbits.
    for (float f : { 1.0f, 0.83f, 0.66f })
    {
        juce::Path circle, dashed;
        circle.addEllipse (WheelGeometry::circleBounds (c, f * WheelGeometry::bodyCircleRadius * d));
        const float dashes[] = { 1.5f, 2.5f };
        juce::PathStrokeType (0.45f).createDashedStroke (dashed, circle, dashes, 2);
        g.setColour (p[3]);
        g.fillPath (dashed);
    }
}

// The sky's own part of the chart, over the base.
juce::Rectangle<int> SkyChart::draw (juce::Graphics& g, juce::Image& chart, const juce::AffineTransform& chartTransform,
                                     const DeviceLayer& emblem, const juce::Path& ring, const WheelGeometry& geo,
                                     const AstroState& sky, const SkyPartials& partials)
{
    const auto& p = getPalette();
    const float d = geo.diameter();
    const auto c = geo.centre();

    drawHouses (g, geo, sky);

    drawAspectLines (g, sky, geo, 0.35f, 0.55f, 0.6f, 1.4f);

    // The sun's emblem is in the ink and the same whatever the sky: laid
    // through its mask, over the aspect lines.
    inkThroughMask (chart, emblem.image, emblem.origin, p[3]);

    g.setColour (p[6]);
    g.strokePath (ring, juce::PathStrokeType (1.4f));

    drawBodies (g, geo, sky, partials);
    drawAscendant (g, geo, sky);

    // A veil over the inner chart for the cloud cover.
    const float cloud = SpaceWeatherDrives::unit (sky.cloudCover / 100.0f);

    if (cloud > 0.02f)
    {
        const auto veil = p[0].withAlpha (0.25f * cloud);

        // Over a layer with alpha its inner rows are blended in a loop of
        // our own, through the edge table the renderer would make.
        if (chart.getFormat() == juce::Image::ARGB)
        {
            juce::Path ellipse;
            ellipse.addEllipse (WheelGeometry::circleBounds (c, WheelGeometry::zodiacRadius * d));
            fillPathInto (chart, ellipse, chartTransform, veil);
        }
        else
        {
            g.setColour (veil);
            g.fillEllipse (WheelGeometry::circleBounds (c, WheelGeometry::zodiacRadius * d));
        }
    }

    // Solar-wind rings outside the outer ring. On a small wheel the outer
    // one would run into the component's edge, so it stays half a pixel
    // inside it.
    const float wind = SpaceWeatherDrives::of (sky).wind;
    const float windAlpha = 0.15f + 0.4f * wind;
    const float edge = 0.5f * d - 0.5f;
    g.setColour (p[7].withAlpha (windAlpha));
    strokeCircle (g, c, juce::jmin (WheelGeometry::outerRingRadius * d + 3.0f, edge), 0.8f);
    g.setColour (p[7].withAlpha (windAlpha * 0.5f));
    strokeCircle (g, c, juce::jmin (WheelGeometry::outerRingRadius * d + 6.0f, edge), 0.8f);

    return drawTimeLabel (g, geo, sky);
}

void SkyChart::drawRings (juce::Graphics& g, const WheelGeometry& geo, juce::Image& image, const juce::AffineTransform& toPixels)
{
    const auto& p = getPalette();
    const float d = geo.diameter();
    const auto c = geo.centre();

    g.setColour (p[3]);
    strokeCircle (g, c, WheelGeometry::outerRingRadius * d, 1.0f);
    strokeCircle (g, c, WheelGeometry::outerRingRadius * d - 2.2f, 0.6f);
    strokeCircle (g, c, WheelGeometry::bandRadius * d, 0.6f);
    strokeCircle (g, c, WheelGeometry::zodiacRadius * d, 1.0f);
    strokeCircle (g, c, WheelGeometry::zodiacRadius * d - 2.2f, 0.6f);
    strokeCircle (g, c, WheelGeometry::innerBandRadius * d, 0.6f);

    // The hatched band inside the zodiac ring.
    juce::Path band;
    band.addEllipse (WheelGeometry::circleBounds (c, WheelGeometry::zodiacRadius * d - 2.2f));
    band.addEllipse (WheelGeometry::circleBounds (c, WheelGeometry::innerBandRadius * d));
    band.setUsingNonZeroWinding (false);

    const auto clip = clipOfPath (image, band, toPixels);
    hatchRing (image, toPixels, &clip, p[3].withAlpha (0.5f), geo, WheelGeometry::innerBandRadius * d,
               WheelGeometry::zodiacRadius * d - 2.2f, 2.6f, 30.0f, 0.5f);
}

// Hatching like fillHatched's over the whole wheel, drawn only where its
// lines cross a ring about the centre (or the disc, for an inner radius of
// 0): the lines' places are those of hatching over the wheel's square.
void SkyChart::hatchRing (juce::Image& image, const juce::AffineTransform& toPixels, const juce::EdgeTable* clip,
                          juce::Colour colour, const WheelGeometry& geo, float inner, float outer, float spacing,
                          float angleDegrees, float thickness)
{
    hatchRingInto (image, toPixels, clip, colour, geo.centre(), std::hypot ((double) geo.width, (double) geo.height),
                   inner, outer, spacing, angleDegrees, thickness);
}

void SkyChart::drawTicks (juce::Graphics& g, const WheelGeometry& geo)
{
    const float d = geo.diameter();
    const float from = WheelGeometry::outerRingRadius * d - 2.2f;
    g.setColour (getPalette()[3]);

    for (int longitude = 0; longitude < 360; longitude += 2)
    {
        const bool sign = longitude % 30 == 0;
        const float length = sign ? 0.028f * d : (longitude % 10 == 0 ? 0.017f * d : 0.009f * d);
        g.drawLine ({ geo.pointAt (longitude, from), geo.pointAt (longitude, from - length) }, sign ? 0.9f : 0.5f);
    }
}

void SkyChart::drawHouses (juce::Graphics& g, const WheelGeometry& geo, const AstroState& sky)
{
    const float d = geo.diameter();
    const auto& p = getPalette();
    const double asc = std::isfinite (sky.ascendantDeg) ? sky.ascendantDeg : 0.0;

    for (int k = 0; k < 12; ++k)
    {
        const bool angle = k % 3 == 0;
        g.setColour (p[3].withAlpha (angle ? 1.0f : 0.6f));
        g.drawLine ({ geo.pointAt (asc + 30.0 * k, WheelGeometry::bandRadius * d), geo.pointAt (asc + 30.0 * k, WheelGeometry::zodiacRadius * d) },
                    angle ? 0.9f : 0.6f);
    }

    // Each numeral lies along the ring at the middle of its house, its foot
    // towards the centre, turned over on the lower half so none stands on
    // its head. The box is 28 x 16 unless the numeral's size needs more (the
    // font grows with the wheel).
    const auto font = makeRomanFont (0.032f * d);
    const float boxHeight = juce::jmax (16.0f, std::ceil (font.getHeight()));
    g.setFont (font);
    g.setColour (p[3]);

    for (int k = 0; k < 12; ++k)
    {
        const double longitude = asc + 30.0 * k + 15.0;
        const auto at = geo.pointAt (longitude, 0.5f * (WheelGeometry::bandRadius + WheelGeometry::zodiacRadius) * d);
        const float screenAngle = (float) wrapDegrees360 (180.0 - longitude);
        const float turn = 90.0f - screenAngle + (screenAngle > 180.0f ? 180.0f : 0.0f);

        const juce::String numeral (houseNumerals[k]);
        const float boxWidth = juce::jmax (28.0f, std::ceil (fontcompat::getStringWidth (font, numeral)) + 2.0f);

        juce::Graphics::ScopedSaveState saved (g);
        g.addTransform (juce::AffineTransform::rotation (juce::degreesToRadians (turn), at.x, at.y));
        g.drawText (numeral, WheelGeometry::boxAround (at, boxWidth, boxHeight), juce::Justification::centred, true);
    }
}

void SkyChart::drawAspectLines (juce::Graphics& g, const AstroState& sky, const WheelGeometry& geo, float alpha,
                                float alphaPerStrength, float width, float widthPerStrength)
{
    const auto& p = getPalette();
    const float r = WheelGeometry::bodyCircleRadius * geo.diameter();
    const float warm = 20.0f / 23.0f;
    const auto soft = juce::Colour::fromFloatRGBA (p[7].getFloatRed() * warm, p[7].getFloatGreen() * warm,
                                                   p[7].getFloatBlue() * warm, 1.0f);

    for (const auto& aspect : sky.aspects)
    {
        // A damaged stored sky may name bodies or types that do not exist.
        if (aspect.a < 0 || aspect.a >= numBodies || aspect.b < 0 || aspect.b >= numBodies
            || aspect.t < 0 || aspect.t > 4 || ! std::isfinite (aspect.s))
            continue;

        const float s = juce::jlimit (0.0f, 1.0f, aspect.s);
        const auto colour = aspect.t == 0 ? p[3] : (aspect.t == 1 || aspect.t == 3 ? soft : p[6]);
        g.setColour (colour.withAlpha (alpha + alphaPerStrength * s));
        g.drawLine ({ geo.bodyPoint (sky, aspect.a, r), geo.bodyPoint (sky, aspect.b, r) }, width + widthPerStrength * s);
    }
}

void SkyChart::drawSunEmblem (juce::Graphics& g, const WheelGeometry& geo, juce::Image& image, const juce::AffineTransform& toPixels)
{
    const auto& p = getPalette();
    const float d = geo.diameter();
    const float base = WheelGeometry::sunDiscRadius * d + 4.0f;
    const float longest = 0.07f * d;
    juce::Path rays;

    for (int k = 0; k < 24; ++k)
    {
        const double longitude = 15.0 * k + 7.5;
        const float tip = base + (k % 2 == 0 ? longest : 0.045f * d);

        rays.startNewSubPath (geo.pointAt (longitude, tip));
        rays.lineTo (geo.pointAt (longitude + 2.6, base));
        rays.lineTo (geo.pointAt (longitude - 2.6, base));
        rays.closeSubPath();
    }

    // Every ray hatched, clipped to itself; one pass over the ring the rays
    // stand in serves all 24.
    const auto clip = clipOfPath (image, rays, toPixels);
    hatchRing (image, toPixels, &clip, p[3].withAlpha (0.6f), geo, base, base + longest, 2.2f, -50.0f, 0.45f);

    g.setColour (p[3]);
    g.strokePath (rays, juce::PathStrokeType (0.5f));
}

juce::Path SkyChart::waveformRing (const std::array<float, 512>& waveform, const WheelGeometry& geo)
{
    const float d = geo.diameter();
    const auto c = geo.centre();
    juce::Path path;

    for (int k = 0; k <= 256; ++k)
    {
        const float sample = waveform[(size_t) (2 * (k % 256))];
        const float r = WheelGeometry::waveformBaseRadius * d + WheelGeometry::waveformDepth * d * (std::isfinite (sample) ? sample : 0.0f);
        const float a = (float) k * twoPi / 256.0f;
        const juce::Point<float> at (c.x + r * std::cos (a), c.y - r * std::sin (a));

        if (k == 0)
            path.startNewSubPath (at);
        else
            path.lineTo (at);
    }

    path.closeSubPath();
    return path;
}

void SkyChart::drawBodies (juce::Graphics& g, const WheelGeometry& geo, const AstroState& sky, const SkyPartials& partials)
{
    const auto& p = getPalette();
    const float r = WheelGeometry::bodyCircleRadius * geo.diameter();
    const auto glyphFont = makeTextFont (12.5f);

    // Neptune first, so that the Sun lies on top.
    for (int i = numBodies - 1; i >= 0; --i)
    {
        if (! std::isfinite (sky.eclLongDeg[i]))
            continue;

        const float q = 6.0f * SpaceWeatherDrives::unit (partials[(size_t) i].level) + 4.0f;
        const auto at = geo.bodyPoint (sky, i, r);

        // Where the true sky has a body that was moved: a ghost tied to it.
        if (std::abs (sky.bodyOffsetDeg[i]) > 0.5 && std::isfinite (sky.naturalLongDeg[i]))
        {
            const auto ghost = geo.pointAt (sky.naturalLongDeg[i], r);
            g.setColour (p[3].withAlpha ((juce::uint8) 128));
            strokeCircle (g, ghost, 3.5f, 0.8f);

            const auto tie = at - ghost;
            const float length = tie.getDistanceFromOrigin();

            if (length > 3.5f)
                g.drawLine ({ ghost + tie * (3.5f / length), at }, 0.6f);
        }

        const auto disc = WheelGeometry::circleBounds (at, q);
        g.setColour (i == 0 ? p[7] : p[0]);
        g.fillEllipse (disc);

        // Below the horizon (or with no altitude at all): hatched.
        if (! (sky.altitudeDeg[i] > 0.0))
        {
            juce::Path clip;
            clip.addEllipse (disc);
            juce::Graphics::ScopedSaveState saved (g);
            g.reduceClipRegion (clip);
            g.setColour (p[3].withAlpha ((juce::uint8) 128));
            fillHatched (g, disc, 2.2f, 45.0f, 0.5f);
        }

        g.setColour (p[3]);
        g.drawEllipse (disc, 0.9f);

        auto glyph = juce::String::fromUTF8 (bodyGlyphs[i]);

        if (sky.retrograde[i])
            glyph += juce::String::fromUTF8 (retrogradeSign);

        // Just outside the disc; on all but the largest wheels that is on the
        // hatched band, hence the halo.
        const auto box = WheelGeometry::boxAround (geo.pointAt (sky.eclLongDeg[i], r + q + 11.0f), 28.0f, 16.0f);
        // Each body's letters are set once, in a box at the origin (the
        // typeface's lookups and kerning cost more than the drawing), and
        // drawn moved to the box.
        auto& letters = bodyLetters[(size_t) (2 * i + (sky.retrograde[i] ? 1 : 0))];

        if (letters.getNumGlyphs() == 0)
        {
            letters.addCurtailedLineOfText (glyphFont, glyph, 0.0f, 0.0f, box.getWidth(), true);
            letters.justifyGlyphs (0, letters.getNumGlyphs(), 0.0f, 0.0f, box.getWidth(), box.getHeight(),
                                   juce::Justification::centred);
        }

        drawWithHalo (g, letters, p[3], p[0], juce::AffineTransform::translation (box.getX(), box.getY()));
    }
}

void SkyChart::drawAscendant (juce::Graphics& g, const WheelGeometry& geo, const AstroState& sky)
{
    if (! std::isfinite (sky.ascendantDeg))
        return;

    const auto& p = getPalette();
    const float d = geo.diameter();
    g.setColour (p[6]);
    g.drawLine ({ geo.pointAt (sky.ascendantDeg, WheelGeometry::innerBandRadius * d),
                  geo.pointAt (sky.ascendantDeg, WheelGeometry::outerRingRadius * d) }, 1.2f);

    g.setFont (makeCapsFont (10.0f));
    g.drawText ("asc", WheelGeometry::boxAround (geo.pointAt (sky.ascendantDeg + 4.0, 0.44f * d), 24.0f, 12.0f),
                juce::Justification::centred, true);
}

juce::Rectangle<int> SkyChart::drawTimeLabel (juce::Graphics& g, const WheelGeometry& geo, const AstroState& sky)
{
    const auto& p = getPalette();
    const float d = geo.diameter();
    const auto c = geo.centre();
    const auto text = SkyWheel::formatTimeLabel (sky.skyTimeUtcMs);
    const auto font = makeRomanFont (12.5f);

    const int tw = (int) std::ceil (fontcompat::getStringWidth (font, text));
    const int bw = tw + 16;
    const int x0 = (int) c.x - bw / 2;
    const int y0 = (int) (c.y + 0.62f * WheelGeometry::zodiacRadius * d);
    const juce::Rectangle<int> box (x0, y0 - 2, bw, 18);

    g.setColour (p[0]);
    g.fillRect (box);
    g.setColour (p[3]);
    g.drawLine ((float) x0, (float) y0 - 1.5f, (float) (x0 + bw), (float) y0 - 1.5f, 0.6f);
    g.drawLine ((float) x0, (float) y0 + 15.5f, (float) (x0 + bw), (float) y0 + 15.5f, 0.6f);
    g.setFont (font);
    g.drawText (text, box, juce::Justification::centred, true);

    drawHint (g, geo, (float) y0 + 18.0f);
    return { x0 - 4, y0 - 5, tw + 24, 24 };
}

void SkyChart::drawHint (juce::Graphics& g, const WheelGeometry& geo, float top)
{
    const auto dot = juce::String (" ") + juce::String::fromUTF8 (middleDot) + " ";
    const auto text = "drag sky: time" + dot + "drag planet: seek its date" + dot + SkyWheel::bendKeyName + " bend";
    const float width = fontcompat::getStringWidth (makeItalicFont (SkyWheel::hintHeight), text);

    // The hint keeps inside the hatched band: on a smaller wheel it is set
    // smaller, and left out where it would have to be too small to read.
    const auto c = geo.centre();
    const float radius = WheelGeometry::innerBandRadius * geo.diameter() - 2.0f;
    const float below = top + 13.0f - c.y;
    const float room = juce::jmin (260.0f, 2.0f * std::sqrt (juce::jmax (0.0f, radius * radius - below * below)));
    const float height = SkyWheel::hintHeight * juce::jmin (1.0f, room / width);

    if (height < SkyWheel::smallestHintHeight)
        return;

    juce::GlyphArrangement letters;
    letters.addLineOfText (makeItalicFont (height), text, 0.0f, 0.0f);
    letters.justifyGlyphs (0, letters.getNumGlyphs(), c.x - 130.0f, top, 260.0f, 13.0f, juce::Justification::centred);
    drawWithHalo (g, letters, getPalette()[4], getPalette()[0]);
}

// The sun disc's parts that change only with the sky, the size or the look
// are drawn once, at the disc's resting radius, into layers at the screen's
// density; each frame blits them and clips them to the breathing disc (which
// moves its edge by at most 0.6 px). Drawn per frame, the corona's gradient
// and the hatching inside the disc alone would cost more than the rest of the
// frame together.
SharedWheelMasks::Masks SkyChart::makeMasks (const WheelGeometry& geo, float scale, juce::Point<float> shift,
                                             int width, int height)
{
    const DeviceLayer::Place place { geo.centre(), scale, shift };
    SharedWheelMasks::Masks masks;
    masks.base = WholePageImageType::make (juce::Image::SingleChannel, width, height);

    {
        juce::Graphics mg (masks.base);
        const auto toMask = juce::AffineTransform::scale (scale).translated (shift);
        mg.addTransform (toMask);
        drawBase (mg, masks.base, toMask, geo);
    }

    // The emblem's mask holds the square its longest rays reach.
    const float d = geo.diameter();
    masks.emblem = place.make (WheelGeometry::sunDiscRadius * d + 4.0f + 0.07f * d + 2.0f, {}, juce::Image::SingleChannel);
    {
        juce::Graphics eg (masks.emblem.image);
        masks.emblem.prepare (eg);
        drawSunEmblem (eg, geo, masks.emblem.image, masks.emblem.transform());
    }

    // The hatching inside the disc, at full strength: a frame lays it at the
    // strength of the level.
    if (const float r = WheelGeometry::sunDiscRadius * d; r + 0.6f > 12.0f)
    {
        masks.hatch = place.make (r + 1.0f, {}, juce::Image::SingleChannel);
        hatchRing (masks.hatch.image, masks.hatch.transform(), nullptr, getPalette()[3], geo, 0.0f, r + 1.0f, 3.2f, 30.0f,
                   0.45f);
    }

    return masks;
}
