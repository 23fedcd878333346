#pragma once

// A unison group's oscillators side by side for a run, one array per field
// (OscillatorLanes gathers them from the oscillators and hands them back);
// lanes beyond the oscillators hold harmless values whose results nobody
// reads.
struct OscillatorLaneState
{
    static constexpr int maxLanes = 8;

    alignas (32) float phase[maxLanes];
    alignas (32) float previous[maxLanes];
    alignas (32) float stepBefore[maxLanes];
    alignas (32) float increment[maxLanes];
    alignas (32) float tolerance[maxLanes];
    alignas (32) float gain[maxLanes];
    alignas (32) float warm[maxLanes];       // samples of warm-up gathered, 0..2
    alignas (32) float width[maxLanes];
    alignas (32) float edgeHigh[maxLanes];
    alignas (32) float edgeLow[maxLanes];
    alignas (32) float offset[maxLanes];

    // What one oscillator's saw or pulse reads that stays the same over a
    // run, where its samples lie in the lanes instead (OscillatorLanes::renderAlone).
    struct OverTime
    {
        float increment, tolerance, gain, width, edgeHigh, edgeLow, offset;
    };
};
