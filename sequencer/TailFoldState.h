#pragma once

#include <cstdint>
#include <limits>

struct LoopLayer;

// The tail of a completed loop, captured past its end and then folded into
// its start (audio thread only).
struct TailFoldState
{
    LoopLayer* layer = nullptr;                                 // the layer whose tail this is
    int32_t count = 0;                                          // tail samples captured
    int32_t capacity = 0;                                       // tail samples wanted
    int32_t source = 0;                                         // the layer's source
    int64_t endPosition = std::numeric_limits<int64_t>::max();  // transport position that ends the window early
    int32_t fadeLength = 0;
    int32_t foldPosition = -1;                                  // -1 while capturing, else the next sample to fold

    // The tail a loop that just completed captures next: at most what its
    // tail buffer holds, 8 s, and half of what the loop captured.
    static TailFoldState after (LoopLayer& completed, int capturedCount, double sampleRate) noexcept;

    bool capturing() const noexcept { return layer != nullptr && foldPosition < 0; }
    bool folding() const noexcept { return layer != nullptr && foldPosition >= 0; }

    // Whether a note of the live part (synthFlag 1 for the synth, 0 for the
    // drums) is the next phrase that ends this tail's window.
    bool endsWith (int synthFlag) const noexcept { return capturing() && (source == synthFlag || source == 3); }

    // The window closes and folding starts. capped: the window was cut short
    // (a new phrase, a new capture), and the fade is at most 0.3 s.
    void beginFold (bool capped, double sampleRate) noexcept;

    // One sample of the window at that transport position: stored, or the
    // window closes where the next phrase ended it or when it is full.
    void capture (int64_t transportPosition, float left, float right, double sampleRate) noexcept;
};
