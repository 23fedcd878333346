#pragma once

// The 16-step pattern one sky makes (buildSkyPattern): lanes as in the step
// pattern, 0 KICK .. 6 O HAT and 7 SYNTH.
struct SkyGrid
{
    static constexpr int numRows = 8;
    static constexpr int numSteps = 16;

    float levels[numRows][numSteps] {};     // 0 for no hit, else 0.05..1
    float notes[numSteps] {};               // SYNTH offsets 0..12 where the SYNTH lane hits, else 0
};
