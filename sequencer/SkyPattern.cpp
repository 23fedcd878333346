#include "sequencer/SkyPattern.h"

#include "sequencer/LoopRecorder.h"
#include "sequencer/StepSequencer.h"
#include "world/AstroEngine.h"

#include <algorithm>
#include <cmath>

namespace
{
// Rhythms, one character per step: '0' no hit, d of 1..9 a hit of d / 9.
constexpr const char* kickRhythms[] {
    "9000000090000000", "9000900090009000", "9000009000900000", "9000000090090000",
    "9009000090000000", "9000009009000000", "9000900000009000", "9000000090001000",
};
constexpr const char* snareRhythms[] {
    "0000900000009000", "0000000090000000", "0000900000009010",
    "0000900000090000", "0000900000009000", "0000090000009000",
};
constexpr const char* hatRhythms[] {
    "9060906090609060", "9363936393639363", "0060906000609060", "9060906090609363", "9006900690069006",
};
constexpr const char* synthRhythms[] {
    "9000000070090000", "9000700000900070", "9009000090000000", "9000009000007000", "9000000090000000",
};

constexpr int openHatSteps[] { 6, 14, 10, 2 };
constexpr int rimSteps[] { 3, 7, 11, 13 };
// A minor pentatonic with its octave, in semitones.
constexpr float synthScale[] { 0.0f, 3.0f, 5.0f, 7.0f, 10.0f, 12.0f };

enum Body { sun = 0, moon, mercury, venus, mars, jupiter, saturn };
enum Lane { kick = 0, rim, snare, lowTom, closedHat, highTom, openHat, synth };

constexpr int numSteps = SkyGrid::numSteps;

// The entry of a table a longitude picks: 0..360 spread over the entries,
// longitudes beyond either end held there. One that is no number counts as
// 0, so that no value reaches past the table.
template <typename T, size_t n>
T pick (const T (&table)[n], double longitude) noexcept
{
    const double held = std::isnan (longitude) ? 0.0 : std::clamp (longitude, 0.0, 359.999);
    return table[std::clamp ((size_t) (held / 360.0 * (double) n), (size_t) 0, n - 1)];
}

// The longitude truncated to whole degrees, as the hash and the Moon's accent
// read it; held at the ends of the 32-bit range, 0 for no number.
int32_t wholeDegrees (double longitude) noexcept
{
    if (std::isnan (longitude))
        return 0;
    return (int32_t) std::clamp (longitude, -2147483648.0, 2147483647.0);
}

uint32_t seedOf (const AstroState& state, int body) noexcept
{
    return (uint32_t) wholeDegrees (state.eclLongDeg[body]);
}

// The angular houses sound fullest, the cadent ones softest.
float houseWeight (int house) noexcept
{
    switch (house)
    {
        case 1: case 4: case 7: case 10: return 1.0f;
        case 3: case 6: case 9: case 12: return 0.72f;
        default:                         return 0.85f;
    }
}

// A body below the horizon plays softer.
float horizonDim (const AstroState& state, int body) noexcept
{
    return state.altitudeDeg[body] < 0.0 ? 0.55f : 1.0f;
}

float loudness (const AstroState& state, int body) noexcept
{
    return houseWeight (state.house[body]) * horizonDim (state, body);
}

// A factor of 0.92..1.08 from an integer hash of the seed and the step.
float humanise (uint32_t seed, int step) noexcept
{
    uint32_t h = seed * 374761393u + (uint32_t) step * 668265263u;
    h ^= h >> 13;
    h *= 1274126177u;
    const uint32_t r = (h ^ (h >> 16)) & 0xFFFFu;
    return (float) ((double) r / 65535.0 * 0.16 + 0.92);
}

float hitLevel (char c, float scale, uint32_t seed, int step) noexcept
{
    return (float) (c - '0') / 9.0f * scale * humanise (seed, step);
}

void raise (float& cell, float level) noexcept
{
    cell = std::max (cell, level);
}

// Saturn's sign, 0..11 (0 Aries); 0 for no number.
int signOf (double longitude) noexcept
{
    if (! std::isfinite (longitude))
        return 0;
    double degrees = std::fmod (longitude, 360.0);
    if (degrees < 0.0)
        degrees += 360.0;
    return std::clamp ((int) std::floor (degrees / 30.0), 0, 11);
}

// Which third of the zodiac Mars is in, 0..2; 0 below 0 degrees.
int thirdOf (double longitude) noexcept
{
    if (std::isnan (longitude) || longitude < 0.0)
        return 0;
    return ((int) (std::min (longitude, 359.999) / 360.0 * 3.0)) % 3;
}

bool isAngular (int house) noexcept
{
    return house == 1 || house == 4 || house == 7 || house == 10;
}
} // namespace

