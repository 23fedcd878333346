#pragma once

#include "tests/support/LoopbackHttpServer.h"
#include "world/FeedTable.h"

#include <gtest/gtest.h>

// Leaves the process-wide network settings as the instrument starts with
// them: every feed allowed, the public services as endpoints.
class FeedSettingsGuard : public ::testing::Test
{
protected:
    void SetUp() override    { restore(); }
    void TearDown() override { restore(); }

    static void restore()
    {
        setFeedMask (255);
        FeedTable::resetEndpoints();
    }

    // Points a feed row at a local server.
    static void pointAt (int row, const LoopbackHttpServer& server)
    {
        ASSERT_TRUE (server.isRunning());
        FeedTable::setEndpoint (row, server.baseAddress());
    }
};

inline juce::String textOf (const juce::MemoryBlock& block)
{
    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()), (int) block.getSize());
}
