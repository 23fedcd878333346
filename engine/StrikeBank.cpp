/*
 * Queued strikes become playing voices here by passing pointers to four fixed voices between two
 * threads, without copying sound. startStrike queues a request, the worker's run loop renders it
 * into the spare through renderNextStrike, and takeFinishedStrike swaps the result into the
 * playing set that render mixes. With a single spare, one strike is in flight at a time, and the
 * next waits until the swap returns a voice.
 */
#include "engine/StrikeBank.h"

#include <cmath>

StrikeBank::StrikeBank() : juce::Thread ("Strike synthesis")
{
    for (int i = 0; i < numVoices; ++i)
        playing[(size_t) i] = &storage[(size_t) i];
    spare.store (&storage[numVoices]);
}

StrikeBank::~StrikeBank()
{
    stopWorker();
}

void StrikeBank::stopWorker()
{
    // The worker sleeps on the wake signal, not on the thread's own event.
    if (isThreadRunning())
    {
        // The exit flag goes up before the wake, so that the woken worker finds it set when run
        // tests its loop condition.
        signalThreadShouldExit();
        wake.signal();
    }

    stopThread (4000);
    wake.clear();
}

void StrikeBank::prepare (double fs)
{
    // The worker must be stopped first: the buffers, voice pointers and counters below are reset
    // without any hand-over.
    stopWorker();

    sampleRate = fs;
    bufferLength = (int32_t) (12.0 * fs);
    for (auto& v : storage)
        v.resize (bufferLength);
    for (int i = 0; i < numVoices; ++i)
        playing[(size_t) i] = &storage[(size_t) i];
    spare.store (&storage[numVoices]);
    finished.store (nullptr);
    requestsWritten.store (0);
    requestsRead.store (0);

    startThread();
}

bool StrikeBank::startStrike (float distanceKm, float strength, float bearingDegrees, float level) noexcept
{
    if (! std::isfinite (distanceKm) || ! std::isfinite (strength) || ! std::isfinite (bearingDegrees) || ! std::isfinite (level))
        return true;

    const uint32_t written = requestsWritten.load (std::memory_order_relaxed);
    // The counts run freely and their unsigned difference survives wrap-around: written 2 and read
    // 4294967290 give 8, a full ring.
    if (written - requestsRead.load (std::memory_order_acquire) >= (uint32_t) queueLength)
        return false;

    requests[written % queueLength] = { juce::jlimit (0.2f, 40.0f, distanceKm), juce::jlimit (0.0f, 1.0f, strength),
                                        bearingDegrees, juce::jlimit (0.0f, 2.0f, level) };
    requestsWritten.store (written + 1, std::memory_order_release);
    wake.signal();
    return true;
}

bool StrikeBank::hasPendingStrikes() const noexcept
{
    // A null spare covers the time from the start of rendering until takeFinishedStrike installs
    // the voice, when the counts may already be equal.
    return requestsWritten.load() != requestsRead.load() || spare.load() == nullptr;
}

void StrikeBank::takeFinishedStrike() noexcept
{
    auto* strike = finished.load (std::memory_order_acquire);
    if (strike == nullptr)
        return;

    size_t place = 0;
    bool found = false;
    for (size_t i = 0; i < playing.size() && ! found; ++i)
        if (! playing[i]->active)
        {
            place = i;
            found = true;
        }
    // The strict comparison keeps the earliest of equals: positions 500, 900 and 900 choose place
    // 1.
    if (! found)
        for (size_t i = 1; i < playing.size(); ++i)
            if (playing[i]->position > playing[place]->position)
                place = i;

    auto* replaced = playing[place];
    replaced->active = false;
    playing[place] = strike;
    // This clear must precede the release of the spare; otherwise the worker could publish a new
    // strike that the clear then wipes out.
    finished.store (nullptr, std::memory_order_relaxed);
    spare.store (replaced, std::memory_order_release);

    // A strike that waited for a spare voice can be rendered now.
    if (requestsRead.load (std::memory_order_acquire) != requestsWritten.load (std::memory_order_relaxed))
        wake.signal();
}

void StrikeBank::render (juce::AudioBuffer<float>& buffer) noexcept
{
    for (auto* v : playing)
        v->play (buffer);
}

bool StrikeBank::renderNextStrike() noexcept
{
    auto* voice = spare.load (std::memory_order_acquire);
    if (voice == nullptr)
        return false;

    const uint32_t read = requestsRead.load (std::memory_order_relaxed);
    if (read == requestsWritten.load (std::memory_order_acquire))
        return false;

    // The spare is marked taken before the request leaves the ring, so that
    // a strike on its way is always seen as pending.
    const auto request = requests[read % queueLength];
    spare.store (nullptr, std::memory_order_relaxed);
    requestsRead.store (read + 1, std::memory_order_release);

    voice->synthesize (*this, request.distance, request.strength, request.bearing, request.level);
    finished.store (voice, std::memory_order_release);
    return true;
}

void StrikeBank::run()
{
    while (! threadShouldExit())
        if (! renderNextStrike())
            wake.wait();
}
