#pragma once

// Counts the mutex locks (pthread_mutex_lock) and lock attempts
// (pthread_mutex_trylock) made by the calling thread. Linking this into a test
// program wraps those two calls for the whole program. Under a sanitizer,
// which wraps them itself, nothing is counted and available() is false.
namespace LockCounter
{
bool available() noexcept;
long locks() noexcept;
long tryLocks() noexcept;
}

// Counts what the calling thread locks during its lifetime.
class ScopedLockCount
{
public:
    ScopedLockCount() noexcept : startLocks (LockCounter::locks()), startTryLocks (LockCounter::tryLocks()) {}
    long locks() const noexcept { return LockCounter::locks() - startLocks; }
    long tryLocks() const noexcept { return LockCounter::tryLocks() - startTryLocks; }

private:
    long startLocks, startTryLocks;
};
