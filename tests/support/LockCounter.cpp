#include "tests/support/LockCounter.h"

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)

bool LockCounter::available() noexcept { return false; }
long LockCounter::locks() noexcept { return 0; }
long LockCounter::tryLocks() noexcept { return 0; }

#else

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>

namespace
{
thread_local long locksOnThisThread = 0;
thread_local long tryLocksOnThisThread = 0;

using LockFunction = int (*) (pthread_mutex_t*);

// Looked up on first use; two threads looking up at once find the same one.
std::atomic<LockFunction> realLock { nullptr }, realTryLock { nullptr };

LockFunction next (std::atomic<LockFunction>& real, const char* name) noexcept
{
    auto f = real.load (std::memory_order_relaxed);
    if (f == nullptr)
    {
        f = reinterpret_cast<LockFunction> (dlsym (RTLD_NEXT, name));
        real.store (f, std::memory_order_relaxed);
    }
    return f;
}
} // namespace

bool LockCounter::available() noexcept { return true; }
long LockCounter::locks() noexcept { return locksOnThisThread; }
long LockCounter::tryLocks() noexcept { return tryLocksOnThisThread; }

extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    ++locksOnThisThread;
    return next (realLock, "pthread_mutex_lock") (mutex);
}

extern "C" int pthread_mutex_trylock (pthread_mutex_t* mutex)
{
    ++tryLocksOnThisThread;
    return next (realTryLock, "pthread_mutex_trylock") (mutex);
}

#endif
