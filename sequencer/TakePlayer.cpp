/*
 * Streams a sound file to the audio callback through a ring of frames that a time-slice thread
 * fills. A move stores a new generation and its source position in one atomic word; produce takes
 * it up on the filling thread and getNextAudioBlock on the audio thread, each in its own time, and
 * readInto copies frames only while both stand at the same generation. Frames are numbered by a
 * count that runs on across moves, and that count modulo the ring's length gives their place. A
 * change of source or rate detaches the thread first, then posts a request and attaches it again.
 */
#include "sequencer/TakePlayer.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int64_t positionBits = 48;
constexpr int64_t positionMask = ((int64_t) 1 << positionBits) - 1;

// How long the player waits before it is done setting up: the framework's
// buffering source waits for a quarter second of read-ahead; a source that
// cannot give that does not keep the message thread for more than a second.
constexpr int readAheadWaitMs = 1000;
} // namespace

int64_t TakePlayer::pack (int generation, int64_t position) noexcept
{
    // A position below zero becomes 0, so it cannot spill into the generation bits. Generations
    // wrap after 65535, which is enough because they are compared only for equality.
    return ((int64_t) (generation & 0xFFFF) << positionBits) | (std::max<int64_t> (position, 0) & positionMask);
}

// The mask undoes the sign extension of the shift: generation 65535 makes the word negative and
// shifts down to -1, which masks back to 65535. The result is never negative, so -1 can stand for
// no generation.
int TakePlayer::generationOf (int64_t packed) noexcept { return (int) ((packed >> positionBits) & 0xFFFF); }
int64_t TakePlayer::positionOf (int64_t packed) noexcept { return packed & positionMask; }

TakePlayer::TakePlayer()
{
    resizeRing (defaultReadAheadFrames);
    chunk.setSize (numChannels, chunkFrames);
}

TakePlayer::~TakePlayer()
{
    detach();
}

//==============================================================================
void TakePlayer::resizeRing (int frames)
{
    if (ring.getNumSamples() != frames)
        ring.setSize (numChannels, frames);
    for (int ch = 0; ch < numChannels; ++ch)
    {
        // The pointers are fetched again each time, since setSize may have moved the samples.
        ringData[ch] = ring.getWritePointer (ch);
        juce::FloatVectorOperations::clear (ringData[ch], frames);
    }
}

void TakePlayer::detach()
{
    // Removal waits for a slice in progress, so after this the producer's fields, the source and
    // the ring's size can be changed without a lock.
    if (thread != nullptr)
        thread->removeTimeSliceClient (this);
}

void TakePlayer::attach()
{
    if (thread != nullptr && source != nullptr)
        thread->addTimeSliceClient (this);
}

double TakePlayer::deviceToSource() const noexcept
{
    // Source frames for each device frame: a 44100 Hz file on a 48000 Hz device gives 0.91875. It
    // is 1 while either rate is unknown, so callers can divide by it.
    const double device = deviceRate.load(), rate = sourceRate.load();
    return device > 0.0 && rate > 0.0 ? rate / device : 1.0;
}

void TakePlayer::requestPosition (int64_t sourcePosition) noexcept
{
    // Even a move to the same position counts as a new generation, so both threads start afresh
    // from it.
    request.store (pack (++requestCount, sourcePosition));
    if (thread != nullptr)
        thread->moveToFrontOfQueue (this);
}

void TakePlayer::waitForReadAhead()
{
    if (source == nullptr || thread == nullptr || ! (deviceRate.load() > 0.0))
        return;

    // At 48000 Hz this is 12000 frames. At 192000 Hz a quarter second would be 48000, more than a
    // ring of 32768 can hold, so half the ring, 16384, is enough.
    const int64_t enough = std::min<int64_t> ((int64_t) (deviceRate.load() / 4.0), ring.getNumSamples() / 2);
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) readAheadWaitMs;
    while (juce::Time::getMillisecondCounter() < deadline)
    {
        if (producedGeneration.load() == generationOf (request.load())
            && writeIndex.load() - generationStart.load() >= enough)
            return;
        thread->moveToFrontOfQueue (this);
        juce::Thread::sleep (2);
    }
}

