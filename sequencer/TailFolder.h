#pragma once

#include "sequencer/TailFoldState.h"

#include <cstdint>

// Folds captured tails into the starts of their loops, a bounded number of
// samples a block, and tells playback what a sample of a fold still in
// progress holds once the fold is in, so that a loop sounds whole from the
// moment its fold begins however long the fold takes.
//
// Besides the recorder's current tail (its own TailFoldState), folds wait
// here that had to give way to a newer tail: a loop that completes while an
// earlier one's tail is still being captured or folded. Each waiting layer
// sits in a slot (as current or undo), so at most eight wait.
class TailFolder
{
public:
    static constexpr int maxWaiting = 8;

    // What a block folds, of all folds together: eight samples for every one
    // it plays (an 8 s tail takes about a second), at least 256 and at most
    // 16384.
    static int samplesPerBlock (int numSamples) noexcept;

    // Folds up to maxSamples more of the fold: the tail as it is up to the
    // fade, then fading out with a raised cosine. True when all of it is in.
    static bool fold (TailFoldState& fold, int64_t maxSamples) noexcept;

    // Channel ch of sample i of the fold's layer as it stands once the fold
    // is in (the audio as it is, where the fold has passed or never goes).
    static float foldedSample (const TailFoldState& fold, const float* audio, int channel, int64_t i) noexcept;

    // A fold that gives way to a newer tail goes on here (a tail still being
    // captured must have begun its fold). With eight already waiting the
    // oldest is folded whole first.
    void keepFolding (const TailFoldState& fold) noexcept;

    // Folds the waiting folds, oldest first, up to maxSamples in all; each
    // that ends marks its layer's peaks stale. Returns what is left of
    // maxSamples.
    int64_t foldWaiting (int64_t maxSamples) noexcept;

    // The block's share of folding (samplesPerBlock of it): the waiting
    // folds first, oldest first, then the current one. True when the
    // current fold is all in (its tail is then done with).
    bool foldBlock (TailFoldState& current, int numSamples) noexcept;

    // The fold in progress of the layer, the current one's or a waiting
    // one's, or null: what playback of the layer must add.
    const TailFoldState* inProgressOf (const TailFoldState& current, const LoopLayer* layer) const noexcept;

    // The layer goes back to be freed: its waiting fold is dropped.
    void drop (const LoopLayer* layer) noexcept;

    // Every waiting fold folded whole (a prepare step, outside the audio's
    // time).
    void finishAll() noexcept;

    // The waiting fold of the layer, or null.
    const TailFoldState* waitingFoldOf (const LoopLayer* layer) const noexcept;
    bool empty() const noexcept { return numWaiting == 0; }
    int size() const noexcept { return numWaiting; }

private:
    void remove (int i) noexcept;

    TailFoldState waiting[maxWaiting];
    int numWaiting = 0;
};