void applyPatternString (SkyGrid& grid, int row, const char* text, float scale, uint32_t seed)
{
    if (row < 0 || row >= SkyGrid::numRows || text == nullptr)
        return;

    for (int step = 0; step < numSteps && text[step] != 0; ++step)
    {
        if (text[step] <= '0')
            continue;
        auto& cell = grid.levels[row][step];
        cell = std::clamp (std::max (hitLevel (text[step], scale, seed, step), cell), 0.05f, 1.0f);
    }
}

SkyGrid buildSkyPattern (const AstroState& state)
{
    SkyGrid grid;
    auto& level = grid.levels;
    const auto* longitude = state.eclLongDeg;

    // The Sun's kick and the Moon's snare.
    applyPatternString (grid, kick, pick (kickRhythms, longitude[sun]), loudness (state, sun), seedOf (state, sun));
    applyPatternString (grid, snare, pick (snareRhythms, longitude[moon]), loudness (state, moon) * 0.95f, seedOf (state, moon));

    // Towards the full Moon the snare gains a ghost note, and a pickup at the
    // end when it is nearly full.
    const float fullness = 1.0f - std::abs (state.moonPhase - 0.5f) * 2.0f;
    if (fullness > 0.45f)
    {
        raise (level[snare][(wholeDegrees (longitude[moon]) & 1) != 0 ? 10 : 7], 0.22f + 0.1f * fullness);
        if (fullness > 0.8f)
            raise (level[snare][15], 0.2f);
    }

    // Mercury's hats, played backwards while it is retrograde.
    const char* hats = pick (hatRhythms, longitude[mercury]);
    char reversed[numSteps + 1] {};
    if (state.retrograde[mercury])
    {
        for (int step = 0; step < numSteps; ++step)
            reversed[step] = hats[numSteps - 1 - step];
        hats = reversed;
    }
    applyPatternString (grid, closedHat, hats, loudness (state, mercury) * 0.62f, seedOf (state, mercury));

    // The hats step aside for a loud snare.
    for (int step = 0; step < numSteps; ++step)
        if (level[snare][step] > 0.5f)
            level[closedHat][step] *= 0.4f;

    // Jupiter opens one hat.
    const int open = pick (openHatSteps, longitude[jupiter]);
    level[closedHat][open] = 0.0f;
    level[openHat][open] = loudness (state, jupiter) * 0.5f;

    // Venus: a rim shot in a harmonious sky.
    if (state.harmonyIndex > 0.35f)
        level[rim][pick (rimSteps, longitude[venus])] = std::min (state.harmonyIndex, 1.0f) * 0.25f + 0.35f;

    // Mars: a tom fill at the end of the bar when it is angular or the sky
    // is tense, one of three by its third of the zodiac.
    if (isAngular (state.house[mars]) || state.tensionIndex > 0.5f)
    {
        switch (thirdOf (longitude[mars]))
        {
            case 0:  level[highTom][13] = 0.55f; level[lowTom][14] = 0.65f; level[lowTom][15] = 0.5f; break;
            case 1:  level[highTom][14] = 0.6f;  level[lowTom][15] = 0.7f; break;
            default: level[lowTom][12] = 0.5f;   level[highTom][13] = 0.5f; level[lowTom][15] = 0.6f; break;
        }
    }

    // Saturn's SYNTH line walks the pentatonic from a step its sign picks.
    const char* line = pick (synthRhythms, longitude[saturn]);
    const int sign = signOf (longitude[saturn]);
    const float synthScaleFactor = loudness (state, saturn) * 0.9f;
    const uint32_t saturnSeed = seedOf (state, saturn);
    int count = 0;
    for (int step = 0; step < numSteps; ++step)
    {
        if (line[step] <= '0')
            continue;
        level[synth][step] = std::clamp (hitLevel (line[step], synthScaleFactor, saturnSeed, step), 0.05f, 1.0f);
        grid.notes[step] = synthScale[(2 * count + sign) % 6];
        ++count;
    }

    // A tense sky pushes the last two hats.
    if (state.tensionIndex > 0.5f)
    {
        raise (level[closedHat][15], 0.7f);
        raise (level[closedHat][14], 0.55f);
    }

    return grid;
}

void fillPatternFromSky (StepSequencer& sequencer, LoopRecorder& recorder, const AstroEngine& engine)
{
    recorder.freezeSynth.store (false);
    recorder.freezeDrums.store (false);

    const auto grid = buildSkyPattern (engine.getState());

    sequencer.clearPatternPage();
    for (int row = 0; row < SkyGrid::numRows; ++row)
        for (int step = 0; step < numSteps; ++step)
        {
            if (grid.levels[row][step] < 0.01f)
                continue;
            sequencer.setStepLevel (row, step, grid.levels[row][step]);
            if (row == synth)
                sequencer.setStepNote (step, grid.notes[step]);
        }
}
