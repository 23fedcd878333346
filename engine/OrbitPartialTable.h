#pragma once

#include "engine/VoiceSettings.h"

struct SynthVoice;
template <class Voice> class VoiceBankOf;
using VoiceBank = VoiceBankOf<SynthVoice>;

// The partials of the orbit wave's bodies on circular orbits, one table per
// voice bank (and one of the orbit view's own). Per body 32 partials:
// index k stands for harmonic k - 15 (-15..16) of the body's synodic motion;
// ratio is its signed frequency in orbits per year of the body's clock,
// amplitude its size. The Sun and the Moon have a single partial (k = 16).
struct OrbitPartialTable
{
    static constexpr int numBodies = 9;
    static constexpr int numPartials = 32;
    static constexpr int harmonicOffset = 15;    // k = harmonic + 15

    float ratio[numBodies][numPartials] {};
    float amplitude[numBodies][numPartials] {};
};

// Fills the table for a distance law (0..4), a softening (0..1) and a frame
// (0..1): each planet's path relative to the Earth, softened and weighted by
// the law, taken apart by a 256-point transform. Allocates nothing; runs on
// the audio thread when law, soften or frame are automated.
void setupOrbitPartials (OrbitPartialTable& out, float law, float soften, float frame) noexcept;

// 1 / sqrt of a body's partial energy inside the open band (lowHz, highHz)
// at a clock rate; 0 when that energy is not above 1e-12 or not above 1e-4
// of the body's whole energy.
float partialsNormGain (const OrbitPartialTable& table, int body, float clockRate, float lowHz, float highHz) noexcept;

// The share of a body's energy (its harmonic 0 left out) inside the open
// band (lowHz, highHz) at a clock rate; 0 when the body has none.
float partialBandEnergy (const OrbitPartialTable& table, int body, float clockRate, float lowHz, float highHz) noexcept;

// Copies a block's settings into the bank, rebuilds the bank's partial table
// when law, soften or frame differ from those it was built for (exactly; a
// value that is not a number counts as changed) and points the bank's
// settings at its table. prepareToPlay runs it for the settings at hand, so
// that a block builds a table only when those three have moved since.
void updateOrbitPartialsIfChanged (VoiceBank& bank, const VoiceSettings& next);

// Whether the bank's table was built for the law, soften and frame of these
// settings (exactly, as above).
bool orbitPartialsBuiltFor (const VoiceBank& bank, const VoiceSettings& next) noexcept;

// The same, but where the bank's table needs building and one of the other
// banks holds a table built for the same law, soften and frame, that table
// is copied instead: the table is made of those three alone, so it is the
// one the bank would build. The banks that play one block's settings then
// build the table once between them, not once each.
void updateOrbitPartialsIfChanged (VoiceBank& bank, const VoiceSettings& next, const VoiceBank* const* others, int count);
