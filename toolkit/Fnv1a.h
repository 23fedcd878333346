#pragma once

#include <cstddef>
#include <cstdint>

// 64-bit FNV-1a over the bytes of plain values (prime 1099511628211): a hash
// of what a cached picture shows, to tell when it must be drawn again. Only
// a change of the hash matters, never its value.
struct Fnv1a
{
    std::uint64_t h = 14695981039346656037ull;

    template <typename T>
    void add (const T& value)
    {
        auto* bytes = reinterpret_cast<const unsigned char*> (&value);

        for (size_t i = 0; i < sizeof (T); ++i)
        {
            h ^= bytes[i];
            h *= 1099511628211ull;
        }
    }

    template <typename T, size_t n>
    void addAll (const T (&values)[n])
    {
        for (const auto& v : values)
            add (v);
    }
};
