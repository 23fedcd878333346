#include "world/SkyModExchange.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace
{
    // Record k holds k in every one of its 28 values, so a copy that mixes two
    // publications shows at once.
    SkyModRecord uniform (float k)
    {
        SkyModRecord r;
        float values[SkyModExchange::numValues];
        std::fill (std::begin (values), std::end (values), k);
        std::memcpy (&r, values, sizeof (values));
        return r;
    }

    bool isUniform (const SkyModRecord& r, float& k)
    {
        float values[SkyModExchange::numValues];
        std::memcpy (values, &r, sizeof (values));
        k = values[0];
        for (float v : values)
            if (v != k)
                return false;
        return true;
    }
}

TEST (SkyModExchange, StartsWithTheDefaultsAndFlipsPerPublication)
{
    SkyModExchange exchange;
    SkyModRecord seen = uniform (-5.0f);
    ASSERT_TRUE (exchange.readInto (seen));
    const SkyModRecord defaults;
    EXPECT_EQ (std::memcmp (&seen, &defaults, sizeof (seen)), 0);
    EXPECT_EQ (exchange.getActiveSlot(), 0);

    exchange.publish (uniform (1.0f));
    EXPECT_EQ (exchange.getActiveSlot(), 1);
    exchange.publish (uniform (2.0f));
    EXPECT_EQ (exchange.getActiveSlot(), 0);
    EXPECT_EQ (exchange.getPublications(), 2u);

    float k = 0.0f;
    ASSERT_TRUE (exchange.readInto (seen));
    EXPECT_TRUE (isUniform (seen, k));
    EXPECT_EQ (k, 2.0f);
}

// The message thread publishes as fast as it can (every preset load delivers
// three skies back to back, here without end) while the audio thread copies.
// No copy may mix two records, the records seen never go back in time, and the
// reader keeps its last good copy whenever a publication overlaps.
TEST (SkyModExchange, AReaderNeverTakesAMixedRecord)
{
    SkyModExchange exchange;
    exchange.publish (uniform (0.0f));
    constexpr int publications = 200000;
    std::atomic<bool> done { false };
    std::atomic<int> mixed { 0 }, backwards { 0 }, renewed { 0 };

    std::thread audio ([&]
    {
        SkyModRecord copy = uniform (0.0f);
        float last = 0.0f;
        while (! done.load())
        {
            const SkyModRecord before = copy;
            const bool fresh = exchange.readInto (copy);
            float k = 0.0f;
            if (! isUniform (copy, k))
                mixed.fetch_add (1);
            if (k < last)
                backwards.fetch_add (1);
            if (! fresh && std::memcmp (&before, &copy, sizeof (copy)) != 0)
                mixed.fetch_add (1);   // a refused copy must leave the last good one alone
            renewed.fetch_add (fresh ? 1 : 0);
            last = k;
        }
    });

    // Wait until the reader runs, so that publications and copies overlap.
    while (renewed.load() == 0)
        std::this_thread::yield();

    for (int i = 1; i <= publications; ++i)
        exchange.publish (uniform ((float) i));
    done.store (true);
    audio.join();

    EXPECT_EQ (mixed.load(), 0);
    EXPECT_EQ (backwards.load(), 0);

    SkyModRecord last;
    ASSERT_TRUE (exchange.readInto (last));
    float k = 0.0f;
    EXPECT_TRUE (isUniform (last, k));
    EXPECT_EQ (k, (float) publications);
}
