// The step scheduler through the real processor at 48 kHz with a fake host
// transport at 120 bpm (6000 samples a step), in blocks of 64, 512 and 4096
// samples: what it plays must not depend on the block size.
#include "tests/sequencer/SequencerHarness.h"

#include <gtest/gtest.h>

namespace
{
constexpr int kick = 36, snare = 38, hat = 42;
constexpr int64_t step = 6000;

std::string where (int blockSize) { return "blocks of " + std::to_string (blockSize); }

// The host transport playing from 0 at 120 bpm.
void hostPlays (SequencerRun& run)
{
    run.transport.playing = true;
    run.transport.bpm = 120.0;
}

// Swing 0.5 puts the odd steps 1 and 3, both on, at 9000 and 21000.
void playSwungSteps (SequencerRun& run)
{
    hostPlays (run);
    run.set (SequencerRun::Slot::seqSwing, 0.5f);
    run.seq().setStepLevel (0, 1, 1.0f);
    run.seq().setStepLevel (0, 3, 1.0f);
}
} // namespace

TEST (Scheduler, RatchetOfFourSplitsTheStepWithVelocitiesFallingByFourFifths)
{
    for (const int blockSize : blockSizes)
    {
        SequencerRun run (blockSize);
        hostPlays (run);
        run.seq().setStepLevel (0, 0, 1.0f);
        run.seq().setStepRatchet (0, 0, 4);
        run.play (step);

        const auto hits = run.of (Played::hit);
        ASSERT_EQ (hits.size(), 4u) << where (blockSize);
        const int64_t offsets[] { 0, 1500, 3000, 4500 };
        const float velocities[] { 1.0f, 0.8f, 0.64f, 0.512f };
        for (size_t i = 0; i < 4; ++i)
        {
            EXPECT_EQ (hits[i].at, offsets[i]) << where (blockSize) << ", repeat " << i;
            EXPECT_NEAR (hits[i].velocity, velocities[i], 1.0e-6f) << where (blockSize) << ", repeat " << i;
            EXPECT_EQ (hits[i].note, kick);
        }
    }
}

TEST (Scheduler, ASwungStepFiresOnceWhereverTheBlockEdgeFalls)
{
    // Blocks of 1000 and 3000 start exactly at 9000 and 21000, the others
    // cut the window elsewhere.
    for (const int blockSize : { 64, 512, 4096, 1000, 3000 })
    {
        SequencerRun run (blockSize);
        playSwungSteps (run);
        run.play (4 * step);

        EXPECT_EQ (run.timesOf (Played::hit), (std::vector<int64_t> { 9000, 21000 })) << where (blockSize);
    }
}

TEST (Scheduler, AStepAlreadyFiredDoesNotFireAgainWhenTheHostRepeatsAFewSamples)
{
    // The block after the one that played the step at 9000 starts 30 samples
    // earlier on the host's clock, so the step falls into its window too: it
    // still sounds once.
    for (const int blockSize : blockSizes)
    {
        SequencerRun run (blockSize);
        playSwungSteps (run);
        while (run.of (Played::hit).empty())
            run.block();
        run.hostStart += 30;
        run.play (4 * step);

        EXPECT_EQ (run.timesOf (Played::hit), (std::vector<int64_t> { 9000, 21030 })) << where (blockSize);
    }
}

TEST (Scheduler, AChainOfASixteenAndAnEightStepPageMakesATwentyFourStepCycle)
{
    for (const int blockSize : blockSizes)
    {
        SequencerRun run (blockSize);
        hostPlays (run);
        auto& seq = run.seq();
        seq.setStepLevel (0, 0, 1.0f);          // page A, step 0: kick
        seq.selectPage (2);
        seq.setPageLength (8);
        seq.setStepLevel (2, 0, 1.0f);          // page C, step 0: snare
        seq.setStepLevel (4, 7, 1.0f);          // page C, step 7: closed hat
        seq.appendChainPage (0);
        seq.appendChainPage (2);
        seq.setChainEnabled (true);
        run.play (48 * step);

        const int64_t end = 48 * step;
        EXPECT_EQ (run.timesOf (Played::hit, kick, end), (std::vector<int64_t> { 0, 24 * step })) << where (blockSize);
        EXPECT_EQ (run.timesOf (Played::hit, snare, end), (std::vector<int64_t> { 16 * step, 40 * step })) << where (blockSize);
        EXPECT_EQ (run.timesOf (Played::hit, hat, end), (std::vector<int64_t> { 23 * step, 47 * step })) << where (blockSize);
    }
}

TEST (Scheduler, WithoutAChainAPageOfTwelveStepsRepeatsEveryTwelve)
{
    SequencerRun run (512);
    hostPlays (run);
    run.seq().setPageLength (12);
    run.seq().setStepLevel (0, 0, 1.0f);
    run.seq().setStepLevel (0, 15, 1.0f);      // beyond the page: never plays
    run.play (30 * step);
    EXPECT_EQ (run.timesOf (Played::hit), (std::vector<int64_t> { 0, 12 * step, 24 * step }));
}

