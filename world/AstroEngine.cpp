#include "world/AstroEngine.h"

#include "world/AstroState.h"
#include "world/SkyDerivations.h"

AstroEngine::AstroEngine()
    : juce::Thread ("AstroFetch")
{
    // The first sky: the present moment at Greenwich with modeled weather.
    AstroState first;
    first.skyTimeUtcMs = first.fetchTimeUtcMs = juce::Time::currentTimeMillis();
    first.latitude = latitude.load();
    first.longitude = longitude.load();
    computeSky (first);
    applyModeledWeather (first);
    publishFeatures (first, 50);

    startThread();
}

AstroEngine::~AstroEngine()
{
    shutdown();
}

void AstroEngine::shutdown()
{
    // The thread goes first; afterwards the weak-reference master is cleared
    // so that results posted earlier and delivered later find nothing.
    signalThreadShouldExit();
    notify();
    stopThread (4000);
    onState = nullptr;
    onPlaceName = nullptr;
    onQuakeEvents = nullptr;
    masterReference.clear();
}

void AstroEngine::run()
{
    while (! threadShouldExit())
        wait (1000);
}

void AstroEngine::publishFeatures (const AstroState& state, int glideTimeMs)
{
    float values[numSkySignals];
    toFeatureVector (state, values);

    const juce::ScopedLock sl (publishLock);

    // Announce the publication before touching the values, so that a reader
    // which meets it half way can tell.
    publicationsBegun.fetch_add (1, std::memory_order_relaxed);
    std::atomic_thread_fence (std::memory_order_release);

    for (int i = 0; i < numSkySignals; ++i)
        skySignals[i].store (values[i], std::memory_order_relaxed);

    glideMs.store ((int32_t) glideTimeMs, std::memory_order_relaxed);
    featureVersion.fetch_add (1, std::memory_order_release);
}

bool AstroEngine::readFeatures (float (&values)[numSkySignals], int32_t& glide, int32_t& version) const noexcept
{
    version = featureVersion.load (std::memory_order_acquire);
    glide = glideMs.load (std::memory_order_relaxed);

    for (int i = 0; i < numSkySignals; ++i)
        values[i] = skySignals[i].load (std::memory_order_relaxed);

    std::atomic_thread_fence (std::memory_order_acquire);
    return publicationsBegun.load (std::memory_order_relaxed) == version;
}
