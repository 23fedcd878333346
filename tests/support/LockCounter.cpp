#include "tests/support/LockCounter.h"

// Under a sanitizer the lock functions are its own interceptors; no count.
// (GCC names the sanitizers with macros, clang through __has_feature.)
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
 #define MERIDANE_LOCKS_SANITIZED 1
#elif defined(__has_feature)
 #if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
  #define MERIDANE_LOCKS_SANITIZED 1
 #endif
#endif

#if MERIDANE_LOCKS_SANITIZED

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
