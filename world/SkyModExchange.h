#pragma once

#include "world/SkyModRecord.h"

#include <atomic>
#include <cstdint>

// Hands the sky modulation record from the message thread (the one writer) to
// the audio thread and any other reader, without a lock and without waiting.
//
// Two slots and the index of the active one: the writer fills the slot that
// is not active and then makes it active. On its own that is not enough when
// the writer publishes twice while a reader copies (a factory preset delivers
// three skies back to back): the second publication rewrites the slot the
// reader is copying. So a sequence count guards every publication, as in a
// seqlock: odd while a publication is under way, advanced by two for each one.
// A reader copies the active slot and keeps the copy only when the count was
// even and unchanged across the copy; otherwise it keeps the last good copy
// it holds and tries again next time. The slots are relaxed atomics, so the
// copy that gets thrown away is not a data race either.
class SkyModExchange
{
public:
    static constexpr int numValues = (int) (sizeof (SkyModRecord) / sizeof (float));

    SkyModExchange() noexcept;

    // Writer thread: fills the inactive slot with the record, then makes it
    // the active one.
    void publish (const SkyModRecord& record) noexcept;

    // Any reader: copies the active slot into lastGood, unless a publication
    // overlapped the copy; then lastGood keeps what it held. Returns whether
    // lastGood was renewed. Never waits.
    bool readInto (SkyModRecord& lastGood) const noexcept;

    // The active slot (0 or 1): 0 at construction, flipped by every publication.
    int getActiveSlot() const noexcept { return activeSlot.load (std::memory_order_acquire); }

    // The number of publications so far.
    uint32_t getPublications() const noexcept { return sequence.load (std::memory_order_acquire) / 2; }

private:
    static void store (std::atomic<float> (&slot)[numValues], const SkyModRecord& record) noexcept;
    static void load (const std::atomic<float> (&slot)[numValues], SkyModRecord& record) noexcept;

    std::atomic<float> slots[2][numValues];
    std::atomic<int> activeSlot { 0 };
    std::atomic<uint32_t> sequence { 0 };
};
