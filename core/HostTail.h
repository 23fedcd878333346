#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

// The tail the host is told to keep after the last note, and the notice it
// gets when that changes. The audio thread offers what each block's settings
// ring for; on the message thread, four times a second, the longest ring
// offered since the last look and the parameters' own ring are compared
// with what the host was told. A longer tail is told at once; a shorter one
// only when it is shorter by more than a fifth and has stayed so for two
// seconds, so that modulated settings do not tell the host again and again.
// The host is never told less than 4 s.
class HostTail : private juce::Timer
{
public:
    static constexpr double shortestSeconds = 4.0;
    static constexpr int lookIntervalMs = 250;
    static constexpr double shorterHoldMs = 2000.0;

    // parametersRing: what the parameters alone ring for (message thread).
    // tellHost: sends the host the change notice (message thread).
    HostTail (std::function<double()> parametersRing, std::function<void()> tellHost);
    ~HostTail() override;

    // Takes the parameters' ring as the first tail, without a notice, and
    // starts looking.
    void start();

    // The tail the host was last told, in seconds; any thread.
    double seconds() const noexcept { return told.load (std::memory_order_relaxed); }

    // Audio thread: what this block's settings ring for. Lock-free.
    void offer (double ringSeconds) noexcept;

    // Message thread: one look, at a time in milliseconds (the timer's is the
    // high-resolution millisecond counter).
    void look (double nowMs);

    // Whether the host is sent notices: not from the processor's release to
    // its next prepare (any thread). A host may take the plug-in apart right
    // after releasing it, from another thread than the one that looks, and
    // its list of listeners is not for two threads at once. The tail itself
    // still follows the settings meanwhile; a change in it is told at the
    // first look once notices go out again.
    void setTelling (bool shouldTell) noexcept { telling.store (shouldTell, std::memory_order_release); }

private:
    void timerCallback() override;

    std::function<double()> parametersRing;
    std::function<void()> tellHost;
    std::atomic<double> told { shortestSeconds };
    std::atomic<float> offeredPeak { 0.0f };
    std::atomic<bool> telling { true };
    bool untold = false;            // a change the host has not been told of
    double heard = 0.0;             // the longest ring the audio thread offered lately
    double shorterSinceMs = -1.0;   // since when a shorter tail has been wanted
};
