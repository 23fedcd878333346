#pragma once

#include <juce_core/juce_core.h>

#include <mutex>

// The point forecast's one process-wide cache, shared by every engine in the
// process (in the plug-in, by all instances in one host). It holds the answer
// for one request address: a good answer serves for 45 minutes, and after a
// failed request the same address is not tried again for 2 minutes. A failed
// request for another address empties it.
struct ForecastCache
{
    static constexpr juce::int64 keepMs = 2700000;       // 45 minutes
    static constexpr juce::int64 retryAfterMs = 120000;  // 2 minutes

    juce::String url;           // request address of the cached answer
    juce::var timeseries;       // the answer's "timeseries" array
    juce::int64 fetchTimeMs = 0;
    juce::int64 failTimeMs = 0; // 0 after a success
    std::mutex mutex;           // guards the four members above

    static ForecastCache& shared();

    // Back to the state at start; for tests, which share the process.
    void reset();
};

// The "timeseries" array for `url` at the moment nowMs (ms since 1970 UTC),
// from the shared cache or from one request (made with the cache unlocked),
// or void.
juce::var fetchForecastCached (const juce::String& url, juce::int64 nowMs);

// The reading step of a forecast answer given its text: the array at
// "properties" / "timeseries", or void when the text holds none.
juce::var readForecastTimeseries (const juce::String& text);
