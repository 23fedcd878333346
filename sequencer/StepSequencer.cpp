/*
 * Stores edits into the cells of a shared pattern and plays that pattern block by block as drum
 * hits and MIDI notes. For each block, runSequencer chooses a clock, turns its beat into a
 * position counted in quarter-beat steps, and fires the steps whose time lies inside the block,
 * with resolveStep mapping each absolute step number to a page and step. Whatever outlasts a
 * block, such as later ratchets, the sounding note and its tie, waits in members for the next
 * call. Edits reach playback through the pattern's cells, while moves of the transport arrive
 * through restartSteps.
 */
#include "sequencer/StepSequencer.h"

#include "sequencer/LoopTempo.h"
#include "sequencer/PatternText.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{
using P = SequencerPattern;

// The lowest value works for both uses: no step the scheduler reaches equals it as lastStep, and
// none lies below it as tieUntil.
constexpr int64_t noStep = std::numeric_limits<int64_t>::min();
// Rounding can put a step that is due exactly on a block edge a hair to either side. Both ends of
// the window shift by this same amount, so the step falls into one block, not into both or
// neither.
constexpr double timingSlack = 0.000001;   // samples

// Infinity gives 0 rather than the upper limit, and NaN is caught here because std::clamp would
// pass it through.
float clampedLevel (float value, float high) noexcept
{
    return std::isfinite (value) ? std::clamp (value, 0.0f, high) : 0.0f;
}

// The non-negative remainder of k / m (m above 0).
int64_t wrap (int64_t k, int64_t m) noexcept
{
    // The % operator rounds toward zero, so -1 % 16 is -1, which becomes 15 here.
    const int64_t r = k % m;
    return r < 0 ? r + m : r;
}

bool inRange (int value, int size) noexcept { return value >= 0 && value < size; }
} // namespace

StepSequencer::StepSequencer() = default;

//==============================================================================
// Edits.

void StepSequencer::resetPattern()
{
    pattern.reset();
}

int StepSequencer::currentPageIndex() const noexcept
{
    // Clamped on reading as well as in selectPage, because the result indexes the page arrays
    // directly.
    return std::clamp ((int) cellOf (pattern.currentPage), 0, P::numPages - 1);
}

void StepSequencer::clearPatternPage()
{
    pattern.clearPage (currentPageIndex());
    patternChanged();
}

void StepSequencer::selectPage (int page)
{
    editCell (pattern.currentPage, std::clamp (page, 0, P::numPages - 1));
}

void StepSequencer::setPageLength (int length)
{
    editCell (pattern.pageLengths[currentPageIndex()], std::clamp (length, 1, P::numSteps));
}

void StepSequencer::setChainEnabled (bool enabled)
{
    editCell (pattern.chainOn, enabled ? 1 : 0);
}

void StepSequencer::appendChainPage (int page)
{
    const int count = cellOf (pattern.chainCount);
    if (count < 0 || count >= P::maxChain || ! inRange (page, P::numPages))
        return;

    // The entry before the count that makes it part of the chain.
    setCell (pattern.chain[count], page);
    // The release pairs with the acquire in resolveStep: a reader that sees the new count also
    // sees the entry stored before it.
    pattern.chainCount.store (count + 1, std::memory_order_release);
    patternChanged();
}

void StepSequencer::clearChain()
{
    // A plain setCell, so that the two changes raise one patternChanged, from the editCell below.
    // The entries themselves stay, but a count of 0 puts them out of use.
    setCell (pattern.chainOn, 0);
    editCell (pattern.chainCount, 0);
}

void StepSequencer::toggleRowMute (int row)
{
    // Flips one bit: row 2 turns a mask of 1 into 5, and a second call turns it back. The read and
    // the store are separate steps, so toggles must come from one thread.
    if (inRange (row, P::numRows))
        editCell (pattern.muteMask, cellOf (pattern.muteMask) ^ (1 << row));
}

void StepSequencer::toggleRowSolo (int row)
{
    if (inRange (row, P::numRows))
        editCell (pattern.soloMask, cellOf (pattern.soloMask) ^ (1 << row));
}

void StepSequencer::setStepLevel (int row, int step, float level)
{
    if (inRange (row, P::numRows) && inRange (step, P::numSteps))
        editCell (pattern.levels[currentPageIndex()][row][step], clampedLevel (level, 1.0f));
}

