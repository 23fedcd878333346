#pragma once

#include "tests/feeds/FeedsNowhere.h"

#include <gtest/gtest.h>

// Test programs whose tests start the world-data engine (directly or through
// the processor) include this: before the first test every requesting feed
// row points nowhere (see pointFeedsNowhere), so that a thread started in a
// test never reaches a public service. A test that serves fixtures points a
// row at its own server and calls pointFeedsNowhere() afterwards.
class OfflineFeeds : public ::testing::Environment
{
public:
    void SetUp() override { pointFeedsNowhere(); }
};

// Registered once per program however many files include this.
inline ::testing::Environment* const offlineFeedsEnvironment = ::testing::AddGlobalTestEnvironment (new OfflineFeeds);