TEST (Scheduler, AnAllTiedPageHoldsOneNoteForItsLengthPlusFourFifths)
{
    for (const int blockSize : blockSizes)
    {
        SequencerRun run (blockSize);
        hostPlays (run);
        auto& seq = run.seq();
        seq.setPageLength (4);
        for (int s = 0; s < 4; ++s)
        {
            seq.setStepLevel (7, s, 0.85f);
            seq.setStepTie (s, true);
        }
        run.play (11 * step);

        // Every step tied: a note lasts 4.8 steps and the next starts 5 steps
        // after it (on step 1 of the page, then step 2).
        EXPECT_EQ (run.timesOf (Played::noteOn), (std::vector<int64_t> { 0, 5 * step, 10 * step })) << where (blockSize);
        EXPECT_EQ (run.timesOf (Played::noteOff), (std::vector<int64_t> { 28800, 5 * step + 28800 })) << where (blockSize);
        const auto ons = run.of (Played::noteOn);
        ASSERT_FALSE (ons.empty());
        EXPECT_EQ (ons[0].note, 36) << "root 36 + 0";
        EXPECT_EQ (ons[0].velocity, 108.0f) << "0.85 x 127 rounded";
    }
}

TEST (Scheduler, ATieOnTheLastStepHoldsIntoStepZeroOfTheSamePage)
{
    SequencerRun run (512);
    hostPlays (run);
    auto& seq = run.seq();
    seq.setPageLength (4);
    seq.setStepLevel (7, 3, 1.0f);
    seq.setStepTie (3, true);
    seq.setStepLevel (7, 0, 1.0f);
    run.play (8 * step);

    // Step 0 plays alone; step 3 is held through step 0 of the next pass,
    // which therefore starts no note of its own.
    EXPECT_EQ (run.timesOf (Played::noteOn), (std::vector<int64_t> { 0, 3 * step, 7 * step }));
    EXPECT_EQ (run.timesOf (Played::noteOff), (std::vector<int64_t> { 4800, 3 * step + 10800 }));
}

TEST (Scheduler, SoloBeatsMute)
{
    SequencerRun run (512);
    hostPlays (run);
    auto& seq = run.seq();
    for (const int row : { 0, 2, 4 })
        seq.setStepLevel (row, 0, 1.0f);
    seq.setStepLevel (7, 0, 1.0f);
    seq.toggleRowMute (2);
    seq.toggleRowSolo (2);
    run.play (step);

    EXPECT_EQ (run.timesOf (Played::hit, snare), (std::vector<int64_t> { 0 }));
    EXPECT_EQ (run.of (Played::hit).size(), 1u);
    EXPECT_TRUE (run.of (Played::noteOn).empty()) << "the SYNTH lane is not soloed either";

    // Without solo the mute holds.
    seq.toggleRowSolo (2);
    run.play (16 * step);
    EXPECT_TRUE (run.timesOf (Played::hit, snare).size() == 1u) << "muted";
    EXPECT_EQ (run.timesOf (Played::hit, kick), (std::vector<int64_t> { 16 * step }));
}

TEST (Scheduler, ProbabilityZeroFiresEveryTimeAndTwentyFiveAboutAQuarter)
{
    SequencerRun run (4096);
    hostPlays (run);
    run.seq().random.setSeed (20261222);
    auto& pattern = run.seq().pattern;
    for (int s = 0; s < 16; ++s)
    {
        run.seq().setStepLevel (0, s, 1.0f);
        run.seq().setStepLevel (2, s, 1.0f);
        // Only stored text can hold 0; the setter keeps it as it is.
        setCell (pattern.probabilities[0][0][s], 0);
        setCell (pattern.probabilities[0][2][s], 25);
    }
    run.play (200 * step);

    // 25 % of 200: 50, with a standard deviation of about 6.
    EXPECT_EQ (run.timesOf (Played::hit, kick, 200 * step).size(), 200u);
    const auto snares = run.timesOf (Played::hit, snare, 200 * step).size();
    EXPECT_GT (snares, 30u);
    EXPECT_LT (snares, 70u);
}