void StepSequencer::setStepNote (int step, float note)
{
    // Counted in semitones above the block's root: with a root of 36, a note of 7 plays MIDI note
    // 43.
    if (inRange (step, P::numSteps))
        editCell (pattern.notes[currentPageIndex()][step], clampedLevel (note, 24.0f));
}

void StepSequencer::setStepRatchet (int row, int step, int ratchet)
{
    if (inRange (row, P::numRows) && inRange (step, P::numSteps))
        editCell (pattern.ratchets[currentPageIndex()][row][step], std::clamp (ratchet, 1, 4));
}

void StepSequencer::setStepProbability (int row, int step, int percent)
{
    if (inRange (row, P::numRows) && inRange (step, P::numSteps))
        editCell (pattern.probabilities[currentPageIndex()][row][step], std::clamp (percent, 0, 100));
}

void StepSequencer::setStepTie (int step, bool tied)
{
    if (inRange (step, P::numSteps))
        editCell (pattern.ties[currentPageIndex()][step], tied ? 1 : 0);
}

void StepSequencer::setStepCells (const StepCell* cells, int numCells)
{
    // Read once, so that the whole batch lands on one page.
    const int page = currentPageIndex();
    bool written = false;

    for (int i = 0; i < numCells; ++i)
    {
        const auto& cell = cells[i];

        if (! inRange (cell.step, P::numSteps))
            continue;

        // Row numRows lies just outside the level rows and selects the notes. Other rows are
        // skipped and do not count as written.
        if (inRange (cell.row, P::numRows))
            setCell (pattern.levels[page][cell.row][cell.step], clampedLevel (cell.value, 1.0f));
        else if (cell.row == P::numRows)
            setCell (pattern.notes[page][cell.step], clampedLevel (cell.value, 24.0f));
        else
            continue;

        written = true;
    }

    if (written)
        patternChanged();
}

void StepSequencer::patternChanged()
{
    // Calling an empty std::function throws, so an owner that set no callback is skipped.
    if (onPatternChanged)
        onPatternChanged();
}

void StepSequencer::loadPatternText (const juce::String& text)
{
    auto parsed = std::make_unique<SequencerPattern>();
    parsePattern (*parsed, text);
    pattern.copyFrom (*parsed);
    // Raised after the copy, so a view that notices the new count finds the new pattern.
    // patternChanged is not called, which keeps a load from storing its own text again.
    patternsRead.fetch_add (1);
}

//==============================================================================
// The scheduler.

void StepSequencer::Block::readPlayHead (juce::AudioPlayHead* playHead)
{
    if (playHead == nullptr)
        return;

    const auto position = playHead->getPosition();
    if (! position.hasValue())
        return;

    // The tempo is taken even from a stopped host, the position only from a playing one. Without a
    // position hostBeat stays at -1, and the scheduler falls back on its own clock.
    if (const auto tempo = position->getBpm(); tempo.hasValue() && std::isfinite (*tempo))
    {
        hostHasTempo = true;
        hostBpm = *tempo;
    }

    // Positions far beyond any session are as good as none, and would not
    // survive the step arithmetic.
    if (position->getIsPlaying())
        if (const auto ppq = position->getPpqPosition(); ppq.hasValue() && std::isfinite (*ppq) && *ppq >= 0.0 && *ppq < 1.0e12)
            hostBeat = *ppq;
}

StepSequencer::StepPosition StepSequencer::resolveStep (int64_t k, const LoopLayer* render) const noexcept
{
    // A render looks at neither the chain nor the current page, so edits to those cannot change
    // which steps a capture plays.
    if (render != nullptr && render->sequenceSteps > 0)
        return { std::clamp ((int) render->sequenceSlot, 0, P::numPages - 1),
                 (int) (wrap (k, std::min<int64_t> (render->sequenceSteps, P::numSteps))) };

    const int chainCount = std::clamp ((int) pattern.chainCount.load (std::memory_order_acquire), 0, P::maxChain);
    if (cellOf (pattern.chainOn) != 0 && chainCount > 0)
    {
        int pages[P::maxChain];
        int64_t cycle = 0;
        for (int i = 0; i < chainCount; ++i)
        {
            // Copied once, so that both passes walk the same pages even if the chain is edited
            // meanwhile.
            pages[i] = std::clamp ((int) cellOf (pattern.chain[i]), 0, P::numPages - 1);
            cycle += pattern.lengthOf (pages[i]);
        }

        // With two pages of 16 and 8 steps the cycle is 24: step 20 passes the first page and
        // plays step 4 of the second, and step 24 starts over on the first.
        int64_t r = wrap (k, cycle);
        for (int i = 0; i < chainCount; ++i)
        {
            const int length = pattern.lengthOf (pages[i]);
            if (r < length)
                return { pages[i], (int) r };
            r -= length;
        }
        return { pages[chainCount - 1], 0 };   // not reached: r < cycle
    }

    const int page = currentPageIndex();
    return { page, (int) wrap (k, pattern.lengthOf (page)) };
}

