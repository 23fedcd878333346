#pragma once

#include <atomic>
#include <cstdint>
#include <type_traits>

// A ring of a fixed number of entries between one producer thread and one
// consumer thread, without a lock and without waiting. One entry always
// stays free, so a ring of 64 holds at most 63.
//
// The producer copies the entry in and then publishes the advanced write
// index (release); the consumer reads the entry out and then publishes the
// advanced read index (release). Each side loads the other's index with
// acquire, so an entry is never read before it is complete nor overwritten
// before it was read.
template <typename Entry, int numEntries>
class SingleProducerRing
{
    static_assert ((numEntries & (numEntries - 1)) == 0, "the indices wrap by masking");
    static_assert (std::is_trivially_copyable_v<Entry>, "entries are copied as plain values");

public:
    static constexpr int capacity = numEntries;

    // Producer: appends a copy of the entry; false when the ring is full.
    bool push (const Entry& entry) noexcept
    {
        const int32_t write = writeIndex.load (std::memory_order_relaxed);
        const int32_t read = readIndex.load (std::memory_order_acquire);
        if (((read - write - 1) & mask) == 0)
            return false;

        entries[write] = entry;
        writeIndex.store ((write + 1) & mask, std::memory_order_release);
        return true;
    }

    // Consumer: takes the oldest entry; false when the ring is empty.
    bool pop (Entry& entry) noexcept
    {
        const int32_t read = readIndex.load (std::memory_order_relaxed);
        if (read == writeIndex.load (std::memory_order_acquire))
            return false;

        entry = entries[read];
        readIndex.store ((read + 1) & mask, std::memory_order_release);
        return true;
    }

    // Entries waiting (either side; a snapshot).
    int size() const noexcept
    {
        return (writeIndex.load (std::memory_order_acquire) - readIndex.load (std::memory_order_acquire)) & mask;
    }

private:
    static constexpr int32_t mask = numEntries - 1;

    Entry entries[(size_t) numEntries] {};
    std::atomic<int32_t> readIndex { 0 }, writeIndex { 0 };
};
