#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>

// Wakes a worker thread from a thread that must never wait, lock or
// allocate (the audio thread).
//
// signal() raises a flag and, only when the flag was down, posts once to a
// counting semaphore of the operating system. A post is a counter increment
// in user space plus, when the worker sleeps, one call that wakes it; it
// takes no lock (unlike a condition variable, which needs its mutex held),
// allocates nothing and never waits for the woken thread. The flag keeps the
// semaphore's count at one post per wake however often the audio thread
// signals in between.
//
// wait() sleeps until a signal, then lowers the flag before it returns, so
// a signal raised after the worker's look for work always wakes it again:
// the producer publishes its work, then signals; the worker wakes, lowers the
// flag, then looks.
class WakeSignal
{
public:
    WakeSignal();
    ~WakeSignal();

    // Any thread, real-time safe.
    void signal() noexcept;

    // The one waiting thread: sleeps until a signal (returns at once when one
    // came since the last wait).
    void wait() noexcept;

    // Forgets a signal nobody waited for. Only while no thread waits or
    // signals (the worker stopped, the audio thread not running).
    void clear() noexcept;

    // How often wait() returned.
    std::uint32_t getWakeCount() const noexcept { return wakes.load (std::memory_order_relaxed); }

private:
    struct Semaphore;

    std::atomic<bool> raised { false };
    std::atomic<std::uint32_t> wakes { 0 };
    Semaphore* semaphore;

    JUCE_DECLARE_NON_COPYABLE (WakeSignal)
};
