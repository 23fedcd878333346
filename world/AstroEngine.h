#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include "world/SkyFeatures.h"

#include <atomic>
#include <cstdint>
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

    // Published sky signals. Publishers (this thread, the message thread, a
    // host thread restoring state) serialise on publishLock; the audio thread
    // never takes it and reads through getFeatureVersion/readFeatures.
    std::atomic<float> skySignals[numSkySignals] {};
    std::atomic<int32_t> featureVersion { 0 };
    std::atomic<int32_t> glideMs { 50 };

    std::atomic<bool> sampleRequested { false };
    std::atomic<bool> liveMode { false };
    std::atomic<bool> followsNow { true };
    std::atomic<double> latitude { 51.4779 };
    std::atomic<double> longitude { 0.0 };

    // Computes the signals of a snapshot and publishes them with a glide time:
    // values, then glide, then the version (release). Any thread but audio.
    void publishFeatures (const AstroState& state, int glideTimeMs);

    // Audio thread, once per block: the version of the last complete
    // publication (acquire).
    int32_t getFeatureVersion() const noexcept { return featureVersion.load (std::memory_order_acquire); }

    // Audio thread, after the version changed: copies the glide and the 22
    // values with the version they belong to. Returns false when a publication
    // was in progress meanwhile, so that the copy may mix two vectors; the
    // caller then keeps its last version and tries again next block.
    bool readFeatures (float (&values)[numSkySignals], int32_t& glide, int32_t& version) const noexcept;

    // Wakes the thread so that it looks at its request flags.
    void wake() { notify(); }

    // Stops the thread (waiting at most 4000 ms), drops the callbacks and
    // detaches the weak-reference master, so that nothing the engine posted
    // earlier reaches its owner afterwards. Safe to call more than once.
    void shutdown();

private:
    // Counts publications begun; equals featureVersion whenever none is under way.
    std::atomic<int32_t> publicationsBegun { 0 };
    juce::CriticalSection publishLock;

    JUCE_DECLARE_WEAK_REFERENCEABLE (AstroEngine)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AstroEngine)
};
