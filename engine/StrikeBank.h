#pragma once

#include "engine/StrikeVoice.h"
#include "engine/WakeSignal.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>

// The three lightning-strike voices and the worker thread that renders their
// strikes.
//
// A strike takes several milliseconds to render (up to 12 s of audio), far
// too long for one audio block, so the audio thread only asks for it: it
// queues the strike's values and goes on. The worker renders the strike into
// a fourth, spare voice and hands it back; at the start of a later block
// (about one block after the request) the audio thread puts the finished
// voice in the place of the first inactive voice, or of the one that has
// played longest, and hands that one back as the next spare.
//
// Hand-over, all lock-free and without waiting on either side:
//  - strikes asked for: a ring of eight, written by the audio thread, read
//    by the worker (release on the write count, acquire on the read count);
//  - the spare voice: owned by the worker while `spare` points at it; the
//    worker clears `spare` before it renders;
//  - the finished voice: published through `finished` (release), taken by
//    the audio thread (acquire), which clears it and then hands the replaced
//    voice back through `spare` (release).
// So every voice has exactly one owner at a time, and a voice's buffer is
// only written by the worker while the audio thread cannot see it.
//
// The worker sleeps until there is work: the audio thread wakes it when it
// asks for a strike, and when it hands a voice back while strikes still wait
// for one; stopping wakes it too. The wake takes no lock and never waits
// (WakeSignal), so with no strike asked for the worker does not run at all.
class StrikeBank : private juce::Thread
{
public:
    static constexpr int numVoices = 3;
    static constexpr int maxPoints = 3200;
    static constexpr int queueLength = 8;

    struct Point
    {
        float x, y, z, weight;
    };

    StrikeBank();
    ~StrikeBank() override;

    // Never while a block renders (the audio thread's prepare): stops the
    // worker, sizes every voice buffer to two channels of (int) (12 x rate)
    // frames, clears them, makes every voice inactive, forgets strikes not yet
    // played and starts the worker again.
    void prepare (double sampleRate);

    // Stops the worker; the voices keep their buffers.
    void stopWorker();

    // Audio thread: asks for a strike, distance clamped to 0.2..40 km,
    // strength to 0..1, level to 0..2. Never waits. Returns false when eight
    // strikes are already waiting; a strike with a value that is not a number
    // is dropped (and counts as taken).
    bool startStrike (float distanceKm, float strength, float bearingDegrees, float level) noexcept;

    // Audio thread, once per block: a strike the worker has finished takes
    // the place of the first inactive voice, or else of the one with the
    // largest position (the first of equals), cutting its sound.
    void takeFinishedStrike() noexcept;

    // Audio thread: adds every active voice into the buffer.
    void render (juce::AudioBuffer<float>& buffer) noexcept;

    // The voice in place i (0..2), for the audio thread and the tests.
    const StrikeVoice& voice (int i) const noexcept { return *playing[(size_t) i]; }

    // Any thread: strikes asked for and not yet taken by the audio thread.
    bool hasPendingStrikes() const noexcept;

    // How often the worker woke since the bank was made (for the tests).
    std::uint32_t getWorkerWakeCount() const noexcept { return wake.getWakeCount(); }

    // Worker thread: the generator and storage the synthesis uses; the rate
    // and length are set by prepare.
    juce::Random random;
    double sampleRate = 48000.0;
    int32_t bufferLength = 0;
    std::array<Point, maxPoints> points {};

private:
    void run() override;

    // Worker: renders the next strike asked for into the spare voice when the
    // worker holds it. False when there was nothing to do.
    bool renderNextStrike() noexcept;

    struct Request
    {
        float distance = 0.0f, strength = 0.0f, bearing = 0.0f, level = 0.0f;
    };

    std::array<Request, queueLength> requests {};
    std::atomic<uint32_t> requestsWritten { 0 }, requestsRead { 0 };

    std::array<StrikeVoice, numVoices + 1> storage;
    std::array<StrikeVoice*, numVoices> playing {};     // audio thread
    std::atomic<StrikeVoice*> spare { nullptr };
    std::atomic<StrikeVoice*> finished { nullptr };

    WakeSignal wake;

    JUCE_DECLARE_NON_COPYABLE (StrikeBank)
};
