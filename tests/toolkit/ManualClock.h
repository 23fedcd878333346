#pragma once

#include "toolkit/ViewClock.h"

// A view clock that stands still until the test moves it on. One at a time;
// the real clock comes back when it goes.
class ManualClock
{
public:
    explicit ManualClock (double startMs = 1.0e6) : now (startMs)
    {
        ViewClock::setSource ([this] { return now; });
    }

    ~ManualClock() { ViewClock::setSource ({}); }

    ManualClock (const ManualClock&) = delete;
    ManualClock& operator= (const ManualClock&) = delete;

    void advance (double milliseconds) { now += milliseconds; }
    double nowMs() const { return now; }

private:
    double now;
};
