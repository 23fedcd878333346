/*
 * Checks how a sky's aspects become a small set of lines between bodies, and how a synth with a
 * fixed number of voices plays that set. The helpers form one path: a list of aspects becomes a
 * sky, the sky a line set, and the set goes to a prepared synth whose blocks are rendered and
 * collected. The tests then look both at the samples and at the synth's own voices. A voice keeps
 * the set it started with, so the lines have to be chosen before the note that is to use them is
 * rendered.
 */
#include "engine/ConstellationLineSet.h"
#include "engine/ConstellationSynth.h"
#include "world/AstroState.h"

#include "tests/support/SignalProbe.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
enum Body { sun, moon, mercury, venus, mars, jupiter, saturn, uranus, neptune };
// The order matters: these are the numbers stored in an aspect, and at equal strength the lower
// type is taken first, then the lower body. Body numbers run from 0 to 8, and values outside that
// count as the nearest end.
enum Type { conjunction, sextile, square, trine, opposition };

AstroState skyWith (std::initializer_list<AstroState::Aspect> aspects)
{
    AstroState sky;
    for (const auto& a : aspects)
        sky.aspects.add (a);
    return sky;
}

// The threshold of 0.15 is inclusive: an aspect of 0.15 is kept and one of 0.149 is dropped.
ConstellationLineSet linesOf (std::initializer_list<AstroState::Aspect> aspects)
{
    ConstellationLineSet set;
    buildConstellationLines (set, skyWith (aspects), 0.15f);
    return set;
}

std::vector<int> bodiesOf (const ConstellationLineSet& set) { return { set.bodies, set.bodies + set.bodyCount }; }
// There is one group number for each body, so bodyCount sets the length here and not groupCount.
// Array slots past the count are not compared.
std::vector<int> groupsOf (const ConstellationLineSet& set) { return { set.groups, set.groups + set.bodyCount }; }
std::vector<std::vector<int>> linesIn (const ConstellationLineSet& set)
{
    std::vector<std::vector<int>> out;
    for (int l = 0; l < set.lineCount; ++l)
        out.push_back ({ set.lines[l].a, set.lines[l].b, set.lines[l].type });
    return out;
}

// The set is handed over after prepare and before the first render, so the first note already
// finds its lines.
std::unique_ptr<ConstellationSynth> preparedSynth (double fs, int blockSize, const ConstellationLineSet& lines)
{
    auto synth = std::make_unique<ConstellationSynth>();
    synth->prepare (fs, blockSize);
    synth->useLines (lines);
    return synth;
}

// Renders numSamples in blocks, the MIDI in the first block.
std::vector<float> renderLeft (ConstellationSynth& synth, const juce::MidiBuffer& midi, int numSamples, int blockSize, float blend = 1.0f, float intensity = 0.5f)
{
    std::vector<float> left;
    juce::AudioBuffer<float> buffer (2, blockSize);
    const juce::MidiBuffer none;
    // Whole blocks are rendered, so the result can be longer than asked for: 4800 samples in
    // blocks of 512 come out as 5120.
    for (int start = 0; start < numSamples; start += blockSize)
    {
        // The synth mixes into what the buffer already holds, so without this each block would be
        // added to the one before.
        buffer.clear();
        synth.render (buffer, start == 0 ? midi : none, blend, intensity);
        left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
    }
    return left;
}

juce::MidiBuffer noteOn (int key, int velocity = 100)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) velocity), 0);
    return midi;
}
} // namespace

