/*
 * Works out how long the sound rings on and tells the host when that length changes. The audio
 * thread merges each block's settings into atomics through offer; the timer's look takes them out,
 * sets them back to neutral values and weighs the result against what the parameters alone would
 * give. A longer tail is taken up at once, a shorter one after it has lasted a while.
 */
#include "core/HostTail.h"

#include "engine/TailEstimate.h"

#include <utility>

namespace
{
// Keeps the larger (or the smaller) of a kept value and a new one; only the
// audio thread writes them, the look only takes them.
void keepLarger (std::atomic<float>& kept, float value) noexcept
{
    if (value > kept.load (std::memory_order_relaxed))
        kept.store (value, std::memory_order_relaxed);
}

void keepSmaller (std::atomic<float>& kept, float value) noexcept
{
    if (value < kept.load (std::memory_order_relaxed))
        kept.store (value, std::memory_order_relaxed);
}
} // namespace

double HostTail::secondsOf (const Ringing& r) noexcept
{
    return juce::jmax (shortestSeconds, TailEstimate::seconds (r.notesSeconds, r.fx, r.sampleRate));
}

HostTail::HostTail (std::function<Ringing()> parametersRingingToUse, std::function<void()> tellHostToUse)
    : parametersRinging (std::move (parametersRingingToUse)), tellHost (std::move (tellHostToUse))
{
}

HostTail::~HostTail()
{
    // Stopped before the members go, since a callback would still use them.
    stopTimer();
}

void HostTail::start()
{
    // Set before the timer starts, so the first look compares with a real length; untold is not
    // raised here.
    told.store (secondsOf (parametersRinging()), std::memory_order_relaxed);
    startTimer (lookIntervalMs);
}

void HostTail::offer (const FxSettings& fx, double notesSeconds) noexcept
{
    // A look in between may take a value away; the next block offers again.
    int sections = 0;
    if (fx.delayOn)
        sections |= Heard::delayOn;
    // A mode number cannot be merged by taking the larger, so each mode has its own bit and both
    // may be set by the time of a look.
    if (fx.reverbOn)
        sections |= Heard::reverbOn | (fx.reverbMode == 1 ? Heard::cavity : Heard::plate);
    heard.sections.fetch_or (sections, std::memory_order_relaxed);

    // One time stands for both sides: 0.35 left and 0.5 right keep 0.5, which takeHeard gives to
    // both.
    keepLarger (heard.delayTime, juce::jmax (fx.delayTimeL, fx.delayTimeR));
    keepLarger (heard.delayFeedback, fx.delayFeedback);
    keepLarger (heard.delayMix, fx.delayMix);
    keepLarger (heard.delayTone, fx.delayTone);
    keepLarger (heard.delayWow, fx.delayWow);
    keepLarger (heard.reverbSize, fx.reverbSize);
    keepLarger (heard.reverbMix, fx.reverbMix);
    keepLarger (heard.reverbPredelay, fx.reverbPredelay);
    keepLarger (heard.reverbTone, fx.reverbTone);
    // These two merge downwards, so their neutral value is 1, which takeHeard puts back, where the
    // others go back to 0.
    keepSmaller (heard.sunHeight, fx.skySunHeight);
    keepSmaller (heard.activity, fx.skyActivity);
    // Not merged: the latest block's value stands, and takeHeard reads it without a reset.
    heard.twilight.store (fx.skyTwilight, std::memory_order_relaxed);
    keepLarger (heard.notesSeconds, (float) notesSeconds);
}