TEST (Scheduler, ANoteOffGoesBeforeTheNoteOnAtTheSameOffset)
{
    for (const int blockSize : blockSizes)
    {
        // Swing 0.5: step 1 sounds at 9000 and would end at 13800, after
        // step 2 starts the same note at 12000.
        SequencerRun run (blockSize);
        hostPlays (run);
        run.set (SequencerRun::Slot::seqSwing, 0.5f);
        run.seq().setStepLevel (7, 1, 1.0f);
        run.seq().setStepLevel (7, 2, 1.0f);
        run.play (3 * step);

        std::vector<Played> at12000;
        for (const auto& event : run.played)
            if (event.at == 12000)
                at12000.push_back (event);
        ASSERT_EQ (at12000.size(), 2u) << where (blockSize);
        EXPECT_EQ (at12000[0].kind, Played::noteOff) << where (blockSize);
        EXPECT_EQ (at12000[1].kind, Played::noteOn) << where (blockSize);
        EXPECT_EQ (run.timesOf (Played::noteOn), (std::vector<int64_t> { 9000, 12000 })) << where (blockSize);
        EXPECT_EQ (run.timesOf (Played::noteOff), (std::vector<int64_t> { 12000, 16800 })) << where (blockSize);
    }
}

TEST (Scheduler, PlayAfterIdleFiresStepZeroAtTheFirstSampleOfTheBlock)
{
    for (const int blockSize : blockSizes)
    {
        SequencerRun run (blockSize);        // the host is stopped
        run.seq().setStepLevel (0, 0, 1.0f);
        run.seq().setStepLevel (0, 5, 1.0f);
        run.play (3 * blockSize);
        EXPECT_TRUE (run.played.empty()) << where (blockSize) << ": idle without PLAY";
        EXPECT_EQ (run.seq().playingStep.load(), -1);

        const int64_t pressed = run.now;
        run.seq().playing.store (true);
        run.block();
        ASSERT_FALSE (run.played.empty()) << where (blockSize);
        EXPECT_EQ (run.played.front().at, pressed) << where (blockSize);
        EXPECT_EQ (run.played.front().note, kick);

        // Stopped and started again: from step 0 once more, not from where
        // it stopped.
        run.play (7 * step);
        run.seq().playing.store (false);
        run.block();
        run.played.clear();
        const int64_t again = run.now;
        run.seq().playing.store (true);
        run.block();
        ASSERT_FALSE (run.played.empty()) << where (blockSize);
        EXPECT_EQ (run.played.front().at, again) << where (blockSize);
    }
}

TEST (Scheduler, TempoComesFromThePatternTheHostOrTheLoopSession)
{
    struct Case
    {
        const char* what;
        bool hostTempo;
        double hostBpm;
        bool sessionTempo;
        int64_t stepLength;
    };
    const Case cases[] {
        { "pattern tempo 96", false, 0.0, false, 7500 },
        { "host 120", true, 120.0, false, 6000 },
        { "host 1000 clamped to 400", true, 1000.0, false, 1800 },
        { "host 5 clamped to 20", true, 5.0, false, 36000 },
        { "loop session 150, whatever the host says", true, 120.0, true, 4800 },
    };

    for (const auto& c : cases)
    {
        SequencerRun run (512);
        run.transport.reportsTempo = c.hostTempo;
        run.transport.bpm = c.hostBpm;
        run.seq().playing.store (true);
        if (c.sessionTempo)
        {
            run.recorder().sessionBpm.store (150.0);
            run.recorder().tempoSet.store (true);
            run.recorder().transportRunning.store (true);
        }
        run.seq().setStepLevel (0, 0, 1.0f);
        run.seq().setStepLevel (0, 1, 1.0f);
        run.play (2 * c.stepLength + 1);

        EXPECT_EQ (run.timesOf (Played::hit), (std::vector<int64_t> { 0, c.stepLength })) << c.what;
    }
}

TEST (Scheduler, TheLoopTransportLeadsWhileASessionHasATempo)
{
    // The loop transport at 2.5 beats: step 10 is next, at 6000 samples.
    SequencerRun run (512);
    auto& recorder = run.recorder();
    recorder.sessionBpm.store (120.0);
    recorder.tempoSet.store (true);
    recorder.transportRunning.store (true);
    recorder.transportPosition = 54000;
    run.seq().setStepLevel (0, 10, 1.0f);

    run.play (2 * step);
    EXPECT_TRUE (run.played.empty()) << "in a loop session PLAY must be on";

    recorder.transportPosition = 54000;
    run.now = 0;
    run.seq().playing.store (true);
    run.play (2 * step);
    EXPECT_EQ (run.timesOf (Played::hit), (std::vector<int64_t> { 6000 }));

    // A stopped loop transport is idle, PLAY or not.
    recorder.transportRunning.store (false);
    run.played.clear();
    run.play (20 * step);
    EXPECT_TRUE (run.played.empty());
    EXPECT_EQ (run.seq().playingStep.load(), -1);
}