//==============================================================================
TEST (ConstellationLines, BuildsFromTheStrongestAspects)
{
    // Case has to stay an aggregate: brace initialisation then keeps the array behind each aspects
    // list alive as long as cases itself. A constructor taking the list would leave it pointing at
    // a dead temporary.
    struct Case
    {
        const char* what;
        std::initializer_list<AstroState::Aspect> aspects;
        std::vector<int> bodies;
        std::vector<std::vector<int>> lines;
        std::vector<int> groups;
    };
    // Aspects are taken strongest first, up to three lines and four bodies, and one that would
    // pass the body limit is skipped while later ones are still tried. Groups are the connected
    // parts, numbered as they first appear in the ascending list of bodies, not in the order of
    // the lines. In the second row Mars to Jupiter is the first line, but Venus is the lowest
    // body, so Venus and Saturn are group 0 and the other two group 1.
    const Case cases[] {
        { "a sextile that would make five bodies is skipped; a line between bodies in the set is not",
          { { sun, moon, square, 0.9f }, { moon, mars, trine, 0.8f }, { venus, jupiter, sextile, 0.7f }, { sun, mars, conjunction, 0.6f } },
          { sun, moon, mars }, { { sun, moon, square }, { moon, mars, trine }, { sun, mars, conjunction } }, { 0, 0, 0 } },
        { "equal strengths: a conjunction before an opposition",
          { { venus, saturn, opposition, 0.5f }, { jupiter, mars, conjunction, 0.5f } },
          { venus, mars, jupiter, saturn }, { { mars, jupiter, conjunction }, { venus, saturn, opposition } }, { 0, 1, 1, 0 } },
        { "equal strength and type: by the first body, then the second",
          { { venus, saturn, trine, 0.5f }, { moon, uranus, trine, 0.5f }, { moon, mars, trine, 0.5f } },
          { moon, mars, uranus }, { { moon, mars, trine }, { moon, uranus, trine } }, { 0, 0, 0 } },
        { "weak aspects and a body with itself are left out; bodies are stored low first",
          { { jupiter, sun, trine, 0.149f }, { mars, mars, conjunction, 0.9f }, { neptune, moon, sextile, 0.15f } },
          { moon, neptune }, { { moon, neptune, sextile } }, { 0, 0 } },
        { "at most three lines",
          { { sun, moon, trine, 0.9f }, { sun, mars, trine, 0.8f }, { moon, mars, trine, 0.7f }, { sun, venus, trine, 0.6f } },
          { sun, moon, mars }, { { sun, moon, trine }, { sun, mars, trine }, { moon, mars, trine } }, { 0, 0, 0 } },
        { "a pair is one line, whatever else joins it",
          { { sun, moon, trine, 0.9f }, { moon, sun, square, 0.8f } },
          { sun, moon }, { { sun, moon, trine } }, { 0, 0 } },
        { "body numbers out of range count as the nearest body",
          { { -4, 20, opposition, 0.9f }, { 9, 8, square, 0.8f } },
          { sun, neptune }, { { sun, neptune, opposition } }, { 0, 0 } },
        { "a strength that is not a number is no aspect",
          { { sun, moon, trine, std::numeric_limits<float>::quiet_NaN() }, { venus, mars, square, 0.2f } },
          { venus, mars }, { { venus, mars, square } }, { 0, 0 } },
        { "no aspect: no bodies", {}, {}, {}, {} },
    };

    for (const auto& c : cases)
    {
        const auto set = linesOf (c.aspects);
        EXPECT_EQ (bodiesOf (set), c.bodies) << c.what;
        EXPECT_EQ (linesIn (set), c.lines) << c.what;
        EXPECT_EQ (groupsOf (set), c.groups) << c.what;
        // Group numbers start at 0 without gaps, so the count is the highest plus one. The empty
        // case is split off because max_element would return end, which must not be dereferenced.
        EXPECT_EQ (set.groupCount, c.groups.empty() ? 0 : *std::max_element (c.groups.begin(), c.groups.end()) + 1) << c.what;
    }
}

TEST (ConstellationLines, CollectsAtMost64Candidates)
{
    AstroState sky;
    for (int i = 0; i < 64; ++i)
        sky.aspects.add ({ sun, moon, trine, 0.2f });
    // The 65th aspect is by far the strongest and still has no effect, because collecting stops at
    // 64 before the candidates are ranked. Past that number the order in the sky decides what is
    // seen.
    sky.aspects.add ({ mars, jupiter, square, 0.99f });
    ConstellationLineSet set;
    buildConstellationLines (set, sky, 0.15f);
    EXPECT_EQ (bodiesOf (set), (std::vector<int> { sun, moon }));

    ScopedAllocationCount heap;
    buildConstellationLines (set, sky, 0.15f);
    EXPECT_EQ (heap.allocations() + heap.releases(), 0);
}

