/*
 * Turns the sky's aspects into a small graph of bodies and joining lines, and hashes such a graph
 * so that a change can be noticed. The builder gathers usable aspects in a fixed array, sorts
 * them, admits them one by one, then sorts the bodies and numbers the connected groups. Groups
 * come last because they are stored by slot in the sorted body list.
 */
#include "engine/ConstellationLineSet.h"

#include "world/AstroState.h"

#include <algorithm>

int ConstellationLineSet::indexOfBody (int body) const noexcept
{
    // Searches only the slots in use: unused ones hold 0, which is also a valid body index.
    for (int k = 0; k < bodyCount; ++k)
        if (bodies[k] == body)
            return k;
    return -1;
}

uint64_t hashConstellationLines (const ConstellationLineSet& set) noexcept
{
    uint64_t h = 0x14650fb0739d0383ull;
    // Each step mixes in the hash so far, so the order of bodies and lines counts. Strengths are
    // left out: a sky whose aspects only grow stronger or weaker, without reordering the lines,
    // hashes the same.
    const auto combine = [&h] (int64_t v) { h ^= (uint64_t) v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };

    for (int k = 0; k < std::clamp (set.bodyCount, 0, ConstellationLineSet::maxBodies); ++k)
        combine ((int64_t) set.bodies[k] + 1);
    for (int l = 0; l < std::clamp (set.lineCount, 0, ConstellationLineSet::maxLines); ++l)
    {
        const auto& line = set.lines[l];
        // For indices 0..8 the two body terms reach at most 1332, less than one type step of 7919,
        // so different lines give different values. Bodies 0 and 1 in trine give 131 + 34 + 23757
        // = 23922.
        combine (((int64_t) line.a + 1) * 131 + ((int64_t) line.b + 1) * 17 + (int64_t) line.type * 7919);
    }
    return h;
}

namespace
{
constexpr int maxCandidates = 64;

// Strongest first; equal strengths by type, then a, then b.
bool comesBefore (const ConstellationLineSet::Line& x, const ConstellationLineSet::Line& y) noexcept
{
    if (x.strength != y.strength)
        return x.strength > y.strength;
    if (x.type != y.type)
        return x.type < y.type;
    if (x.a != y.a)
        return x.a < y.a;
    return x.b < y.b;
}

bool hasLine (const ConstellationLineSet& set, const ConstellationLineSet::Line& candidate) noexcept
{
    // Compares the pair but not the type, so two bodies joined by two aspects keep only the one
    // admitted first, the stronger.
    for (int l = 0; l < set.lineCount; ++l)
        if (set.lines[l].a == candidate.a && set.lines[l].b == candidate.b)
            return true;
    return false;
}

int groupRoot (int (&parent)[ConstellationLineSet::maxBodies], int k) noexcept
{
    while (parent[k] != k)
        k = parent[k];
    return k;
}
} // namespace

void buildConstellationLines (ConstellationLineSet& out, const AstroState& state, float threshold) noexcept
{
    using Line = ConstellationLineSet::Line;

    // A strength that is not a number is no strong aspect.
    Line candidates[maxCandidates];
    int numCandidates = 0;
    for (const auto& aspect : state.aspects)
    {
        if (numCandidates == maxCandidates)
            break;
        const int a = std::clamp ((int) aspect.a, 0, AstroState::numBodies - 1);
        const int b = std::clamp ((int) aspect.b, 0, AstroState::numBodies - 1);
        // The negated test also drops NaN, which comesBefore could not order. Clamping can make
        // two different indices equal, and such a pair joins nothing.
        if (! (aspect.s >= threshold) || a == b)
            continue;
        candidates[numCandidates++] = { std::min (a, b), std::max (a, b), aspect.t, aspect.s };
    }

    // Insertion sort: stable, and no scratch memory.
    for (int i = 1; i < numCandidates; ++i)
    {
        const Line c = candidates[i];
        int j = i;
        for (; j > 0 && comesBefore (c, candidates[j - 1]); --j)
            candidates[j] = candidates[j - 1];
        candidates[j] = c;
    }

    out = ConstellationLineSet {};
    for (int i = 0; i < numCandidates && out.lineCount < ConstellationLineSet::maxLines; ++i)
    {
        const auto& c = candidates[i];
        if (hasLine (out, c))
            continue;
        const bool newA = out.indexOfBody (c.a) < 0;
        const bool newB = out.indexOfBody (c.b) < 0;
        // Passes over this candidate but keeps looking: with bodies 0, 1 and 2 held, 3-4 would
        // need five, yet a weaker 2-3 still fits.
        if (out.bodyCount + (newA ? 1 : 0) + (newB ? 1 : 0) > ConstellationLineSet::maxBodies)
            continue;
        if (newA)
            out.bodies[out.bodyCount++] = c.a;
        if (newB)
            out.bodies[out.bodyCount++] = c.b;
        out.lines[out.lineCount++] = c;
    }

    // Lines left over join bodies already in the set.
    for (int i = 0; i < numCandidates && out.lineCount < ConstellationLineSet::maxLines; ++i)
    {
        const auto& c = candidates[i];
        if (out.indexOfBody (c.a) >= 0 && out.indexOfBody (c.b) >= 0 && ! hasLine (out, c))
            out.lines[out.lineCount++] = c;
    }

    // Lines name bodies by index, not by slot, so sorting leaves them valid.
    std::sort (out.bodies, out.bodies + out.bodyCount);

    int parent[ConstellationLineSet::maxBodies];
    for (int k = 0; k < ConstellationLineSet::maxBodies; ++k)
        parent[k] = k;
    for (int l = 0; l < out.lineCount; ++l)
    {
        const int ra = groupRoot (parent, out.indexOfBody (out.lines[l].a));
        const int rb = groupRoot (parent, out.indexOfBody (out.lines[l].b));
        // Joining a root to itself changes nothing, so a closed triangle of lines cannot make
        // groupRoot loop forever.
        parent[rb] = ra;
    }

    // Groups numbered in the order their first body appears.
    int numberOfRoot[ConstellationLineSet::maxBodies] { -1, -1, -1, -1 };
    for (int k = 0; k < out.bodyCount; ++k)
    {
        const int root = groupRoot (parent, k);
        if (numberOfRoot[root] < 0)
            numberOfRoot[root] = out.groupCount++;
        out.groups[k] = numberOfRoot[root];
    }
}
