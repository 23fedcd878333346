#pragma once

#include <cstdint>

struct AstroState;

// The constellation: at most three strong aspects (the lines) joining at most
// four bodies, as the constellation voices sound them. A plain record, copied
// by value into every voice that starts.
struct ConstellationLineSet
{
    static constexpr int maxBodies = 4;
    static constexpr int maxLines = 3;

    struct Line
    {
        int32_t a = 0;          // body index, a < b
        int32_t b = 0;
        int32_t type = 0;       // 0 conjunction, 1 sextile, 2 square, 3 trine, 4 opposition
        float strength = 0.0f;
    };

    int32_t bodies[maxBodies] {};   // body indices 0..8, ascending
    int32_t groups[maxBodies] {};   // for each body, the number of its connected group
    Line lines[maxLines] {};
    int32_t bodyCount = 0;
    int32_t lineCount = 0;
    int32_t groupCount = 0;

    // Where a body sits in bodies, or -1.
    int indexOfBody (int body) const noexcept;
};

// A change hash of the bodies and lines (the groups follow from them).
uint64_t hashConstellationLines (const ConstellationLineSet& set) noexcept;

// Builds the set from the sky's aspects: those at least as strong as the
// threshold, strongest first (equal strengths by type, then bodies), each
// taken while the set stays within four bodies and three lines; then aspects
// between bodies already in the set fill the lines left. Body indices
// outside 0..8 count as the nearest body. Allocates nothing.
void buildConstellationLines (ConstellationLineSet& out, const AstroState& state, float threshold) noexcept;