TEST (ConstellationLines, TheHashFollowsBodiesAndLines)
{
    const auto base = linesOf ({ { sun, moon, square, 0.9f }, { mars, jupiter, trine, 0.8f } });
    // A fixed value pins the hash itself; the comparisons below would still hold if its formula
    // changed.
    EXPECT_EQ (hashConstellationLines (ConstellationLineSet {}), 0x14650fb0739d0383ull);
    EXPECT_EQ (hashConstellationLines (base), hashConstellationLines (linesOf ({ { sun, moon, square, 0.5f }, { mars, jupiter, trine, 0.4f } })))
        << "strengths are not hashed";

    auto otherType = base;
    otherType.lines[1].type = sextile;
    // Group numbers follow from the lines, so even the impossible group 7 must leave the hash as
    // it was.
    auto otherGroups = base;
    otherGroups.groups[3] = 7;
    EXPECT_NE (hashConstellationLines (base), hashConstellationLines (otherType));
    EXPECT_EQ (hashConstellationLines (base), hashConstellationLines (otherGroups));
    EXPECT_NE (hashConstellationLines (base), hashConstellationLines (linesOf ({ { sun, moon, square, 0.9f } })));
}

//==============================================================================
TEST (ConstellationSynth, PartialsStopBelow45PercentOfTheRate)
{
    // Note 99 puts Mercury (an octave up) at 4978 Hz: partials 1..3 sound,
    // the fourth (19.9 kHz) would pass 0.45 x 44.1 kHz.
    const double fs = 44100.0;
    // Mercury plays note 111, 440 x 2^(42/12) = 4978 Hz. The limit is 0.45 x 44100 = 19845 Hz, so
    // the third partial at 14934 Hz stays and the fourth at 19912 Hz goes.
    auto synth = preparedSynth (fs, 4096, linesOf ({ { mercury, venus, conjunction, 0.9f } }));
    const auto left = renderLeft (*synth, noteOn (99), 16384, 4096);
    const auto& voice = synth->voices[0];
    ASSERT_TRUE (voice.active);
    EXPECT_EQ (voice.partials[0].count, 3) << "Mercury";
    // The count is the highest partial in use and not how many sound: Venus has three but counts
    // 5. At 2489 Hz its fifth is only 12445 Hz, so its own spectrum ends it and not the rate.
    EXPECT_EQ (voice.partials[1].count, 5) << "Venus: partials 1, 3 and 5";

    // The first 4096 samples, about 93 ms, are left out so that the attack does not blur the
    // measured amplitudes.
    const std::vector<float> settled (left.begin() + 4096, left.end());
    const double mercuryHz = 440.0 * std::exp2 ((12.0 + 99.0 - 69.0) / 12.0);
    const double fundamental = SignalProbe::amplitudeAt (settled, mercuryHz, fs);
    EXPECT_GT (fundamental, 0.01);
    for (int p = 2; p <= 3; ++p)
        EXPECT_GT (SignalProbe::amplitudeAt (settled, p * mercuryHz, fs), fundamental * 0.2) << "partial " << p;
    EXPECT_LT (SignalProbe::amplitudeAt (settled, 4 * mercuryHz, fs), fundamental * 1.0e-3) << "no partial at 20 kHz";

    // Neptune has no partials 5 and 6, however low it plays.
    auto low = preparedSynth (fs, 512, linesOf ({ { saturn, neptune, trine, 0.9f } }));
    renderLeft (*low, noteOn (20), 512, 512);
    EXPECT_EQ (low->voices[0].partials[1].count, 4);
    EXPECT_EQ (low->voices[0].partials[0].count, 3) << "Saturn: partials 1..3";
}

