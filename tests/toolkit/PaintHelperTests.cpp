#include <gtest/gtest.h>

#include "toolkit/PaintHelper.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{
TEST (PaintHelper, RunsTheJobBesideTheCallerAndFinishWaitsForIt)
{
    auto* helper = PaintHelper::getInstance();
    const auto caller = std::this_thread::get_id();
    std::thread::id ranOn;
    std::atomic<bool> began { false };
    bool done = false;

    helper->start ([&]
    {
        ranOn = std::this_thread::get_id();
        began = true;
        std::this_thread::sleep_for (std::chrono::milliseconds (30));
        done = true;
    });

    // (A finish before the thread woke to the job would do it here.)
    for (int i = 0; i < 5000 && ! began; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    ASSERT_TRUE (began.load());
    helper->finish();

    EXPECT_TRUE (done);
    EXPECT_NE (ranOn, caller);
}

TEST (PaintHelper, JobsRunOneAfterTheOtherInTheOrderHandedIn)
{
    auto* helper = PaintHelper::getInstance();
    std::vector<int> order;

    // A second job waits for the first: it never runs beside it.
    for (int i = 0; i < 20; ++i)
        helper->start ([&order, i]
        {
            if (i % 5 == 0)
                std::this_thread::sleep_for (std::chrono::milliseconds (2));

            order.push_back (i);
        });

    helper->finish();

    ASSERT_EQ (order.size(), 20u);

    for (int i = 0; i < 20; ++i)
        EXPECT_EQ (order[(size_t) i], i);
}

TEST (PaintHelper, FinishWithNothingHandedInReturnsAtOnce)
{
    auto* helper = PaintHelper::getInstance();
    helper->finish();
    helper->finish();

    std::atomic<int> runs { 0 };
    helper->start ([&] { ++runs; });
    helper->finish();
    helper->finish();
    EXPECT_EQ (runs.load(), 1);
}
}

namespace
{
// Jobs handed in and finished at once, over and over: each runs exactly once,
// on whichever side takes it first, and finish returns only once it has run.
TEST (PaintHelper, EveryJobRunsOnceWhoeverTakesIt)
{
    auto* helper = PaintHelper::getInstance();
    std::vector<int> runs (2000, 0);

    for (size_t i = 0; i < runs.size(); ++i)
    {
        helper->start ([&runs, i] { ++runs[i]; });

        if (i % 3 != 0)
            helper->finish();

        if (i > 0)
        {
            EXPECT_EQ (runs[i - 1], 1) << i;
        }
    }

    helper->finish();

    for (size_t i = 0; i < runs.size(); ++i)
        ASSERT_EQ (runs[i], 1) << i;
}
}
