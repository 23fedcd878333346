// A thread that builds the processor while the message thread runs beside it
// keeps the message thread waiting until it is done, and never waits for a
// message thread that does not come.
#include "core/MessageThreadHold.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace
{
// Runs the message loop until the flag is set or the seconds are up.
bool dispatchUntil (const std::atomic<bool>& flag, int seconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) seconds * 1000;
    while (! flag.load() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    return flag.load();
}
} // namespace

TEST (MessageThreadHold, OnTheMessageThreadItHoldsNothing)
{
    MessageThreadHold hold;
    EXPECT_FALSE (hold.isHolding());

    std::atomic<bool> ran { false };
    juce::MessageManager::callAsync ([&ran] { ran.store (true); });
    EXPECT_TRUE (dispatchUntil (ran, 60));
}

// What the message thread would do while the hold stands (a timer's tick, a
// post) waits until the builder releases it, and then runs.
TEST (MessageThreadHold, PostsWaitUntilTheBuilderReleasesTheHold)
{
    std::atomic<bool> held { false }, built { false }, postRan { false }, ranBeforeRelease { false };

    std::thread builder ([&]
    {
        // The message thread takes the hold within its half second once it
        // runs its loop, which a busy machine may start late: until then the
        // hold goes without, and the builder asks again.
        const auto giveUp = juce::Time::getMillisecondCounter() + 60000;
        auto hold = std::make_unique<MessageThreadHold>();
        while (! hold->isHolding() && juce::Time::getMillisecondCounter() < giveUp)
            hold = std::make_unique<MessageThreadHold>();
        held.store (hold->isHolding());

        juce::MessageManager::callAsync ([&] { postRan.store (true); });
        std::this_thread::sleep_for (std::chrono::milliseconds (200));
        ranBeforeRelease.store (postRan.load());

        built.store (true);
        hold->release();
    });

    EXPECT_TRUE (dispatchUntil (postRan, 120));
    builder.join();

    EXPECT_TRUE (held.load()) << "the message thread took the wait";
    EXPECT_TRUE (built.load());
    EXPECT_FALSE (ranBeforeRelease.load()) << "a post ran while the builder held the message thread";
}

// With no message loop running (the message thread waits for the builder
// itself), the builder goes on alone, and the wait it posted, when the loop
// comes to it, holds nothing.
TEST (MessageThreadHold, WithoutARunningMessageLoopTheBuilderGoesOnAlone)
{
    std::atomic<bool> held { true };

    std::thread builder ([&]
    {
        MessageThreadHold hold;
        held.store (hold.isHolding());
    });
    builder.join();

    EXPECT_FALSE (held.load());

    std::atomic<bool> later { false };
    juce::MessageManager::callAsync ([&later] { later.store (true); });
    EXPECT_TRUE (dispatchUntil (later, 5)) << "the abandoned wait held the message thread";
}