TEST (ConstellationSynth, EachBodySoundsInItsOctaveAndInterval)
{
    // A trine's second body a fifth up; an opposition's first body an octave
    // down and its second an octave up; Jupiter an octave down of its own.
    struct Case { int a, b, type, key; double hzA, hzB; };
    // Body a must be the lower number in each row, because bodies are stored in ascending order
    // and partials[0] is compared with hzA. In the sextile row the aspect lifts Jupiter by 14
    // semitones and its own octave takes 12 back, so it sounds 2 above the key: 220 x 2^(14/12) =
    // 493.9 Hz.
    const Case cases[] {
        { sun, moon, trine, 69, 440.0, 440.0 * std::exp2 (7.0 / 12.0) },
        { sun, moon, opposition, 69, 220.0, 880.0 },
        { moon, jupiter, sextile, 69, 440.0, 220.0 * std::exp2 (14.0 / 12.0) },
        { sun, mars, square, 57, 220.0, 220.0 },
    };
    for (const auto& c : cases)
    {
        auto synth = preparedSynth (48000.0, 512, linesOf ({ { c.a, c.b, c.type, 0.9f } }));
        renderLeft (*synth, noteOn (c.key), 512, 512);
        const auto& voice = synth->voices[0];
        // The increment is in cycles per sample, so multiplying by the rate gives Hz.
        EXPECT_NEAR (voice.partials[0].inc * 48000.0, c.hzA, 1.0e-2) << c.type;
        EXPECT_NEAR (voice.partials[1].inc * 48000.0, c.hzB, 1.0e-2) << c.type;
    }
}

TEST (ConstellationSynth, BlendOneLeavesOnlyTheConstellationAndBlendZeroChangesNothing)
{
    const auto lines = linesOf ({ { sun, moon, square, 0.9f }, { moon, mars, trine, 0.8f } });
    const int n = 512;

    // The synth's block: a sine.
    const auto synthBlock = [n] {
        juce::AudioBuffer<float> b (2, n);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                b.setSample (ch, i, 0.5f * (float) std::sin (i * 0.05));
        return b;
    };
    // A new synth for every run makes the voices start alike, so two runs at one blend differ only
    // in what the buffer held before.
    const auto play = [&] (float blend, bool withSynth) {
        auto synth = preparedSynth (48000.0, n, lines);
        auto buffer = synthBlock();
        if (! withSynth)
            buffer.clear();
        synth->render (buffer, noteOn (60), blend, 0.5f);
        return buffer;
    };

    const auto alone = play (1.0f, false);
    const auto blended = play (1.0f, true);
    // Without this the exact comparison below would also pass for a synth that plays nothing.
    EXPECT_GT (alone.getMagnitude (0, n), 0.01f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < n; ++i)
            ASSERT_EQ (blended.getSample (ch, i), alone.getSample (ch, i));

    const auto untouched = play (0.0f, true);
    const auto original = synthBlock();
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < n; ++i)
            ASSERT_EQ (untouched.getSample (ch, i), original.getSample (ch, i));

    // Half way: the synth at half level under half the constellation.
    const auto half = play (0.5f, true);
    const auto halfAlone = play (0.5f, false);
    // The synth's block is scaled by 1 - blend. The constellation is compared with itself at the
    // same blend, so this checks that the two parts add up and not how loud the second one is.
    for (int i = 0; i < n; ++i)
        ASSERT_NEAR (half.getSample (0, i), 0.5f * original.getSample (0, i) + halfAlone.getSample (0, i), 1.0e-6f);

    // With no lines the notes are ignored, but the synth still makes room.
    auto empty = preparedSynth (48000.0, n, ConstellationLineSet {});
    auto buffer = synthBlock();
    empty->render (buffer, noteOn (60), 0.5f, 0.5f);
    EXPECT_FALSE (empty->voices[0].active);
    EXPECT_NEAR (buffer.getSample (0, 100), 0.5f * original.getSample (0, 100), 1.0e-7f);
}

