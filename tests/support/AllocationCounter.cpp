#include "tests/support/AllocationCounter.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <new>

// Three ways of seeing the heap, by build:
//  - plain: the C allocation functions are replaced by counting ones that hand
//    on to the C library's allocator (the C++ runtime's operator new and
//    delete call them);
//  - AddressSanitizer: its allocator reports every call to the hooks below;
//  - ThreadSanitizer: the hooks too, but its allocator leaves them out for
//    the C library's aligned functions, so those few are replaced and hand
//    on to its interceptors (realloc too: its hooks count a block given back
//    through it as taken as well). Its operator new and delete, aligned ones
//    included, call the hooks and stay its own: clang links its runtime into
//    the program, where a second definition of any of them does not link.
#if defined(__SANITIZE_ADDRESS__)
 #define MERIDANE_HEAP_ASAN 1
#elif defined(__SANITIZE_THREAD__)
 #define MERIDANE_HEAP_TSAN 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer)
  #define MERIDANE_HEAP_ASAN 1
 #elif __has_feature(thread_sanitizer)
  #define MERIDANE_HEAP_TSAN 1
 #endif
#endif

// The sanitizer's runtime calls the replaced functions too, at moments (a
// thread being made) when instrumented code must not run: they go without.
#if MERIDANE_HEAP_ASAN || MERIDANE_HEAP_TSAN
 #define MERIDANE_UNINSTRUMENTED __attribute__ ((no_sanitize ("address", "thread", "undefined")))
#else
 #define MERIDANE_UNINSTRUMENTED
#endif

// The replacements are what every library of the process calls, so they are
// exported whatever the program's own visibility: hidden, they would serve
// the program alone, and the libraries (the C library's own formatting
// during the sanitizer's start among them) would hand memory of one
// allocator to the other's realloc and free.
#define MERIDANE_REPLACEMENT __attribute__ ((visibility ("default")))

namespace
{
// Plain counters with a fixed place in the program's own thread storage: the
// allocation functions run before and during everything else, so reaching
// them must neither allocate nor need a constructor.
#define MERIDANE_HEAP_COUNTER __attribute__ ((tls_model ("initial-exec"))) thread_local
MERIDANE_HEAP_COUNTER long allocationsOnThisThread = 0;
MERIDANE_HEAP_COUNTER long releasesOnThisThread = 0;
// Above zero while a replaced function runs, so that a hook the call also
// triggers does not count it twice.
MERIDANE_HEAP_COUNTER int insideReplacement = 0;

MERIDANE_UNINSTRUMENTED inline void countAllocation() noexcept { ++allocationsOnThisThread; }

MERIDANE_UNINSTRUMENTED inline void countRelease (const volatile void* p) noexcept
{
    if (p != nullptr)
        ++releasesOnThisThread;
}

struct Replacement
{
    MERIDANE_UNINSTRUMENTED Replacement() noexcept { ++insideReplacement; }
    MERIDANE_UNINSTRUMENTED ~Replacement() { --insideReplacement; }
};
} // namespace

long AllocationCounter::count() noexcept { return allocationsOnThisThread; }
long AllocationCounter::releaseCount() noexcept { return releasesOnThisThread; }

//==============================================================================
#if MERIDANE_HEAP_ASAN || MERIDANE_HEAP_TSAN

// The sanitizer runtimes' hook interface (GCC ships no header for it).
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*onAllocation) (const volatile void*, std::size_t),
                                                          void (*onRelease) (const volatile void*));

namespace
{
MERIDANE_UNINSTRUMENTED void onAllocation (const volatile void*, std::size_t)
{
    if (insideReplacement == 0)
        countAllocation();
}

MERIDANE_UNINSTRUMENTED void onRelease (const volatile void* p)
{
    if (insideReplacement == 0)
        countRelease (p);
}

const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (onAllocation, onRelease);
} // namespace

#endif

//==============================================================================
#if ! MERIDANE_HEAP_ASAN

#if MERIDANE_HEAP_TSAN
// ThreadSanitizer's own entry points.
extern "C"
{
void* __interceptor_realloc (void*, std::size_t);
void* __interceptor_memalign (std::size_t, std::size_t);
void* __interceptor_aligned_alloc (std::size_t, std::size_t);
int __interceptor_posix_memalign (void**, std::size_t, std::size_t);
void* __interceptor_valloc (std::size_t);
void* __interceptor_pvalloc (std::size_t);
}

