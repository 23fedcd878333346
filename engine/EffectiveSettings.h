#pragma once

#include "engine/FxSettings.h"
#include "engine/VoiceSettings.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>

// The block's settings after the sky and the modulation, published by the
// audio thread once per block for the knob displays.
//
// Sequence count: the one writer makes the count odd, stores the record as
// relaxed atomic words and makes the count even again (release). A reader
// copies the words between two reads of the count and keeps the copy only
// when both reads saw the same even count, so it never takes a record that
// the writer was halfway through. The writer never waits; a reader that meets
// a write retries a few times and otherwise reports failure, and the caller
// keeps the value it showed last. Any number of readers on any thread.
class EffectiveSettings
{
public:
    struct Record
    {
        VoiceSettings voice;
        FxSettings fx;
    };

    static_assert (std::is_trivially_copyable<Record>::value, "published as raw words");

    EffectiveSettings() noexcept { store (Record {}); }

    // Audio thread only.
    void publish (const VoiceSettings& voice, const FxSettings& fx) noexcept
    {
        Record record;
        record.voice = voice;
        record.fx = fx;

        const auto s = sequence.load (std::memory_order_relaxed);
        sequence.store (s + 1, std::memory_order_relaxed);
        std::atomic_thread_fence (std::memory_order_release);
        store (record);
        sequence.store (s + 2, std::memory_order_release);
    }

    // Any thread. False (and out untouched) when every attempt met a write.
    bool read (Record& out) const noexcept
    {
        for (int attempt = 0; attempt < 16; ++attempt)
        {
            const auto before = sequence.load (std::memory_order_acquire);
            if ((before & 1u) != 0)
                continue;

            uint32_t copy[numWords];
            for (int i = 0; i < numWords; ++i)
                copy[i] = words[i].load (std::memory_order_relaxed);

            std::atomic_thread_fence (std::memory_order_acquire);
            if (sequence.load (std::memory_order_relaxed) == before)
            {
                std::memcpy (&out, copy, sizeof (Record));
                return true;
            }
        }
        return false;
    }

    // Publications so far.
    uint32_t publications() const noexcept { return sequence.load (std::memory_order_acquire) / 2; }

private:
    static constexpr int numWords = (int) ((sizeof (Record) + sizeof (uint32_t) - 1) / sizeof (uint32_t));

    void store (const Record& record) noexcept
    {
        uint32_t copy[numWords] {};
        std::memcpy (copy, &record, sizeof (Record));
        for (int i = 0; i < numWords; ++i)
            words[i].store (copy[i], std::memory_order_relaxed);
    }

    std::atomic<uint32_t> sequence { 0 };
    std::atomic<uint32_t> words[numWords];
};
