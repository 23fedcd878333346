/*
 * Turns sky values into the short texts a page shows, from single numbers up to two multi-line
 * read-outs. The small formatters each catch non-finite input themselves, so the composite
 * functions join their results without testing a value first. The sky read-out quotes the snapshot
 * directly in its upper lines, while its last line comes from a separate signal vector that has
 * been through the feed mask. Nothing here is kept between calls; the file-level tables and
 * strings are constants.
 */
#include "views/SkyReadouts.h"

#include <cmath>

#include "engine/SkyDrive.h"
#include "toolkit/Theme.h"
#include "world/AstroState.h"
#include "world/CivilDate.h"
#include "world/SkyFeatures.h"

namespace
{

// Non-ASCII signs go through fromUTF8 because a juce::String made from a plain char pointer
// expects ASCII.
const juce::String degreeSign = juce::String::fromUTF8 ("\xc2\xb0");
const juce::String primeSign = juce::String::fromUTF8 ("\xe2\x80\xb2");
const juce::String retrogradeSign = juce::String::fromUTF8 ("\xe2\x84\x9e");

// The position in these tables is the body or aspect number, so reordering an entry renames it in
// both read-outs.
const char* const bodyNames[] { "Sun", "Moon", "Mercury", "Venus", "Mars", "Jupiter", "Saturn", "Uranus", "Neptune" };
const char* const aspectNames[] { "conjunct", "sextile", "square", "trine", "opposite" };

const char* const moonPhaseNames[] {
    "New Moon", "Waxing Crescent", "First Quarter", "Waxing Gibbous",
    "Full Moon", "Waning Gibbous", "Last Quarter", "Waning Crescent"
};

// The GOES classes, largest first; the thresholds are compared in single
// precision, as the flux is stored.
const struct { const char* letter; float threshold; } flareClasses[] {
    { "X", 1e-4f }, { "M", 1e-5f }, { "C", 1e-6f }, { "B", 1e-7f }, { "A", 1e-8f }
};

const juce::String missing ("-");

} // namespace

juce::String formatPlainNumber (double value)
{
    return std::isfinite (value) ? juce::String (value) : missing;
}

juce::String formatFixedNumber (double value, int decimals)
{
    return std::isfinite (value) ? juce::String (value, decimals) : missing;
}

juce::String formatFlareClass (float flux)
{
    // The finite test comes first because NaN fails every comparison and would otherwise fall
    // through to "A0".
    if (! std::isfinite (flux) || flux <= 0.0f)
        return missing;

    // The first threshold reached wins, so the table must stay in descending order. A flux of
    // 2.5e-6 misses X and M, reaches C at 1e-6 and gives "C2.5".
    for (const auto& c : flareClasses)
        if (flux >= c.threshold)
            return c.letter + juce::String (flux / c.threshold, 1);

    return "A0";
}

juce::String moonPhaseName (double phase)
{
    if (! std::isfinite (phase))
        return missing;

    // Adding half of an eighth centres each part on its phase, and dropping the whole part wraps
    // the end of the cycle: 0.97 becomes 1.0325, then 0.0325, times 8 is 0.26, so index 0, "New
    // Moon". A phase of 0.5 gives 4.5, index 4.
    const double shifted = phase + 0.0625;
    const double k = std::floor ((shifted - std::floor (shifted)) * 8.0);
    // The limit keeps the index in the table even when rounding makes the fraction exactly 1,
    // which would give 8.
    return moonPhaseNames[juce::jlimit (0, 7, (int) k)];
}

juce::String skyBodyName (int body)
{
    return body >= 0 && body < (int) std::size (bodyNames) ? bodyNames[body] : "?";
}

juce::String skyAspectName (int type)
{
    return type >= 0 && type < (int) std::size (aspectNames) ? aspectNames[type] : "?";
}

juce::String formatSkyMoment (std::int64_t utcMs)
{
    int year, month, day, hour, minute;
    civilFromUtcMillis (utcMs, year, month, day, hour, minute);

    return juce::String (year) + "-" + twoDigits (month) + "-" + twoDigits (day)
         + " " + twoDigits (hour) + ":" + twoDigits (minute);
}

juce::String formatDegreesMinutes (double x, const juce::String& positiveLetter, const juce::String& negativeLetter)
{
    if (! std::isfinite (x))
        return missing;

    // The sign is taken off before splitting and survives only in the letter: -33.5 gives 33
    // degrees and 30.0 minutes with the negative letter.
    const double a = std::abs (x);
    const double d = std::trunc (a);
    const auto minutes = juce::String ((a - d) * 60.0, 1).paddedLeft ('0', 4);

    return juce::String (d) + degreeSign + " " + minutes + primeSign + " "
         + (x >= 0.0 ? positiveLetter : negativeLetter);
}

juce::String skyReadoutText (const AstroState& s, int feedMask, float influence)
{
    const auto plain = [] (double v) { return formatPlainNumber (v); };
    const auto fixed = [] (double v, int n) { return formatFixedNumber (v, n); };

    // What the sky drive feels: the signals with the switched-off feeds at
    // their neutral values, as the sound engine has them.
    float signals[numSkySignals];
    // The vector must be filled before the mask is applied, since the mask works on the values
    // already there. The lines quoting s below ignore feedMask.
    toFeatureVector (s, signals);
    applyFeedMask (signals, feedMask);

    juce::StringArray lines;
    lines.add ("wind " + plain (s.solarWindSpeed) + "  Kp " + fixed (s.kp, 1) + "  SSN " + plain (s.sunspotNumber)
               + "  sun alt " + plain (s.altitudeDeg[0]) + degreeSign);
    lines.add ("X-ray " + formatFlareClass (s.xrayFluxLong) + "  cloud " + plain (s.cloudCover) + "%  "
               + moonPhaseName (s.moonPhase));
    lines.add ("harmony " + fixed (s.harmonyIndex, 2) + "  tension " + fixed (s.tensionIndex, 2)
               + (s.isLiveWeather ? "  [live wx]" : "  [modeled wx]"));
    lines.add ("tide " + fixed (s.tide, 2) + "  cape " + plain (s.cape) + "  B " + plain (s.fieldIntensity) + "uT"
               + "  dec " + plain (s.fieldDeclination) + degreeSign + "  quakes " + fixed (s.seismicity, 2));
    lines.add (skyDriveReadout (signals, juce::jlimit (0.0f, 2.0f, influence)));
    return lines.joinIntoString ("\n");
}

juce::String chartReadoutText (const AstroState& s)
{
    auto text = "ASC " + formatFixedNumber (s.ascendantDeg, 1) + degreeSign;

    juce::String retrograde;

    for (int b = 0; b < AstroState::numBodies; ++b)
        if (s.retrograde[b])
            retrograde << " " << skyBodyName (b);

    if (retrograde.isNotEmpty())
        text << "   " << retrogradeSign << retrograde;

    text << "\n";

    // The smaller of 3 and the list's size keeps the index valid for short lists; an empty list
    // leaves just the ascendant line.
    for (int i = 0; i < juce::jmin (3, s.aspects.size()); ++i)
    {
        const auto& a = s.aspects.getReference (i);
        text << skyBodyName (a.a) << " " << skyAspectName (a.t) << " " << skyBodyName (a.b)
             << "  (" << formatFixedNumber (a.s, 2) << ")\n";
    }

    return text;
}
