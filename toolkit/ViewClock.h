#pragma once

#include <functional>

// The time the views read for their time-outs, holds and animations, in
// milliseconds of the high-resolution counter. Tests put a clock of their own
// in its place and move it on by hand, so that a 1.5 s hold or a 5 s rate
// limit is checked without waiting for it. Message thread only.
class ViewClock
{
public:
    static double nowMs();

    // Replaces the clock; an empty function brings the real one back.
    static void setSource (std::function<double()> source);
};
