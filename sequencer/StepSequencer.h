#pragma once

#include "engine/DrumHit.h"
#include "sequencer/LoopRecorder.h"
#include "sequencer/PendingRatchet.h"
#include "sequencer/SequencerPattern.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>

// The step sequencer: the pattern, the edits the panels make to it, and the
// scheduler that plays it once per audio block, firing drum hits into the
// main kit and SYNTH-lane notes into the synthesizer.
//
// The scheduler follows the loop transport while a loop session has a tempo,
// else the host transport, else its own clock while PLAY is on. It also
// plays a pattern render: one page exactly once from the capture layer's
// origin while the recorder captures it.
class StepSequencer
{
public:
    static constexpr int maxPendingRatchets = 24;
    static constexpr int maxBlockHits = 32;

    StepSequencer();

    //==========================================================================
    // Message thread. Each edit stores its cells whole and then calls
    // patternChanged; edits with an argument out of range do nothing (or
    // clamp, as noted).

    // Every page reset, chain off, no mute or solo, page 0. No patternChanged.
    void resetPattern();
    // The current page's cells reset; length, chain and masks stay.
    void clearPatternPage();
    void selectPage (int page);                                 // clamped to 0..3
    void setPageLength (int length);                            // clamped to 1..32
    void setChainEnabled (bool enabled);
    void appendChainPage (int page);                            // up to 8 entries of pages 0..3
    void clearChain();
    void toggleRowMute (int row);
    void toggleRowSolo (int row);
    void setStepLevel (int row, int step, float level);         // clamped to 0..1
    void setStepNote (int step, float note);                    // clamped to 0..24
    void setStepRatchet (int row, int step, int ratchet);       // clamped to 1..4
    void setStepProbability (int row, int step, int percent);   // clamped to 0..100
    void setStepTie (int step, bool tied);

    // Several levels and notes of the current page as one edit: each stored
    // as setStepLevel or setStepNote would, then one patternChanged (none
    // when nothing was written). A cell of row numRows is the step's note.
    struct StepCell
    {
        int row = 0;
        int step = 0;
        float value = 0.0f;
    };
    void setStepCells (const StepCell* cells, int numCells);

    // Stores the pattern as text (the owner writes the "seqPattern" property
    // through its undo manager), which comes back through loadPatternText.
    void patternChanged();
    std::function<void()> onPatternChanged;

    // Message thread, or the thread restoring state: replaces the pattern
    // with the text's. The text is read into a pattern of its own first and
    // then copied in, so the audio thread never meets a half-read page.
    void loadPatternText (const juce::String& text);

    //==========================================================================
    // Audio thread.

    // What one block of the scheduler reads besides the pattern.
    struct Block
    {
        int numSamples = 0;
        double sampleRate = 48000.0;    // the processor's rate
        bool on = false;                // "seq_on"
        double bpm = 96.0;              // "seq_bpm"
        double swing = 0.0;             // "seq_swing", 0..0.5 of a step
        double root = 36.0;             // "seq_root"
        bool hostHasTempo = false;      // the host reports a tempo ...
        double hostBpm = 120.0;         // ... of this many beats per minute
        double hostBeat = -1.0;         // the host's quarter notes while it plays; -1 when not

        // Takes the tempo, playing flag and position from the host, each
        // only when reported (and finite).
        void readPlayHead (juce::AudioPlayHead* playHead);
    };

    // Plays one block: adds the due drum hits to hits (at most 32 in all,
    // hitCount in and out) and the SYNTH lane's notes to midiOut. No lock, no
    // allocation (midiOut must have room for a few events).
    void runSequencer (const Block& block, const LoopRecorder& recorder, juce::MidiBuffer& midiOut, DrumHit* hits, int& hitCount) noexcept;

    // The page and step an absolute step number plays: during a pattern
    // render the rendered page, else the chain or the current page.
    struct StepPosition
    {
        int page = 0;
        int step = 0;
    };
    StepPosition resolveStep (int64_t k, const LoopLayer* render) const noexcept;

    // The loop transport was moved: the steps start afresh and the held
    // SYNTH note is released at the start of the next block.
    void restartSteps() noexcept;

    //==========================================================================
    SequencerPattern pattern;

    // The PLAY flag: the internal clock runs (message thread writes).
    std::atomic<bool> playing { false };

    // Step (within its page) and page fired last; -1 while idle (the panel
    // reads them).
    std::atomic<int32_t> playingStep { -1 };
    std::atomic<int32_t> playingPage { 0 };

    // Counts the patterns read in whole (an edit's text read back, an undo
    // or redo, a pattern file, a state restore), so that a view of the
    // pattern knows to draw it again.
    std::atomic<uint32_t> patternsRead { 0 };

    // The scheduler's state: the audio thread's alone.
    PendingRatchet pendingRatchets[maxPendingRatchets];
    int pendingRatchetCount = 0;
    double beatPosition = 0.0;                                  // quarter notes at the end of the last block
    int64_t lastStep = std::numeric_limits<int64_t>::min();     // absolute step fired last
    int64_t tieUntil = std::numeric_limits<int64_t>::min();     // no new SYNTH note before this step
    int heldNote = -1;                                          // the sounding SYNTH note
    int heldNoteCountdown = 0;                                  // samples from the block start to its note-off
    int lastArmCount = -1;                                      // the recorder's arm count seen last
    juce::Random random;                                        // draws the probabilities

private:
    // The current page, within 0..3: where edits land and what plays
    // without a chain.
    int currentPageIndex() const noexcept;

    // Stores one cell whole, then patternChanged.
    template <typename T, typename V>
    void editCell (std::atomic<T>& cell, V value)
    {
        setCell (cell, value);
        patternChanged();
    }

    void releaseHeldNote (juce::MidiBuffer& midiOut, int offset) noexcept;
    void goIdle (juce::MidiBuffer& midiOut) noexcept;
    void fireDueRatchets (int numSamples, DrumHit* hits, int& hitCount) noexcept;

    bool releaseRequested = false;
    bool clockKnown = false;                // expectedStepPosition holds the last block's end
    double expectedStepPosition = 0.0;

    JUCE_DECLARE_NON_COPYABLE (StepSequencer)
};