// Each exchange is atomic but the set is not, so a block offered meanwhile may be split between
// two looks. Fields not written here, such as the sample rate, keep what the caller put in.
bool HostTail::takeHeard (Ringing& into) noexcept
{
    const int sections = heard.sections.exchange (0, std::memory_order_relaxed);
    const float notes = heard.notesSeconds.exchange (0.0f, std::memory_order_relaxed);
    auto& fx = into.fx;
    fx.delayOn = (sections & Heard::delayOn) != 0;
    fx.delayTimeL = fx.delayTimeR = heard.delayTime.exchange (0.0f, std::memory_order_relaxed);
    fx.delayFeedback = heard.delayFeedback.exchange (0.0f, std::memory_order_relaxed);
    fx.delayMix = heard.delayMix.exchange (0.0f, std::memory_order_relaxed);
    fx.delayTone = heard.delayTone.exchange (0.0f, std::memory_order_relaxed);
    fx.delayWow = heard.delayWow.exchange (0.0f, std::memory_order_relaxed);
    fx.reverbOn = (sections & Heard::reverbOn) != 0;
    fx.reverbSize = heard.reverbSize.exchange (0.0f, std::memory_order_relaxed);
    fx.reverbMix = heard.reverbMix.exchange (0.0f, std::memory_order_relaxed);
    fx.reverbPredelay = heard.reverbPredelay.exchange (0.0f, std::memory_order_relaxed);
    fx.reverbTone = heard.reverbTone.exchange (0.0f, std::memory_order_relaxed);
    fx.skySunHeight = heard.sunHeight.exchange (1.0f, std::memory_order_relaxed);
    fx.skyActivity = heard.activity.exchange (1.0f, std::memory_order_relaxed);
    fx.skyTwilight = heard.twilight.load (std::memory_order_relaxed);
    into.notesSeconds = notes;

    // Where both reverbs played between two looks, the one that rings longer
    // counts.
    if (fx.reverbOn && (sections & Heard::cavity) != 0 && (sections & Heard::plate) != 0)
    {
        auto plate = into, cavity = into;
        plate.fx.reverbMode = 0;
        cavity.fx.reverbMode = 1;
        into.fx.reverbMode = secondsOf (cavity) > secondsOf (plate) ? 1 : 0;
    }
    else
    {
        fx.reverbMode = (sections & Heard::cavity) != 0 ? 1 : 0;
    }
    // A positive notes length is the sign that a block was offered since the last take.
    return notes > 0.0f;
}

void HostTail::forgetHeard() noexcept
{
    // Run for its resets alone; the values taken are thrown away.
    Ringing dropped;
    takeHeard (dropped);
}

void HostTail::restart()
{
    forgetHeard();
    told.store (secondsOf (parametersRinging()), std::memory_order_relaxed);
    // heardSeconds and shorterSinceMs are plain members that look works with, so a flag asks look
    // to clear them instead of writing them from here.
    restarted.store (true, std::memory_order_release);
    // Makes the next look that may tell the host do so, even if the length is the same as before.
    untold.store (true, std::memory_order_release);
}

void HostTail::look (double nowMs)
{
    const auto parameters = parametersRinging();

    if (restarted.exchange (false, std::memory_order_acq_rel))
    {
        heardSeconds = 0.0;
        shorterSinceMs = -1.0;
    }

    // While no block comes (the audio stopped), what was heard last stands.
    Ringing played = parameters;
    // When nothing was offered, heardSeconds keeps its last value and the overwritten copy is not
    // used.
    if (takeHeard (played))
        heardSeconds = secondsOf (played);

    // The longer of the two counts, so turning a parameter down does not cut the length while the
    // blocks heard still ring longer.
    const double wanted = juce::jmax (secondsOf (parameters), heardSeconds);
    const double current = told.load (std::memory_order_relaxed);

    bool change = false;
    if (wanted > current)
    {
        change = true;
    }
    else if (wanted < 0.8 * current)
    {
        // With 10 s told, 12 s is taken at once, 9 s changes nothing and ends a running wait, and
        // 7 s must stay below 8 s for shorterHoldMs. A negative value means no wait is running.
        if (shorterSinceMs < 0.0)
            shorterSinceMs = nowMs;
        change = nowMs - shorterSinceMs >= shorterHoldMs;
    }
    else
    {
        shorterSinceMs = -1.0;
    }

    if (change)
    {
        shorterSinceMs = -1.0;
        told.store (wanted, std::memory_order_relaxed);
        untold.store (true, std::memory_order_release);
    }

    // The order of the tests matters: while telling is off, untold is not cleared, so the change
    // waits for a later look, and several changes end in one call.
    if (telling.load (std::memory_order_acquire) && untold.exchange (false, std::memory_order_acq_rel))
        tellHost();
}

void HostTail::timerCallback()
{
    // A steady counter rather than the time of day, so setting the clock does not disturb the wait
    // for a shorter tail.
    look (juce::Time::getMillisecondCounterHiRes());
}