void TakePlayer::setSource (juce::PositionableAudioSource* newSource, int readAheadFrames, juce::TimeSliceThread* newThread, double sourceSampleRate)
{
    juce::ignoreUnused (readAheadFrames);
    detach();

    state.store (idleState);
    hasSource.store (false);
    resampler.reset();
    source = newSource;
    thread = newThread;
    if (source == nullptr)
        return;

    sourceRate.store (sourceSampleRate > 0.0 ? sourceSampleRate : 0.0);
    totalLength.store (source->getTotalLength());
    resampler = std::make_unique<juce::ResamplingAudioSource> (source, false, numChannels);
    if (deviceRate.load() > 0.0)
    {
        // The ratio goes in before prepareToPlay, which uses it to work out the block size and
        // rate it passes on to the source.
        resampler->setResamplingRatio (deviceToSource());
        resampler->prepareToPlay (chunkFrames, deviceRate.load());
    }
    producerGeneration = -1;
    requestPosition (0);
    // Set only after the request, so that the audio thread cannot start the new source at the old
    // one's position.
    hasSource.store (true);
    attach();
    waitForReadAhead();
}

void TakePlayer::prepareToPlay (int blockSize, double deviceSampleRate)
{
    detach();

    // Read before the request below replaces it, and kept in source samples, so a changed device
    // rate does not move it.
    const int64_t standing = sourcePosition();
    deviceRate.store (deviceSampleRate > 0.0 ? deviceSampleRate : 0.0);

    const int frames = std::max (defaultReadAheadFrames, 2 * std::max (blockSize, 1));
    resizeRing (frames);
    // The counts may restart at 0 only because neither thread runs here. The words in wanted and
    // played stay as they are: the request below has a newer generation, so they no longer match
    // and are ignored.
    readIndex.store (0);
    writeIndex.store (0);
    generationStart.store (0);
    producedGeneration.store (-1);
    producerGeneration = consumerGeneration = -1;

    if (resampler != nullptr && deviceRate.load() > 0.0)
    {
        resampler->setResamplingRatio (deviceToSource());
        resampler->prepareToPlay (chunkFrames, deviceRate.load());
    }

    // It goes on where it stood in the source.
    requestPosition (standing);
    attach();
    waitForReadAhead();
}

//==============================================================================
void TakePlayer::start()
{
    if (hasSource.load())
        state.store (playingState);
}

void TakePlayer::stop()
{
    // Only a playing take can begin to fade; an idle one, or one already fading, returns without
    // waiting.
    int expected = playingState;
    if (! state.compare_exchange_strong (expected, fadingState))
        return;

    for (int n = 500; --n >= 0 && state.load() != idleState;)
        juce::Thread::sleep (2);
}

void TakePlayer::release() noexcept
{
    state.store (idleState);
}

bool TakePlayer::hasStreamFinished() const noexcept
{
    // A file of 1000 samples is finished from position 1002 on, not yet at 1001. getNextAudioBlock
    // stops by the same test, so the two must change together.
    return hasSource.load() && (double) sourcePosition() > (double) totalLength.load() + 1.0;
}

void TakePlayer::setPosition (double seconds)
{
    if (deviceRate.load() > 0.0)
        setNextReadPosition ((int64_t) (seconds * deviceRate.load()));
}

double TakePlayer::getCurrentPosition() const
{
    return deviceRate.load() > 0.0 ? (double) getNextReadPosition() / deviceRate.load() : 0.0;
}

double TakePlayer::getLengthInSeconds() const
{
    return deviceRate.load() > 0.0 ? (double) getTotalLength() / deviceRate.load() : 0.0;
}

