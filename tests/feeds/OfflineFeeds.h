#pragma once

#include "world/FeedTable.h"

#include <gtest/gtest.h>

// Programs whose tests start the world-data engine (directly or through the
// processor) include this: before the first test every requesting feed row
// points at a loopback port where nothing listens, so that a thread started
// in a test never reaches a public service. A test that serves fixtures
// points a row at its own server and calls pointFeedsNowhere() afterwards.
inline void pointFeedsNowhere()
{
    for (int row : { FeedTable::spaceWeather, FeedTable::weather, FeedTable::earthquakes,
                     FeedTable::sunPhoto, FeedTable::globalRain, FeedTable::updates })
        FeedTable::setEndpoint (row, "http://127.0.0.1:9");
}

class OfflineFeeds : public ::testing::Environment
{
public:
    void SetUp() override { pointFeedsNowhere(); }
};

// Registered once per program however many files include this.
inline ::testing::Environment* const offlineFeedsEnvironment = ::testing::AddGlobalTestEnvironment (new OfflineFeeds);
