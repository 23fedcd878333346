#pragma once

#include "engine/OrbitPartialTable.h"
#include "engine/OrbitSettings.h"
#include "world/SkyModRecord.h"

#include <cstdint>

// The "Orbit" wave of a synth voice: the motion of the Sun, the Moon and the
// planets as seen from the Earth, at audio rate. Each body runs on its Kepler
// ellipse from the table; its position relative to the Earth, weighted by the
// distance law and turned into the chosen frame, is a two-dimensional signal.
// The nine are summed, x and y become the stereo pair, and a fourth-order
// high-pass removes the slow drift. Orbit time runs so that the tonic body
// completes one apparent orbit per cycle of the note, so the others sound at
// their true period ratios to it (or folded into its octave). The sky sets
// each note's starting positions and each body's brightness, and through its
// height above the horizon how much of its sharp detail survives.
//
// Each body is kept below the band limit: its eccentricity, its softening at
// close approach and its smoothing are chosen from its clock rate, it fades
// out at the top of the band, and a body whose clock steps half an orbit or
// more per sample is silent.
//
// One per synth voice; the voice prepares and resets it, clears initialised
// at every note start, calls controlUpdate every control period and render
// every sample. Audio thread only; nothing allocates.
struct OrbitOscillator
{
    static constexpr int numBodies = 9;

    const float* table = nullptr;        // the Kepler table, shared
    float sampleRate = 44100.0f;

    float clockRate[numBodies] {};       // orbit years per second of sound
    int32_t referenceBody = 0;           // the tonic body the clocks follow

    bool initialised = false;            // cleared at every note start
    bool previousFold = false;
    int32_t pickedBody = 0;              // "Brightest", held for the note

    double bodyPhase[numBodies] {};      // orbits, 0 <= x < 1
    double earthPhase[numBodies] {};     // the Earth's phase on each body's clock
    double bodyStep[numBodies] {};       // per sample
    double earthStep[numBodies] {};

    // The frame rotor of each clock and its per-sample turn.
    float rotorCos[numBodies] {}, rotorSin[numBodies] {};
    float rotorStepCos[numBodies] {}, rotorStepSin[numBodies] {};

    float perihelionCos[numBodies] {}, perihelionSin[numBodies] {};

    // Each body's place between two eccentricity rows of the table.
    int32_t eccRow[numBodies] {};
    float eccFraction[numBodies] {};
    int32_t earthRow = 0;
    float earthFraction = 0.0f;

    float distanceScale[numBodies] {};   // 1 / max (1, semi-major axis)
    float softening[numBodies] {};       // squared extra distance, scaled
    // The softening and law the planets' path statistics were taken for, and
    // the statistics: the power of the path's motion and of its mean.
    float statsSoftening[numBodies] {}, statsLaw[numBodies] {};
    float acPower[numBodies] {}, dcPower[numBodies] {};

    float outputGain[numBodies] {};      // below 0: not set yet
    float smoothingCoef[numBodies] {};
    float smoothedX[numBodies] {}, smoothedY[numBodies] {};

    float law = 2.0f;
    int32_t lawWhole = 2;                // the law split for the per-sample weight
    float lawFraction = 0.0f;
    float width = 1.0f;

    // The high-pass: per channel two state-variable sections of two states
    // each ([channel][section][state]).
    float highPassState[2][2][2] {};
    float g = 0.0f;
    float damping1 = 1.847759f, damping2 = 0.7653669f;
    float normaliser1 = 1.0f, normaliser2 = 1.0f;
    float cornerHz = -1.0f;
    float bandLimitHz = 19845.0f;
    // A note's first sample settles the high-pass on it, as if the bodies had
    // always been where the note starts them: the slow parts of their motion,
    // which the high-pass removes, would otherwise leave a thump.
    bool settleHighPass = false;

    // The voice's preparation: the rate, the band limit, the Kepler table and
    // the perihelion rotations, then reset.
    void prepare (double newSampleRate) noexcept;

    // Silences the bodies, the smoothing and the high-pass; the next control
    // update starts the note afresh.
    void reset() noexcept;

    // Once per control period with the note frequency.
    void controlUpdate (float noteHz, const OrbitSettings& settings, const SkyModRecord& sky,
                        const OrbitPartialTable& partials) noexcept;

    // One stereo sample.
    void render (float& left, float& right) noexcept;

    // A body's position on its ellipse at a phase (orbits), between two
    // eccentricity rows, turned by its perihelion.
    void sampleBody (double phase, int row, float rowFraction, int body, float& x, float& y) const noexcept;

    // A planet's path statistics for its current softening and the law, on
    // 48 points of its circular path.
    void takeStatistics (int body) noexcept;
};
