#pragma once

#include "tests/support/ClosedLoopbackPort.h"
#include "world/FeedTable.h"

// Points every requesting feed row at a loopback port that refuses every
// connection, so that whatever a test starts never reaches a public service;
// requests fail at once. Rows a test serves itself are pointed at its server
// after.
inline void pointFeedsNowhere()
{
    for (int row : { FeedTable::spaceWeather, FeedTable::weather, FeedTable::earthquakes,
                     FeedTable::sunPhoto, FeedTable::globalRain, FeedTable::updates })
        FeedTable::setEndpoint (row, ClosedLoopbackPort::address());
}
