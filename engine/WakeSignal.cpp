#include "engine/WakeSignal.h"

#if JUCE_WINDOWS
 #include <windows.h>
#elif JUCE_MAC || JUCE_IOS
 #include <dispatch/dispatch.h>
#else
 #include <cerrno>
 #include <semaphore.h>
#endif

// The operating system's counting semaphore. Posting to each of these takes
// no user-space lock: a sem_post of the C library (an atomic increment, and a
// futex wake only when a thread sleeps on it), a ReleaseSemaphore call, a
// dispatch_semaphore_signal (an atomic increment, a kernel call only when a
// thread waits).
struct WakeSignal::Semaphore
{
#if JUCE_WINDOWS
    Semaphore() : handle (CreateSemaphoreW (nullptr, 0, 1 << 30, nullptr)) {}
    ~Semaphore() { CloseHandle (handle); }
    void post() noexcept { ReleaseSemaphore (handle, 1, nullptr); }
    void wait() noexcept { WaitForSingleObject (handle, INFINITE); }
    bool tryWait() noexcept { return WaitForSingleObject (handle, 0) == WAIT_OBJECT_0; }
    HANDLE handle;
#elif JUCE_MAC || JUCE_IOS
    Semaphore() : handle (dispatch_semaphore_create (0)) {}
    ~Semaphore() { dispatch_release (handle); }
    void post() noexcept { dispatch_semaphore_signal (handle); }
    void wait() noexcept { dispatch_semaphore_wait (handle, DISPATCH_TIME_FOREVER); }
    bool tryWait() noexcept { return dispatch_semaphore_wait (handle, DISPATCH_TIME_NOW) == 0; }
    dispatch_semaphore_t handle;
#else
    Semaphore() { sem_init (&handle, 0, 0); }
    ~Semaphore() { sem_destroy (&handle); }
    void post() noexcept { sem_post (&handle); }

    void wait() noexcept
    {
        // A signal delivered to the thread breaks the wait off early.
        while (sem_wait (&handle) != 0 && errno == EINTR)
        {
        }
    }

    bool tryWait() noexcept { return sem_trywait (&handle) == 0; }

    sem_t handle;
#endif
};

WakeSignal::WakeSignal() : semaphore (new Semaphore()) {}

WakeSignal::~WakeSignal()
{
    delete semaphore;
}

void WakeSignal::signal() noexcept
{
    if (! raised.exchange (true, std::memory_order_acq_rel))
        semaphore->post();
}

void WakeSignal::wait() noexcept
{
    semaphore->wait();

    // An exchange, not a store: a signal is an exchange too, so the two are
    // ordered one way or the other. Either the signal comes after this and
    // finds the flag down (and posts), or it came before and this reads its
    // flag, which makes the work it published before signalling visible here.
    raised.exchange (false, std::memory_order_acq_rel);
    wakes.fetch_add (1, std::memory_order_relaxed);
}

void WakeSignal::clear() noexcept
{
    while (semaphore->tryWait())
    {
    }

    raised.store (false);
}