void TakePlayer::setNextReadPosition (int64_t devicePosition)
{
    if (! hasSource.load())
        return;
    // For a 44100 Hz file on a 48000 Hz device, frame 96000 (2 s) becomes source sample 88200. A
    // target before the start ends up at 0 in pack.
    requestPosition ((int64_t) ((double) devicePosition * deviceToSource()));
}

int64_t TakePlayer::sourcePosition() const noexcept
{
    // A move not yet taken up by the audio thread stands where it was asked
    // for.
    const auto asked = request.load();
    const auto at = played.load();
    return generationOf (asked) == generationOf (at) ? positionOf (at) : positionOf (asked);
}

int64_t TakePlayer::getNextReadPosition() const
{
    return hasSource.load() ? (int64_t) ((double) sourcePosition() / deviceToSource()) : 0;
}

int64_t TakePlayer::getTotalLength() const
{
    return hasSource.load() ? (int64_t) ((double) totalLength.load() / deviceToSource()) : 0;
}

//==============================================================================
int TakePlayer::useTimeSlice()
{
    // One chunk a slice, then back after a millisecond, so that the thread's other clients get
    // their turn in between.
    if (produce())
        return 1;

    // Full (or nothing to play): back when a quarter of the ring is played.
    const double rate = deviceRate.load();
    // A ring of 32768 frames gives 170.7 ms at 48000 Hz, cut to 100 below, and 42.7 ms at 192000
    // Hz.
    const double quarterMs = rate > 0.0 ? 1000.0 * ring.getNumSamples() / 4.0 / rate : 100.0;
    return (int) std::clamp (quarterMs, 1.0, 100.0);
}

bool TakePlayer::produce() noexcept
{
    if (source == nullptr || resampler == nullptr || ! (deviceRate.load() > 0.0))
        return false;

    const double ratio = deviceToSource();
    const int capacity = ring.getNumSamples();

    // A new request: its frames start where the ring stands.
    const auto asked = request.load (std::memory_order_acquire);
    if (generationOf (asked) != producerGeneration)
    {
        producerGeneration = generationOf (asked);
        producerStartPosition = positionOf (asked);
        source->setNextReadPosition (producerStartPosition);
        // The resampler still holds samples from the old position, which would otherwise sound at
        // the start of the new one.
        resampler->flushBuffers();
        generationStart.store (writeIndex.load (std::memory_order_relaxed), std::memory_order_relaxed);
        // Stored last, with release: an audio thread that sees this generation also sees its
        // generationStart.
        producedGeneration.store (producerGeneration, std::memory_order_release);
    }

    auto w = writeIndex.load (std::memory_order_relaxed);
    const auto start = generationStart.load (std::memory_order_relaxed);

    // The audio thread played on past what was read (silence where the ring
    // was dry): the reading goes on from where it stands.
    if (const auto next = wanted.load (std::memory_order_acquire); generationOf (next) == producerGeneration && positionOf (next) > w)
    {
        w = positionOf (next);
        // Counted from the request's start, not from the last jump, so rounding does not add up.
        // With a ratio of 0.91875, 48000 frames after the start means 44100 source samples after
        // it. The frames jumped over keep stale samples, but the audio thread has already passed
        // them.
        source->setNextReadPosition (producerStartPosition + (int64_t) ((double) (w - start) * ratio));
        resampler->flushBuffers();
        writeIndex.store (w, std::memory_order_release);
    }

    const auto r = readIndex.load (std::memory_order_acquire);
    // Frames of an earlier request keep their room until readIndex has passed them, since the
    // audio thread may still be copying them.
    const auto room = r + capacity - w;
    if (room <= 0)
        return false;

    const int n = (int) std::min<int64_t> (room, chunkFrames);
    juce::AudioSourceChannelInfo info (&chunk, 0, n);
    resampler->getNextAudioBlock (info);

    const int at = (int) (w % capacity);
    // The chunk may cross the ring's end: with a capacity of 32768 and w at 32000, 2048 frames
    // split into 768 at the end and 1280 at the beginning.
    const int first = std::min (n, capacity - at);
    for (int ch = 0; ch < numChannels; ++ch)
    {
        const float* read = chunk.getReadPointer (ch);
        juce::FloatVectorOperations::copy (ringData[ch] + at, read, first);
        if (first < n)
            juce::FloatVectorOperations::copy (ringData[ch], read + first, n - first);
    }
    // Release after the copies, so the audio thread never counts a frame whose samples are not
    // there yet.
    writeIndex.store (w + n, std::memory_order_release);
    return true;
}