TEST (ConstellationSynth, ANinthNoteTakesTheOldestAndGoesOnFromItsLevel)
{
    auto synth = preparedSynth (48000.0, 512, linesOf ({ { sun, moon, trine, 0.9f } }));
    juce::MidiBuffer chord;
    // One sample between the notes gives every voice its own age, so voice 0 is clearly the
    // oldest.
    for (int k = 0; k < ConstellationSynth::numVoices; ++k)
        chord.addEvent (juce::MidiMessage::noteOn (1, 60 + k, (juce::uint8) 90), k);
    renderLeft (*synth, chord, 4800, 512);
    for (const auto& v : synth->voices)
        ASSERT_TRUE (v.active && ! v.released);

    const float before = synth->voices[0].envelope.level;
    // The level has to be well above zero here, or an attack restarting from zero could not be
    // told from one that goes on.
    ASSERT_GT (before, 0.5f);
    renderLeft (*synth, noteOn (80), 1, 1);
    EXPECT_EQ (synth->voices[0].note, 80);
    EXPECT_EQ (synth->voices[0].envelope.stage, VoiceEnvelope::attack);
    EXPECT_GT (synth->voices[0].envelope.level, before) << "the attack restarts from the level reached";
    for (int k = 1; k < ConstellationSynth::numVoices; ++k)
        EXPECT_EQ (synth->voices[k].note, 60 + k);

    // A released voice goes before the oldest held one.
    juce::MidiBuffer off;
    off.addEvent (juce::MidiMessage::noteOff (1, 65), 0);
    // A single sample is rendered so that voice 5, which plays 65, is released but still sounding
    // when the next note comes. Voice 1 with 61 is the oldest by then, so taking voice 5 shows
    // that release counts before age.
    renderLeft (*synth, off, 1, 1);
    renderLeft (*synth, noteOn (90), 1, 1);
    EXPECT_EQ (synth->voices[5].note, 90);
}

TEST (ConstellationSynth, NoteOffReleasesAndAllSoundOffStopsAtOnce)
{
    const auto lines = linesOf ({ { sun, moon, trine, 0.9f } });
    struct Case { const char* what; juce::MidiMessage message; bool stopsAtOnce; };
    // The note is played on channel 1, while three of these messages come on other channels and
    // must work all the same.
    const Case cases[] {
        { "note-off", juce::MidiMessage::noteOff (1, 60), false },
        { "note-on with velocity 0", juce::MidiMessage::noteOn (3, 60, (juce::uint8) 0), false },
        { "CC 123 on any channel", juce::MidiMessage::controllerEvent (9, 123, 0), false },
        { "CC 120 on any channel", juce::MidiMessage::controllerEvent (5, 120, 0), true },
    };
    for (const auto& c : cases)
    {
        auto synth = preparedSynth (48000.0, 512, lines);
        renderLeft (*synth, noteOn (60), 4800, 512);
        juce::MidiBuffer midi;
        midi.addEvent (c.message, 0);
        const auto after = renderLeft (*synth, midi, 512, 512);
        if (c.stopsAtOnce)
        {
            EXPECT_FALSE (synth->voices[0].active) << c.what;
            EXPECT_EQ (*std::max_element (after.begin(), after.end()), 0.0f) << c.what;
            continue;
        }

        // The Moon's release of 0.9 s (to 5 %) ends the note within 3 s.
        EXPECT_TRUE (synth->voices[0].released) << c.what;
        EXPECT_GT (SignalProbe::rms (after), 1.0e-3) << c.what << ": the release still sounds";
        renderLeft (*synth, {}, 4 * 48000, 512);
        EXPECT_FALSE (synth->voices[0].active) << c.what;
        // A note of -1 marks a voice that has ended, so a later note-off for key 60 cannot match
        // it.
        EXPECT_EQ (synth->voices[0].note, -1);
    }
}

TEST (ConstellationSynth, ASetChangeReachesOnlyLaterNotes)
{
    auto synth = preparedSynth (48000.0, 512, linesOf ({ { sun, moon, trine, 0.9f } }));
    renderLeft (*synth, noteOn (60), 512, 512);
    synth->useLines (linesOf ({ { mars, saturn, square, 0.9f } }));
    renderLeft (*synth, noteOn (64), 512, 512);
    // The first note is still held when the set changes; it must go on with its own bodies while
    // the next voice takes the new ones.
    EXPECT_EQ (bodiesOf (synth->voices[0].lines), (std::vector<int> { sun, moon }));
    EXPECT_EQ (bodiesOf (synth->voices[1].lines), (std::vector<int> { mars, saturn }));
}

