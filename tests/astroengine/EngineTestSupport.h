#pragma once

#include "tests/feeds/OfflineFeeds.h"
#include "world/AstroEngine.h"
#include "world/AstroState.h"
#include "world/SkyFeatures.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <utility>
#include <vector>

// The engine with the steps its own thread uses made reachable, so that a
// test can stand in for the thread at exactly the point it wants.
class EngineProbe : public AstroEngine
{
public:
    using AstroEngine::PresentSkyTicket;
    using AstroEngine::beginPresentSky;
    using AstroEngine::storePresentSky;
    using AstroEngine::storeAndNotify;
    using AstroEngine::postPlaceName;
    using AstroEngine::postQuakeEvents;
    using AstroEngine::fetchImagery;
    using AstroEngine::engineLock;
    using AstroEngine::runPass;
    using AstroEngine::passWaitMs;
    using AstroEngine::wallClock;
    using AstroEngine::sampleRetryWaitMs;
};

// Runs the message loop (the test's own thread) until the condition holds or
// the time is up; returns the condition. The time is only how long a test
// waits before it gives up: a sanitized build on a busy machine loads the
// place atlas alone in about five seconds.
inline bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 30000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    return true;
}

// Delivers whatever has been posted so far.
inline void pumpPosted()
{
    bool done = false;
    juce::MessageManager::callAsync ([&done] { done = true; });
    pumpUntil ([&done] { return done; });
}

// Everything onState and onPlaceName received.
struct EngineLog
{
    std::vector<AstroState> states;
    std::vector<std::pair<bool, juce::String>> names;

    void attach (AstroEngine& engine)
    {
        engine.onState = [this] (const AstroState& s) { states.push_back (s); };
        engine.onPlaceName = [this] (bool found, const juce::String& name) { names.emplace_back (found, name); };
    }
};

using SignalVector = std::array<float, numSkySignals>;

inline SignalVector signalsOf (const AstroState& s)
{
    float out[numSkySignals];
    toFeatureVector (s, out);
    SignalVector v;
    std::copy (std::begin (out), std::end (out), v.begin());
    return v;
}

inline SignalVector publishedSignals (const AstroEngine& engine, int32_t& glide)
{
    float out[numSkySignals];
    int32_t version = 0;
    EXPECT_TRUE (engine.readFeatures (out, glide, version));
    SignalVector v;
    std::copy (std::begin (out), std::end (out), v.begin());
    return v;
}