void StepSequencer::restartSteps() noexcept
{
    // Without this, a transport moved back onto the step fired last would skip it, since the
    // scheduler passes over a k equal to lastStep.
    lastStep = noStep;
    tieUntil = noStep;
    releaseRequested = true;
}

void StepSequencer::releaseHeldNote (juce::MidiBuffer& midiOut, int offset) noexcept
{
    // Does nothing when no note sounds, so callers need not check, and a second call sends no
    // second note-off.
    if (heldNote < 0)
        return;
    midiOut.addEvent (juce::MidiMessage::noteOff (1, heldNote, (juce::uint8) 0), offset);
    heldNote = -1;
}

void StepSequencer::goIdle (juce::MidiBuffer& midiOut) noexcept
{
    playingStep.store (-1, std::memory_order_relaxed);
    // The internal clock starts from beat 0 the next time it runs. Forgetting the clock below
    // keeps that first block from being taken for a jump back.
    beatPosition = 0.0;
    lastStep = noStep;
    tieUntil = noStep;
    clockKnown = false;
    releaseHeldNote (midiOut, 0);
}

void StepSequencer::fireDueRatchets (int numSamples, DrumHit* hits, int& hitCount) noexcept
{
    // Repeats still waiting are moved to the front in their order. One due in 700 samples is left
    // with 188 after a block of 512 and then fires at offset 188. A due repeat that finds hits
    // full is dropped, not postponed.
    int kept = 0;
    for (int i = 0; i < pendingRatchetCount; ++i)
    {
        auto repeat = pendingRatchets[i];
        if (repeat.samplesUntilDue < numSamples)
        {
            if (hitCount < maxBlockHits)
                hits[hitCount++] = { repeat.note, repeat.velocity, std::max (repeat.samplesUntilDue, 0) };
            continue;
        }
        repeat.samplesUntilDue -= numSamples;
        pendingRatchets[kept++] = repeat;
    }
    pendingRatchetCount = kept;
}