//==============================================================================
void TakePlayer::readInto (const juce::AudioSourceChannelInfo& info) noexcept
{
    auto& buffer = *info.buffer;
    const int n = info.numSamples;
    // Cleared first, so whatever the ring cannot supply stays silent, as do channels beyond the
    // second.
    info.clearActiveBufferRegion();

    if (producedGeneration.load (std::memory_order_acquire) == consumerGeneration)
    {
        const auto start = generationStart.load (std::memory_order_relaxed);
        const auto w = writeIndex.load (std::memory_order_acquire);
        const auto r = readIndex.load (std::memory_order_relaxed);
        // With start 10000, 4096 frames consumed and a block of 512, the block wants 14096 to
        // 14608. If w is 14300, 204 frames are copied and 308 stay silent; readIndex becomes 14300
        // and wanted 14608, where the reading goes on.
        const auto from = start + consumedFrames, to = from + n;
        const auto low = std::max (from, r), high = std::min (to, w);

        const int capacity = ring.getNumSamples();
        const int outChannels = std::min (buffer.getNumChannels(), numChannels);
        for (auto i = low; i < high;)
        {
            const int at = (int) (i % capacity);
            const int run = (int) std::min<int64_t> (high - i, capacity - at);
            for (int ch = 0; ch < outChannels; ++ch)
                juce::FloatVectorOperations::copy (buffer.getWritePointer (ch, info.startSample + (int) (i - from)), ringData[ch] + at, run);
            i += run;
        }

        // Kept from going back and from passing writeIndex; past it, produce would reckon more
        // room than the ring has.
        readIndex.store (std::clamp (to, r, std::max (r, w)), std::memory_order_release);
        wanted.store (pack (consumerGeneration, to), std::memory_order_release);
    }

    // Counted even when nothing was copied: the take's time runs on through silence, and frames
    // that arrive too late are skipped rather than played late.
    consumedFrames += n;
    played.store (pack (consumerGeneration, consumerStartPosition + (int64_t) ((double) consumedFrames * deviceToSource())));
}

void TakePlayer::getNextAudioBlock (const juce::AudioSourceChannelInfo& info) noexcept
{
    const int found = state.load();
    if (! hasSource.load() || found == idleState)
    {
        info.clearActiveBufferRegion();
        return;
    }

    // A move asked for is taken up at the block's start.
    const auto asked = request.load (std::memory_order_acquire);
    if (generationOf (asked) != consumerGeneration)
    {
        consumerGeneration = generationOf (asked);
        consumerStartPosition = positionOf (asked);
        consumedFrames = 0;
    }

    readInto (info);

    int expected = found;
    if (found == fadingState)
    {
        // Just stopped: the block fades out.
        const int fade = std::min (256, info.numSamples);
        // A block shorter than 256 frames fades over its whole length, so it still ends at zero.
        for (int ch = info.buffer->getNumChannels(); --ch >= 0;)
            info.buffer->applyGainRamp (ch, info.startSample, fade, 1.0f, 0.0f);
        if (info.numSamples > 256)
            info.buffer->clear (info.startSample + 256, info.numSamples - 256);
        // Fails when start was called during this block, and the take then plays on.
        state.compare_exchange_strong (expected, idleState);
    }
    else if ((double) positionOf (played.load()) > (double) totalLength.load() + 1.0)
    {
        // The position stays past the end, so a start without a move before it stops again after
        // one block.
        state.compare_exchange_strong (expected, idleState);     // played to its end
    }
}
