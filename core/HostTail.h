#pragma once

#include "engine/FxSettings.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

// The tail the host is told to keep after the last note, and the notice it
// gets when that changes. Both the parameters as they stand (with the sky
// as it is published) and the settings the blocks played are turned into a
// tail by one estimate (TailEstimate). The audio thread only notes what its
// blocks played; on the message thread, four times a second, the tail of the
// parameters and of the blocks played since the last look is compared with
// what the host was told. A longer tail is told at once; a shorter one only
// when it is shorter by more than a fifth and has stayed so for two
// seconds, so that modulated settings do not tell the host again and again.
// A new sound as a whole (a restored state, a factory preset, a preparation)
// is told at once, longer or shorter. The host is never told less than 4 s.
class HostTail : private juce::Timer
{
public:
    static constexpr double shortestSeconds = 4.0;
    static constexpr int lookIntervalMs = 250;
    static constexpr double shorterHoldMs = 2000.0;

    // What rings after the last note: the effect chain's settings, the
    // seconds the notes themselves take to fall 60 dB, and the rate.
    struct Ringing
    {
        FxSettings fx;
        double notesSeconds = 0.0;
        double sampleRate = 44100.0;
    };

    // The tail of what rings (TailEstimate), at least shortestSeconds.
    static double secondsOf (const Ringing& ringing) noexcept;

    // parametersRinging: what the parameters ring with, the sky's share
    // included (any thread but audio).
    // tellHost: sends the host the change notice (message thread).
    HostTail (std::function<Ringing()> parametersRinging, std::function<void()> tellHost);
    ~HostTail() override;

    // Takes the parameters' tail as the first, without a notice, and starts
    // looking.
    void start();

    // The tail the host was last told, in seconds; any thread.
    double seconds() const noexcept { return told.load (std::memory_order_relaxed); }

    // Audio thread: what this block played, with the seconds its notes take
    // to fall. Lock-free and allocation-free: each setting is kept at the
    // value that rings longest since the last look (which takes them), so
    // that no block between two looks rings longer than the tail they give.
    void offer (const FxSettings& fx, double notesSeconds) noexcept;

    // Any thread but audio, when the sound is new as a whole: the tail is the
    // parameters' at once, longer or shorter, what blocks played before no
    // longer counts, and the host hears of it at the next look.
    void restart();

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

    // The blocks' settings since the last look, each at its longest-ringing
    // value: the largest time, feedback, mix, size, predelay, tone and
    // notes' fall, the smallest sky shaping of the cavity (which shortens
    // it), every section and reverb that played.
    struct Heard
    {
        static constexpr int delayOn = 1, reverbOn = 2, plate = 4, cavity = 8;

        std::atomic<int> sections { 0 };
        std::atomic<float> delayTime { 0.0f }, delayFeedback { 0.0f }, delayMix { 0.0f }, delayTone { 0.0f }, delayWow { 0.0f };
        std::atomic<float> reverbSize { 0.0f }, reverbMix { 0.0f }, reverbPredelay { 0.0f }, reverbTone { 0.0f };
        std::atomic<float> sunHeight { 1.0f }, activity { 1.0f }, twilight { 0.0f };
        std::atomic<float> notesSeconds { 0.0f };
    };

    // Takes what the blocks played since the last look; false when no block
    // came.
    bool takeHeard (Ringing& into) noexcept;
    void forgetHeard() noexcept;

    std::function<Ringing()> parametersRinging;
    std::function<void()> tellHost;
    std::atomic<double> told { shortestSeconds };
    std::atomic<bool> telling { true };
    std::atomic<bool> untold { false };     // a change the host has not been told of
    std::atomic<bool> restarted { false };  // a new sound since the last look
    Heard heard;
    double heardSeconds = 0.0;      // the tail of what the blocks played lately
    double shorterSinceMs = -1.0;   // since when a shorter tail has been wanted
};