void StepSequencer::runSequencer (const Block& block, const LoopRecorder& recorder, juce::MidiBuffer& midiOut, DrumHit* hits, int& hitCount) noexcept
{
    // Leaves before the release request is read, so a request met by an empty block is still
    // served by the next one.
    const int n = block.numSamples;
    if (n <= 0)
        return;

    if (releaseRequested)
    {
        releaseRequested = false;
        releaseHeldNote (midiOut, 0);
    }

    // Tempo: the pattern's, the host's when it has one, the loop session's
    // while a loop sets it.
    const bool tempoSet = recorder.tempoSet.load();
    const double sessionBpm = usableTempo (recorder.sessionBpm.load());
    double bpm = usableTempo (block.bpm);
    if (block.hostHasTempo)
        bpm = usableTempo (block.hostBpm);
    if (tempoSet)
        bpm = sessionBpm;

    const double hostBeat = block.hostBeat;

    // Run or idle.
    const bool playFlag = playing.load (std::memory_order_relaxed);
    const LoopLayer* capture = recorder.captureLayer;
    const bool rendering = capture != nullptr && capture->sequenceSteps > 0;
    // With a session tempo only the loop transport counts. Otherwise a playing host or the PLAY
    // flag is enough.
    const bool clockRuns = tempoSet ? recorder.transportRunning.load() : (hostBeat >= 0.0 || playFlag);
    // A render plays even with the sequencer switched off. While a session sets the tempo, being
    // switched on is not enough and PLAY is needed too.
    const bool wanted = rendering || (block.on && (! tempoSet || playFlag));
    if (! clockRuns || ! wanted)
    {
        goIdle (midiOut);
        return;
    }

    // Timing.
    const double fs = block.sampleRate > 0.0 ? block.sampleRate : 48000.0;
    // At 48000 Hz and 120 BPM a beat is 24000 samples and a step 6000, so a block of 512 covers
    // about 0.085 steps.
    const double samplesPerBeat = fs * 60.0 / bpm;
    const double samplesPerStep = samplesPerBeat / 4.0;
    const double stepsInBlock = n / samplesPerStep;

    // Beat at the block start; the next block starts where this one ends,
    // so a tempo change takes effect without a jump.
    double beat = 0.0;
    if (tempoSet)
    {
        // The transport counts samples at the recorder's rate, so that rate and not the block's
        // converts it: 96000 samples at 48000 Hz and 120 BPM are 4 beats.
        const double transportRate = recorder.sampleRate.load();
        beat = transportRate > 0.0 ? (double) recorder.transportPosition / transportRate * sessionBpm / 60.0 : 0.0;
    }
    else
    {
        beat = hostBeat >= 0.0 ? hostBeat : beatPosition;
    }
    // Kept up under a host or loop clock too, so the internal clock carries on from the same beat
    // if it takes over without an idle block between.
    beatPosition = beat + n / samplesPerBeat;

    // A pattern render counts its steps from the layer's first sample.
    double stepPos = beat * 4.0;
    if (rendering)
    {
        if (capture->sampleRate > 0.0)
            stepPos -= capture->origin / capture->sampleRate * usableTempo (capture->bpm) / 60.0 * 4.0;

        // A new arm count means another capture: repeats, tie and note of the previous one must
        // not leak into it, and its first step must not pass for one already fired.
        if (recorder.armCount != lastArmCount)
        {
            lastArmCount = recorder.armCount;
            pendingRatchetCount = 0;
            lastStep = noStep;
            tieUntil = noStep;
            releaseHeldNote (midiOut, 0);
        }
    }

    // A clock that went back (a host cycling a loop, a jump) forgets the
    // tie, so that a tie from the end of the old pass does not hold the
    // SYNTH lane silent through the new one.
    if (clockKnown && stepPos < expectedStepPosition - 1.0)
        tieUntil = noStep;
    clockKnown = true;
    // The check above allows one step of leeway, so a start at 31.9 where 32.1 was expected keeps
    // the tie, while a return to 0 drops it.
    expectedStepPosition = stepPos + stepsInBlock;

    // What a finished loop already holds stays silent here.
    const bool drumsFrozen = recorder.freezeDrums.load();
    const bool synthFrozen = recorder.freezeSynth.load();
    // Cleared before fireDueRatchets runs, or repeats queued earlier would sound on top of the
    // loop that holds them.
    if (drumsFrozen)
        pendingRatchetCount = 0;
    // The tie goes with the note, otherwise steps after the freeze lifts could stay silent for a
    // note that no longer sounds.
    if (synthFrozen && heldNote >= 0)
    {
        releaseHeldNote (midiOut, 0);
        tieUntil = noStep;
    }

    // Must come before the steps below: the repeats they queue are already counted from the next
    // block's start and would be shortened by n a second time.
    fireDueRatchets (n, hits, hitCount);

    // Every step whose (swung) time falls inside the block.
    const double swing = std::isfinite (block.swing) ? std::clamp (block.swing, 0.0, 0.5) : 0.0;
    // The range is wider than the block on purpose, and the test on t decides. At position 4.0
    // with swing 0.3 and 0.085 steps in the block, steps 3 to 5 are tried and only 4 fires.
    const auto kFirst = (int64_t) std::ceil (stepPos - swing - 1.0);
    const auto kLast = (int64_t) std::floor (stepPos + stepsInBlock + 1.0);
    const int soloMask = cellOf (pattern.soloMask);
    const int muteMask = cellOf (pattern.muteMask);

    for (int64_t k = kFirst; k <= kLast; ++k)
    {
        if (rendering && (k < 0 || k >= capture->sequenceSteps))
            continue;

        // Swing delays odd absolute steps: with 0.25 and 6000 samples per step, step 1 comes 7500
        // samples after step 0. On a page of odd length the delayed steps therefore change with
        // each pass.
        const double t = ((double) k + ((k & 1) != 0 ? swing : 0.0) - stepPos) * samplesPerStep;
        // The lastStep test stops a second firing when a small correction of the clock brings the
        // same step into two blocks.
        if (t < -timingSlack || t >= n - timingSlack || k == lastStep)
            continue;

        lastStep = k;
        // The slack is added before truncation, so 99.9999999 gives sample 100 and not 99.
        const int offset = std::clamp ((int) (t + timingSlack), 0, n - 1);
        const auto [page, step] = resolveStep (k, rendering ? capture : nullptr);
        // Published before the rows are checked, so the shown position moves on through silent
        // steps too.
        playingStep.store (step, std::memory_order_relaxed);
        playingPage.store (page, std::memory_order_relaxed);

        for (int row = 0; row < P::numRows; ++row)
        {
            const bool synth = row == P::synthRow;
            if (synth ? synthFrozen : drumsFrozen)
                continue;
            // Any solo bit makes the mutes irrelevant: a row both soloed and muted sounds.
            if (soloMask != 0 ? ((soloMask >> row) & 1) == 0 : ((muteMask >> row) & 1) != 0)
                continue;

            const float level = cellOf (pattern.levels[page][row][step]);
            // Written as a negation so that NaN is skipped as well.
            if (! (level >= 0.01f))
                continue;

            // Only 1..99 draws; 0 (which only stored text can hold) plays
            // like 100.
            const int probability = cellOf (pattern.probabilities[page][row][step]);
            // The draw is 0..99, so 30 lets 30 of 100 values through. One draw covers a step's
            // ratchets, and a SYNTH step that loses it starts no tie.
            if (probability >= 1 && probability <= 99 && random.nextInt (100) >= probability)
                continue;

            if (! synth)
            {
                // A hit without room loses its repeats too. The loop goes on, because the SYNTH
                // row does not need hits.
                if (hitCount >= maxBlockHits)
                    continue;

                const int note = drumRowNote (row);
                hits[hitCount++] = { note, level, offset };

                // Repeats spread evenly through the step, without swing,
                // each 0.8 of the one before. Those inside this block sound
                // here, the rest in the blocks they fall in.
                const int ratchet = std::clamp ((int) cellOf (pattern.ratchets[page][row][step]), 0, 4);
                float velocity = level;
                for (int j = 1; j < ratchet; ++j)
                {
                    velocity *= 0.8f;
                    // With 3 ratchets, 6000 samples per step and offset 100, the repeats are due
                    // at 2100 and 4100. In a block of 512 the first is queued as 1588.
                    const int due = offset + (int) (j * samplesPerStep / ratchet);
                    if (due < n)
                    {
                        if (hitCount < maxBlockHits)
                            hits[hitCount++] = { note, velocity, due };
                    }
                    else if (pendingRatchetCount < maxPendingRatchets)
                    {
                        pendingRatchets[pendingRatchetCount++] = { note, velocity, due - n };
                    }
                }
                continue;
            }

            if (k < tieUntil)
                continue;

            // The tie run from this step on, wrapping at the page length.
            const int length = pattern.lengthOf (page);
            int tied = 0;
            // Ties on steps 4 and 5 give a note on step 4 a run of 2, so steps 5 and 6 start no
            // note and step 7 may. The bound on tied ends the count on a page where every step is
            // tied.
            for (int s = step; tied < length && cellOf (pattern.ties[page][s]) != 0; s = (s + 1) % length)
                ++tied;
            tieUntil = k + 1 + tied;

            const int note = std::clamp ((int) block.root + (int) cellOf (pattern.notes[page][step]), 0, 127);
            // At least 1, since MIDI reads a note-on with velocity 0 as a note-off.
            const int velocity = std::clamp ((int) std::lround (level * 127.0f), 1, 127);

            // The sounding note ends here at the latest: where it was due if
            // that came first, else just before the new one.
            if (heldNote >= 0)
                releaseHeldNote (midiOut, std::clamp (heldNoteCountdown, 0, offset));

            // Added after the old note's release: events at the same offset keep the order they
            // were added in, so repeating a pitch does not cut the new note.
            midiOut.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity), offset);
            heldNote = note;
            // A note lasts 0.8 of its last step: 4800 samples without ties at 6000 per step, 16800
            // with two. The length is fixed here, so a later tempo change does not move the end.
            heldNoteCountdown = offset + (int) ((tied + 0.8) * samplesPerStep);
        }
    }

    // The held note's end, in this block or counted on into the next.
    if (heldNote >= 0)
    {
        // Also covers a note begun in this block, as its countdown includes the offset.
        if (heldNoteCountdown < n)
            releaseHeldNote (midiOut, std::max (heldNoteCountdown, 0));
        else
            heldNoteCountdown -= n;
    }
}
