#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// What every harness defines: libFuzzer calls it once per input. A harness
// may also define the other, called once before the first input.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);

// A property the parser promises that an input broke: reported like a crash,
// so that the fuzzer keeps the input as a reproducer.
inline void fuzzCheck (bool holds, const char* what)
{
    if (! holds)
    {
        std::fprintf (stderr, "Broken: %s\n", what);
        std::abort();
    }
}
