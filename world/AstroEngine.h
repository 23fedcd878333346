#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <utility>
#include <vector>

struct AstroState;

// The world-data engine: owns the observer's place and the current sky, runs
// the background thread "AstroFetch" and hands results to the message thread
// through its callbacks.
class AstroEngine : public juce::Thread
{
public:
    using QuakeEvents = std::vector<std::pair<float, float>>; // magnitude, delay in seconds

    AstroEngine();
    ~AstroEngine() override;

    void run() override;

    std::function<void (const AstroState&)> onState;
    std::function<void (bool found, const juce::String& name)> onPlaceName;
    std::function<void (const QuakeEvents&)> onQuakeEvents;

    std::atomic<bool> sampleRequested { false };
    std::atomic<bool> liveMode { false };
    std::atomic<bool> followsNow { true };
    std::atomic<double> latitude { 51.4779 };
    std::atomic<double> longitude { 0.0 };

    // Wakes the thread so that it looks at its request flags.
    void wake() { notify(); }

    // Stops the thread (waiting at most 4000 ms), drops the callbacks and
    // detaches the weak-reference master, so that nothing the engine posted
    // earlier reaches its owner afterwards. Safe to call more than once.
    void shutdown();

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (AstroEngine)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AstroEngine)
};