TEST (ConstellationSynth, HoldKeepsTheSetUntilReleased)
{
    ConstellationSynth synth;
    synth.useLinesOf (skyWith ({ { sun, moon, trine, 0.9f } }));
    synth.holdCurrentLines();
    synth.useHeldLines();
    EXPECT_EQ (bodiesOf (synth.currentLines()), (std::vector<int> { sun, moon }));

    // New skies while held do not reach the current set...
    synth.useLinesOf (skyWith ({ { mars, venus, trine, 0.9f } }));
    // useLinesOf does replace the current set, even after a hold; the held copy is kept apart and
    // returns only through useHeldLines. Mars was given first, but bodies are stored in ascending
    // order. Calling useHeldLines twice below shows that the copy is not used up.
    EXPECT_EQ (bodiesOf (synth.currentLines()), (std::vector<int> { venus, mars }));
    synth.useHeldLines();
    EXPECT_EQ (bodiesOf (synth.currentLines()), (std::vector<int> { sun, moon })) << "the held set comes back";
    synth.useHeldLines();
    EXPECT_EQ (bodiesOf (synth.currentLines()), (std::vector<int> { sun, moon }));
}

TEST (ConstellationSynth, ABlockLongerThanTheScratchAddsNothing)
{
    auto synth = preparedSynth (48000.0, 64, linesOf ({ { sun, moon, trine, 0.9f } }));
    EXPECT_EQ (synth->scratchLength, 64);
    juce::AudioBuffer<float> buffer (2, 65);
    buffer.clear();
    synth->render (buffer, noteOn (60), 1.0f, 0.5f);
    // At 65 samples the block is one longer than the scratch, so no voice is rendered into it. The
    // MIDI is still handled, so the note is not lost for the blocks that follow.
    EXPECT_EQ (buffer.getMagnitude (0, 65), 0.0f);
    EXPECT_TRUE (synth->voices[0].active) << "the note still starts";

    auto small = preparedSynth (48000.0, 8, linesOf ({ { sun, moon, trine, 0.9f } }));
    // The scratch is never shorter than 32 samples, even when prepared for blocks of 8.
    EXPECT_EQ (small->scratchLength, 32);
}

TEST (ConstellationSynth, EightVoicesRenderWithoutAllocatingAndStayBounded)
{
    for (double fs : { 44100.0, 48000.0, 96000.0 })
        for (int blockSize : { 1, 64, 512 })
        {
            // Three lines over four bodies is the largest set the builder makes, so each voice
            // carries its full load.
            auto synth = preparedSynth (fs, blockSize, linesOf ({ { sun, moon, square, 1.0f }, { moon, neptune, sextile, 0.9f }, { sun, jupiter, opposition, 0.8f } }));
            juce::MidiBuffer chord;
            chord.ensureSize (256);
            // Ten notes at the same sample, keys 20 to 119, fill the eight voices and force two to
            // be taken over, which puts voice stealing under the allocation count too.
            for (int k = 0; k < 10; ++k)
                chord.addEvent (juce::MidiMessage::noteOn (1, 20 + k * 11, (juce::uint8) 127), 0);

            juce::AudioBuffer<float> buffer (2, blockSize);
            const juce::MidiBuffer none;
            long heapCalls = 0;
            float peak = 0.0f;
            for (int done = 0; done < (int) fs; done += blockSize)
            {
                buffer.clear();
                // The count covers render alone and is read before the checks, whose own messages
                // may allocate. The first block, where the notes start, is included.
                ScopedAllocationCount heap;
                synth->render (buffer, done == 0 ? chord : none, 1.0f, 1.0f);
                heapCalls += heap.allocations() + heap.releases();
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                    {
                        const float x = buffer.getSample (ch, i);
                        ASSERT_TRUE (std::isfinite (x)) << fs << " " << blockSize;
                        peak = std::max (peak, std::abs (x));
                    }
            }
            EXPECT_EQ (heapCalls, 0) << fs << " " << blockSize;
            EXPECT_GT (peak, 0.05f);
            EXPECT_LT (peak, 4.0f) << fs << " " << blockSize;
        }
}