#define MERIDANE_NEXT_REALLOC        __interceptor_realloc
#define MERIDANE_NEXT_MEMALIGN       __interceptor_memalign
#define MERIDANE_NEXT_ALIGNED_ALLOC  __interceptor_aligned_alloc
#define MERIDANE_NEXT_VALLOC         __interceptor_valloc
#define MERIDANE_NEXT_PVALLOC        __interceptor_pvalloc

#else
// The C library's own allocator, under the names it exports for allocators
// that wrap it.
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void __libc_free (void*);
void* __libc_memalign (std::size_t, std::size_t);
void* __libc_valloc (std::size_t);
void* __libc_pvalloc (std::size_t);
}

#define MERIDANE_NEXT_REALLOC        __libc_realloc
#define MERIDANE_NEXT_MEMALIGN       __libc_memalign
#define MERIDANE_NEXT_ALIGNED_ALLOC  __libc_memalign
#define MERIDANE_NEXT_VALLOC         __libc_valloc
#define MERIDANE_NEXT_PVALLOC        __libc_pvalloc

extern "C"
{
MERIDANE_REPLACEMENT void* malloc (std::size_t size) noexcept
{
    countAllocation();
    return __libc_malloc (size);
}

MERIDANE_REPLACEMENT void* calloc (std::size_t count, std::size_t size) noexcept
{
    countAllocation();
    return __libc_calloc (count, size);
}

MERIDANE_REPLACEMENT void* reallocarray (void* p, std::size_t count, std::size_t size) noexcept
{
    std::size_t bytes = 0;

    if (__builtin_mul_overflow (count, size, &bytes))
    {
        errno = ENOMEM;
        return nullptr;
    }

    return realloc (p, bytes);
}

MERIDANE_REPLACEMENT void free (void* p) noexcept
{
    countRelease (p);
    __libc_free (p);
}
}
#endif

extern "C"
{
MERIDANE_REPLACEMENT MERIDANE_UNINSTRUMENTED void* realloc (void* p, std::size_t size) noexcept
{
    Replacement replacing;

    if (size == 0 && p != nullptr)
        countRelease (p);
    else
        countAllocation();

    return MERIDANE_NEXT_REALLOC (p, size);
}

MERIDANE_REPLACEMENT MERIDANE_UNINSTRUMENTED void* memalign (std::size_t alignment, std::size_t size) noexcept
{
    Replacement replacing;
    countAllocation();
    return MERIDANE_NEXT_MEMALIGN (alignment, size);
}

MERIDANE_REPLACEMENT MERIDANE_UNINSTRUMENTED void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
{
    Replacement replacing;
    countAllocation();
    return MERIDANE_NEXT_ALIGNED_ALLOC (alignment, size);
}

MERIDANE_REPLACEMENT MERIDANE_UNINSTRUMENTED int posix_memalign (void** result, std::size_t alignment, std::size_t size) noexcept
{
    Replacement replacing;
    countAllocation();

   #if MERIDANE_HEAP_TSAN
    return __interceptor_posix_memalign (result, alignment, size);
   #else
    const bool powerOfTwo = alignment != 0 && (alignment & (alignment - 1)) == 0;

    if (! powerOfTwo || alignment % sizeof (void*) != 0)
        return EINVAL;

    const int savedErrno = errno;
    void* p = __libc_memalign (alignment, size);
    errno = savedErrno;

    if (p == nullptr)
        return ENOMEM;

    *result = p;
    return 0;
   #endif
}

MERIDANE_REPLACEMENT MERIDANE_UNINSTRUMENTED void* valloc (std::size_t size) noexcept
{
    Replacement replacing;
    countAllocation();
    return MERIDANE_NEXT_VALLOC (size);
}

MERIDANE_REPLACEMENT MERIDANE_UNINSTRUMENTED void* pvalloc (std::size_t size) noexcept
{
    Replacement replacing;
    countAllocation();
    return MERIDANE_NEXT_PVALLOC (size);
}
}

#endif
