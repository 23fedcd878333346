#pragma once

#include <cstdint>

#include <juce_core/juce_core.h>

struct AstroState;

// The texts of the sky page: its read-outs of a snapshot, the moment as the
// date editor shows it and the coordinates as the place plate shows them.
// Pure functions of their arguments; any thread.
//
// A value that is missing (not a number, or infinite) prints as "-" in every
// one of them: a restored sky preset may lack its feed values.

// The general format with six significant digits and no trailing zeros, as
// the framework writes a double (412.5 stays "412.5", 3.0 gives "3").
juce::String formatPlainNumber (double value);

// Fixed-point with the given number of decimals.
juce::String formatFixedNumber (double value, int decimals);

// The X-ray flare class of a long-wave flux in W/m^2: "X", "M", "C", "B" or
// "A" and the flux over that class's threshold with one decimal ("C2.5");
// "A0" below 1e-8 and "-" for a flux that is missing, 0 or negative.
juce::String formatFlareClass (float flux);

// "New Moon" .. "Waning Crescent" for a phase 0..1 (0 new, 0.5 full), in
// eight equal parts centred on the four quarters and the four phases between.
juce::String moonPhaseName (double phase);

// "Sun", "Moon", "Mercury" .. "Neptune" for bodies 0..8, "?" otherwise.
juce::String skyBodyName (int body);

// "conjunct", "sextile", "square", "trine", "opposite" for types 0..4, "?"
// otherwise.
juce::String skyAspectName (int type);

// "2024-03-05 06:07": the UTC date and time of a moment (year without
// leading zeros, the rest two digits each); what the date editor shows.
juce::String formatSkyMoment (std::int64_t utcMs);

// "48° 51.0′ N": whole degrees, then the minutes with one decimal filled to
// four characters, then the hemisphere's letter (positive for 0 too).
juce::String formatDegreesMinutes (double degrees, const juce::String& positiveLetter, const juce::String& negativeLetter);

// The five-line sky read-out: solar wind, Kp, sunspots and the Sun's
// altitude; flare class, clouds and moon phase; harmony, tension and where
// the weather came from; tide, storm index, magnetic field and quakes; and
// the sky-drive line for the feed mask and "Sky Amount" in force.
juce::String skyReadoutText (const AstroState& sky, int feedMask, float influence);

// The chart read-out: the ascendant and the retrograde bodies, then the first
// three aspects of the snapshot's list, one a line.
juce::String chartReadoutText (const AstroState& sky);
