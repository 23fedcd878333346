#pragma once

// The switch to AVX2 for the files that hold the eight-lane loops: code
// between MERIDANE_WIDE_TARGET_BEGIN and MERIDANE_WIDE_TARGET_END is
// compiled for processors with 256-bit float registers, everything else for
// the baseline processor. MERIDANE_WIDE_TARGET is 1 where the compiler can do
// that (GCC or clang on x86), else 0, and such a file then gives stand-ins
// that are never called.
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
 #define MERIDANE_WIDE_TARGET 1
 #if defined(__clang__)
  #define MERIDANE_WIDE_TARGET_BEGIN _Pragma ("clang attribute push (__attribute__ ((target (\"avx2\"))), apply_to = function)")
  #define MERIDANE_WIDE_TARGET_END _Pragma ("clang attribute pop")
 #else
  #define MERIDANE_WIDE_TARGET_BEGIN _Pragma ("GCC push_options") _Pragma ("GCC target (\"avx2\")")
  #define MERIDANE_WIDE_TARGET_END _Pragma ("GCC pop_options")
 #endif

// Whether this processor (and its operating system) runs the eight lanes.
inline bool wideTargetAvailable() noexcept
{
    static const bool has = __builtin_cpu_supports ("avx2");
    return has;
}
#else
 #define MERIDANE_WIDE_TARGET 0

inline bool wideTargetAvailable() noexcept { return false; }
#endif