TEST (Scheduler, APatternRenderPlaysItsPageOnceFromTheLayerOrigin)
{
    for (const int blockSize : blockSizes)
    {
        SequencerRun run (blockSize);
        auto& seq = run.seq();
        for (int s = 0; s < 16; ++s)
            seq.setStepLevel (2, s, 1.0f);      // page A: snares, not rendered
        seq.selectPage (1);
        for (int s = 0; s < 8; ++s)
            seq.setStepLevel (0, s, 1.0f);      // page B: kicks
        seq.selectPage (0);
        run.set (SequencerRun::Slot::seqOn, 0.0f);   // a render plays whatever seq_on says

        // From a standing transport the render waits a full bar: its first
        // sample, and its first step, lie at 96000.
        run.armPatternRender (1, 8, true);

        run.play (96000 + 16 * step);
        std::vector<int64_t> expected;
        for (int64_t k = 0; k < 8; ++k)
            expected.push_back (96000 + k * step);
        EXPECT_EQ (run.timesOf (Played::hit), expected) << where (blockSize);
        EXPECT_EQ (run.seq().lastArmCount, 1);
        EXPECT_EQ (run.recorder().slots[0].current->origin, 96000.0) << "the render became the slot's loop";
    }
}

TEST (Scheduler, FrozenPartsStaySilent)
{
    SequencerRun run (512);
    hostPlays (run);
    run.seq().setStepLevel (0, 0, 1.0f);
    run.seq().setStepLevel (7, 0, 1.0f);
    run.seq().setStepTie (0, true);
    run.recorder().freezeDrums.store (true);
    run.play (step);
    EXPECT_TRUE (run.of (Played::hit).empty());
    EXPECT_EQ (run.timesOf (Played::noteOn), (std::vector<int64_t> { 0 }));

    // The held SYNTH note ends at the start of the next block.
    run.recorder().freezeSynth.store (true);
    const int64_t frozen = run.now;
    run.block();
    EXPECT_EQ (run.timesOf (Played::noteOff), (std::vector<int64_t> { frozen }));
}

TEST (Scheduler, SeqOffReleasesTheHeldNoteAtTheNextBlockAndGoesIdle)
{
    SequencerRun run (512);
    hostPlays (run);
    run.seq().setStepLevel (7, 0, 1.0f);
    for (int s = 0; s < 16; ++s)
        run.seq().setStepTie (s, true);
    run.play (2 * step);
    ASSERT_EQ (run.of (Played::noteOn).size(), 1u);
    ASSERT_TRUE (run.of (Played::noteOff).empty());

    run.set (SequencerRun::Slot::seqOn, 0.0f);
    const int64_t off = run.now;
    run.play (20 * step);
    EXPECT_EQ (run.timesOf (Played::noteOff), (std::vector<int64_t> { off }));
    EXPECT_EQ (run.of (Played::noteOn).size(), 1u);
    EXPECT_EQ (run.seq().playingStep.load(), -1);
}

TEST (Scheduler, ASeekOfTheLoopTransportReleasesTheHeldNote)
{
    SequencerRun run (512);
    hostPlays (run);
    run.seq().setStepLevel (7, 0, 1.0f);
    run.seq().setStepTie (0, true);
    run.play (step);
    ASSERT_EQ (run.seq().heldNote, 36);

    run.recorder().seekCount.fetch_add (1);
    const int64_t seeked = run.now;
    run.block();
    EXPECT_EQ (run.timesOf (Played::noteOff), (std::vector<int64_t> { seeked }));
    EXPECT_EQ (run.seq().heldNote, -1);
}

TEST (Scheduler, AHostCyclingALoopDoesNotSilenceTheSynthLaneWithAnOldTie)
{
    // A one-bar cycle whose last step is tied across the bar line: when the
    // host jumps back to the bar's start, step 0 sounds again (cutting the
    // tied note there).
    SequencerRun run (500);
    hostPlays (run);
    run.seq().setStepLevel (7, 0, 1.0f);
    run.seq().setStepLevel (7, 15, 1.0f);
    run.seq().setStepTie (15, true);
    for (int pass = 0; pass < 3; ++pass)
    {
        run.hostStart = run.now;
        run.play (16 * step);
    }

    EXPECT_EQ (run.timesOf (Played::noteOn), (std::vector<int64_t> { 0, 90000, 96000, 186000, 192000, 282000 }));
    EXPECT_EQ (run.timesOf (Played::noteOff), (std::vector<int64_t> { 4800, 96000, 100800, 192000, 196800 }));
}

TEST (Scheduler, HitsBeyondThirtyTwoInABlockAreDropped)
{
    SequencerRun run (4096);
    hostPlays (run);
    run.transport.bpm = 400.0;      // 1800 samples a step: three steps per block
    auto& pattern = run.seq().pattern;
    for (int row = 0; row < 7; ++row)
        for (int s = 0; s < 16; ++s)
        {
            setCell (pattern.levels[0][row][s], 1.0f);
            setCell (pattern.ratchets[0][row][s], 4);
        }
    run.block();
    EXPECT_EQ (run.p().hitCount, 32);
}
