/*
 * Moves a record between threads as individual relaxed atomic floats, with the sequence count
 * supplying the ordering. publish brackets its slot writes and index flip with two count stores,
 * and readInto brackets its copy with two count loads, accepting it only if they match.
 */
#include "world/SkyModExchange.h"

#include <cstring>

SkyModExchange::SkyModExchange() noexcept
{
    // Filling both slots, with the count at an even 0, lets a readInto before any publish succeed
    // and return the defaults.
    const SkyModRecord defaults;
    store (slots[0], defaults);
    store (slots[1], defaults);
}

void SkyModExchange::store (std::atomic<float> (&slot)[numValues], const SkyModRecord& record) noexcept
{
    float values[numValues];
    std::memcpy (values, &record, sizeof (values));

    for (int i = 0; i < numValues; ++i)
        slot[i].store (values[i], std::memory_order_relaxed);
}

void SkyModExchange::load (const std::atomic<float> (&slot)[numValues], SkyModRecord& record) noexcept
{
    float values[numValues];

    for (int i = 0; i < numValues; ++i)
        values[i] = slot[i].load (std::memory_order_relaxed);

    std::memcpy (&record, values, sizeof (values));
}

void SkyModExchange::publish (const SkyModRecord& record) noexcept
{
    // Relaxed suffices because only the writer changes these. From count 4 and slot 1, readers see
    // 5 while slot 0 fills, then 6.
    const uint32_t count = sequence.load (std::memory_order_relaxed);
    const int next = 1 - activeSlot.load (std::memory_order_relaxed);

    // Odd: a publication is under way. The release fence keeps the slot's
    // stores below from being seen before the odd count.
    sequence.store (count + 1, std::memory_order_relaxed);
    std::atomic_thread_fence (std::memory_order_release);

    store (slots[next], record);
    activeSlot.store (next, std::memory_order_relaxed);

    // Pairs with readInto's acquire load: a reader seeing this even count also sees the finished
    // slot and index.
    sequence.store (count + 2, std::memory_order_release);
}

bool SkyModExchange::readInto (SkyModRecord& lastGood) const noexcept
{
    const uint32_t before = sequence.load (std::memory_order_acquire);

    if ((before & 1u) != 0)
        return false;

    // A local copy, so a rejected read leaves lastGood untouched.
    SkyModRecord copy;
    load (slots[activeSlot.load (std::memory_order_relaxed)], copy);

    // Keeps the slot's loads above from moving below the second count load.
    std::atomic_thread_fence (std::memory_order_acquire);

    if (sequence.load (std::memory_order_relaxed) != before)
        return false;

    lastGood = copy;
    return true;
}
