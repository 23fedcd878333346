// The synth through the real processor: notes from the host's MIDI and from
// the on-screen keyboard, offline at the common rates and block sizes.
#include "OfflineProcessor.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/SignalProbe.h"
#include "tests/support/TestArtifacts.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
using Slot = RawParameterTable::Slot;

// The Orbit wave alone on osc 1 in the plainest voice, with the given
// bodies sounding at full level.
void useOrbit (CorvaneProcessor& p, int tonic, float frame, std::initializer_list<int> bodies)
{
    usePlainSine (p);
    setRaw (p, Slot::osc1Wave, 5.0f);
    setRaw (p, Slot::orbitTonic, (float) tonic);
    setRaw (p, Slot::orbitFrame, frame);
    for (int b = 0; b < 9; ++b)
        setRaw (p, Slot::orbitLvl0 + b, 0.0f);
    for (int b : bodies)
        setRaw (p, Slot::orbitLvl0 + b, 1.0f);
}

void writeWav (const Take& take, const juce::String& name)
{
    auto file = getTestArtifactsFolder().getChildFile (name);
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), take.rate, 2, 24, {}, 0));
    ASSERT_NE (writer, nullptr);
    const float* channels[] { take.left.data(), take.right.data() };
    writer->writeFromFloatArrays (channels, 2, (int) take.left.size());
}
} // namespace

TEST (SynthRender, ANotePlaysAtItsPitchAtEveryRateAndBlockSize)
{
    struct Case { double rate; int blockSize; int note; double hz; };
    const Case cases[] {
        { 44100.0, 512, 69, 440.0 }, { 48000.0, 1, 57, 220.0 }, { 48000.0, 64, 81, 880.0 },
        { 96000.0, 4096, 45, 110.0 }, { 44100.0, 333, 60, 261.6255653 }, { 96000.0, 32, 93, 1760.0 },
    };
    for (const auto& c : cases)
    {
        auto p = quietProcessor (c.rate, c.blockSize);
        usePlainSine (*p);
        const auto take = renderTake (*p, (int) (0.6 * c.rate), c.blockSize,
                                      { { 100, juce::MidiMessage::noteOn (1, c.note, (juce::uint8) 100) } });
        const auto held = slice (take.left, 0.1, 0.6, c.rate);
        EXPECT_NEAR (12.0 * std::log2 (SignalProbe::crossingFrequency (held, c.rate) / c.hz), 0.0, 0.002)
            << c.rate << " Hz, blocks of " << c.blockSize;
        EXPECT_GT (SignalProbe::rms (held), 0.01);
        for (size_t i = 0; i < 100; ++i)
            ASSERT_EQ (take.left[i], 0.0f) << "silent before the note, " << i;
    }
}

TEST (SynthRender, TheOnScreenKeyboardPlaysTheSynth)
{
    auto p = quietProcessor (48000.0, 512);
    usePlainSine (*p);
    p->keyboardState.noteOn (1, 69, 0.8f);
    const auto held = slice (renderTake (*p, 24000, 512, {}).left, 0.1, 0.5, 48000.0);
    EXPECT_NEAR (SignalProbe::crossingFrequency (held, 48000.0), 440.0, 0.1);

    p->keyboardState.noteOff (1, 69, 0.0f);
    setRaw (*p, Slot::aenvRelease, 0.01f);
    const auto after = slice (renderTake (*p, 24000, 512, {}).left, 0.2, 0.5, 48000.0);
    EXPECT_LT (SignalProbe::rms (after), 1.0e-5);
}

TEST (SynthRender, BendAndTheBendRangeReachTheVoices)
{
    auto p = quietProcessor (48000.0, 256);
    usePlainSine (*p);
    setRaw (*p, Slot::bendRange, 12.0f);
    const auto take = renderTake (*p, 48000, 256,
                                  { { 0, juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100) },
                                    { 0, juce::MidiMessage::pitchWheel (1, 0) } });
    EXPECT_NEAR (SignalProbe::crossingFrequency (slice (take.left, 0.2, 1.0, 48000.0), 48000.0), 220.0, 0.1);
}

// The output ceiling folds every finite sample into full scale, so the level
// is measured with it off: the busiest playing, 24 chords of seven-voice
// unison at full velocity through a resonant, driven filter, peaks at about
// +6.5 dB over full scale, and must stay within +12 dB (four times full
// scale), where a voice or filter running away would take it far beyond.
TEST (SynthRender, BusyPlayingStaysFiniteAndWithinTwelveDecibelsOfFullScaleEverywhere)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (int blockSize : { 1, 64, 480, 4096 })
        {
            auto p = quietProcessor (rate, blockSize);
            setRaw (*p, Slot::ceilingOn, 0.0f);
            setRaw (*p, Slot::uniVoices, 7.0f);
            setRaw (*p, Slot::oscSub, 1.0f);
            setRaw (*p, Slot::oscNoise, 0.5f);
            setRaw (*p, Slot::filtReso, 20.0f);
            setRaw (*p, Slot::filtDrive, 1.0f);
            setRaw (*p, Slot::chordMode, 4.0f);
            setRaw (*p, Slot::aenvAttack, 0.001f);

            std::vector<std::pair<int, juce::MidiMessage>> events;
            const int length = (int) rate;
            for (int k = 0; k < 24; ++k)
            {
                const int at = k * length / 24;
                events.push_back ({ at, juce::MidiMessage::noteOn (1 + k % 3, 24 + 4 * k, (juce::uint8) 127) });
                events.push_back ({ at + 7, juce::MidiMessage::pitchWheel (1 + k % 3, (k * 2731) % 16384) });
                events.push_back ({ at + 9, juce::MidiMessage::controllerEvent (1, 74, (k * 37) % 128) });
                events.push_back ({ at + 11, juce::MidiMessage::channelPressureChange (2, 127) });
                if (k % 4 == 3)
                    events.push_back ({ at + 13, juce::MidiMessage::noteOff (1 + (k - 3) % 3, 24 + 4 * (k - 3)) });
            }
            const auto take = renderTake (*p, length, blockSize, events);
            float peak = 0.0f;
            for (size_t i = 0; i < take.left.size(); ++i)
            {
                ASSERT_TRUE (std::isfinite (take.left[i]) && std::isfinite (take.right[i])) << rate << " " << blockSize << " " << i;
                peak = std::max ({ peak, std::abs (take.left[i]), std::abs (take.right[i]) });
            }
            EXPECT_LE (peak, 4.0f) << rate << " " << blockSize;
            EXPECT_GT (peak, 0.1f) << rate << " " << blockSize;
        }
    }
}

TEST (SynthRender, PlayingAllocatesNothing)
{
    auto p = quietProcessor (48000.0, 512);
    setRaw (*p, Slot::chordMode, 5.0f);
    setRaw (*p, Slot::chordStrum, 0.03f);
    setRaw (*p, Slot::osc2Wave, 4.0f);   // Helio

    juce::AudioBuffer<float> buffer (2, 512);
    std::vector<juce::MidiBuffer> blocks (32);
    for (size_t b = 0; b < blocks.size(); ++b)
    {
        blocks[b].ensureSize (2048);
        blocks[b].addEvent (juce::MidiMessage::noteOn (1, 36 + (int) b * 2, (juce::uint8) 110), (int) b * 13);
        blocks[b].addEvent (juce::MidiMessage::controllerEvent (1, 64, b % 8 < 4 ? 127 : 0), 100);
        blocks[b].addEvent (juce::MidiMessage::noteOff (1, 36 + (int) b * 2 - 6), 300);
    }

    for (int warm = 0; warm < 2; ++warm)
    {
        juce::MidiBuffer none;
        p->processBlock (buffer, none);
    }

    ScopedAllocationCount heap;
    for (size_t b = 0; b < blocks.size(); ++b)
    {
        setRaw (*p, Slot::voiceMode, b >= 20 ? 1.0f : 0.0f);
        p->processBlock (buffer, blocks[b]);
    }
    EXPECT_EQ (heap.allocations(), 0);
    EXPECT_EQ (heap.releases(), 0);
}

TEST (SynthRender, TheDefaultPatchSoundsLikeAFinishedInstrument)
{
    // A chord over a bass note, held two seconds, then three seconds of
    // release: the default patch as a player first hears it, effects and
    // all, on a middling sky.
    auto p = quietProcessor (48000.0, 512);
    const double fs = 48000.0;
    const int off = (int) (2.5 * fs);
    std::vector<std::pair<int, juce::MidiMessage>> events;
    for (int note : { 48, 60, 64, 67 })
    {
        events.push_back ({ (int) (0.5 * fs), juce::MidiMessage::noteOn (1, note, (juce::uint8) 100) });
        events.push_back ({ off, juce::MidiMessage::noteOff (1, note) });
    }
    const auto chord = renderTake (*p, (int) (6.0 * fs), 512, events);
    writeWav (chord, "default-patch-chord.wav");

    auto q = quietProcessor (48000.0, 512);
    const auto single = renderTake (*q, (int) (6.0 * fs), 512,
                                    { { (int) (0.5 * fs), juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100) },
                                      { off, juce::MidiMessage::noteOff (1, 57) } });
    writeWav (single, "default-patch-a3.wav");

    // Level: a held note well below full scale, a four-note chord with
    // headroom for the effects and never near the ceiling.
    const auto held = slice (single.left, 1.0, 2.5, fs);
    const double heldDb = decibels (SignalProbe::rms (held));
    EXPECT_GT (heldDb, -30.0);
    EXPECT_LT (heldDb, -14.0);
    float chordPeak = 0.0f;
    for (size_t i = 0; i < chord.left.size(); ++i)
        chordPeak = std::max ({ chordPeak, std::abs (chord.left[i]), std::abs (chord.right[i]) });
    EXPECT_GT (decibels (chordPeak), -12.0);
    EXPECT_LT (chordPeak, 0.85f);

    // Envelope: a soft swell of about a quarter second; after the key, the
    // release with the echoes and the room, falling all the way to silence.
    auto windowDb = [&] (double from, double length) { return decibels (SignalProbe::rms (slice (single.left, from, from + length, fs))); };
    EXPECT_LT (windowDb (0.5, 0.05), heldDb - 6.0) << "the note swells in";
    EXPECT_GT (windowDb (0.75, 0.25), heldDb - 3.0) << "full within 0.35 s";
    EXPECT_LT (windowDb (3.5, 0.2), heldDb - 10.0) << "a second into the release";
    EXPECT_GT (windowDb (3.5, 0.2), heldDb - 40.0) << "still ringing";
    EXPECT_LT (windowDb (4.8, 0.2), windowDb (3.5, 0.2) - 6.0) << "the tail falls";
    EXPECT_LT (windowDb (4.8, 0.2), -40.0);
    EXPECT_LT (windowDb (5.8, 0.2), -70.0);

    // Alive while held: unison beating, drift and the slow pulse move the level
    // a little.
    double quietest = 300.0, loudest = -300.0;
    for (double t = 1.0; t < 2.4; t += 0.05)
    {
        quietest = std::min (quietest, windowDb (t, 0.05));
        loudest = std::max (loudest, windowDb (t, 0.05));
    }
    EXPECT_GT (loudest - quietest, 1.0);
    EXPECT_LT (loudest - quietest, 20.0);

    // Spectrum: a rich harmonic tone on A3 (220 Hz), strongest at the
    // fundamental, warm on top, nothing between the harmonics.
    const double f0 = 220.0;
    const double fundamental = SignalProbe::amplitudeAt (held, f0, fs);
    int strongHarmonics = 0;
    for (int h = 2; h <= 16; ++h)
    {
        const double a = SignalProbe::amplitudeAt (held, f0 * h, fs);
        EXPECT_LT (a, fundamental) << h;
        strongHarmonics += decibels (a / fundamental) > -40.0 ? 1 : 0;
    }
    EXPECT_GE (strongHarmonics, 5) << "not a bare sine";
    for (double hz : { 6000.0, 8000.0, 12000.0, 18000.0 })
        EXPECT_LT (decibels (SignalProbe::amplitudeAt (held, hz, fs) / fundamental), -60.0) << hz;
    for (double between : { 1.5, 2.5, 3.5 })
        EXPECT_LT (decibels (SignalProbe::amplitudeAt (held, f0 * between, fs) / fundamental), -50.0) << between;
    EXPECT_LT (std::abs (SignalProbe::mean (held)), 1.0e-3) << "no offset";

    // Stereo: wide, but a mono sum keeps the note (no more than the 3 dB two
    // unrelated sides lose).
    const auto heldRight = slice (single.right, 1.0, 2.5, fs);
    double lr = 0.0, ll = 0.0, rr = 0.0;
    for (size_t i = 0; i < held.size(); ++i)
    {
        lr += (double) held[i] * heldRight[i];
        ll += (double) held[i] * held[i];
        rr += (double) heldRight[i] * heldRight[i];
    }
    const double correlation = lr / std::sqrt (ll * rr);
    EXPECT_GT (correlation, -0.3);
    EXPECT_LT (correlation, 0.95);
    const double monoLevel = std::sqrt ((ll + rr + 2.0 * lr) / 4.0), sideLevel = std::sqrt ((ll + rr) / 2.0);
    EXPECT_GT (monoLevel / sideLevel, 0.5);

    std::printf ("default patch: held A3 %.1f dBFS RMS (%.1f dB of movement), chord peak %.1f dBFS, "
                 "%d harmonics within 40 dB, stereo correlation %.2f\n",
                 heldDb, loudest - quietest, decibels (chordPeak), strongHarmonics, correlation);
}

TEST (SynthRender, TheOrbitWavePlaysAtItsPitchAtEveryRateAndBlockSize)
{
    // The year alone, the tonic, in a frame fixed to the stars: one turn of
    // the Sun per cycle of the note.
    struct Case { double rate; int blockSize; int note; double hz; };
    const Case cases[] {
        { 44100.0, 512, 69, 440.0 }, { 48000.0, 1, 57, 220.0 }, { 48000.0, 333, 45, 110.0 },
        { 96000.0, 4096, 81, 880.0 }, { 96000.0, 64, 33, 55.0 },
    };
    for (const auto& c : cases)
    {
        auto p = quietProcessor (c.rate, c.blockSize);
        useOrbit (*p, 0, 0.0f, { 0 });
        const auto take = renderTake (*p, (int) (0.6 * c.rate), c.blockSize,
                                      { { 100, juce::MidiMessage::noteOn (1, c.note, (juce::uint8) 100) } });
        const auto held = slice (take.left, 0.2, 0.6, c.rate);
        EXPECT_NEAR (12.0 * std::log2 (SignalProbe::crossingFrequency (held, c.rate) / c.hz), 0.0, 0.005)
            << c.rate << " Hz, blocks of " << c.blockSize;
        EXPECT_GT (SignalProbe::rms (held), 0.02);
        EXPECT_LT (std::abs (SignalProbe::mean (held)), 1.0e-3);
    }
}

TEST (SynthRender, TheBrightestBodyOfTheSkyTakesTheNote)
{
    // The Sun and Venus on circles without the distance law: Venus shows its
    // own turn (1.625538 a year) and the year. Whichever the sky shows
    // brighter is the tonic "Brightest" puts on the note; the other sounds at
    // its true ratio to it.
    const double fs = 48000.0, note = 220.0, venus = 1.625538;
    const auto play = [&] (int brightest)
    {
        auto p = quietProcessor (fs, 512);
        useOrbit (*p, 9, 0.0f, { 0, 3 });
        setRaw (*p, Slot::orbitLaw, 0.0f);
        setRaw (*p, Slot::orbitEcc, 0.0f);
        SkyModRecord sky;
        sky.brightnessGain[brightest] = 3.0f;
        p->skyMod.publish (sky);
        const auto take = renderTake (*p, (int) fs, 512, { { 0, juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100) } });
        return slice (take.left, 0.3, 1.0, fs);
    };

    const auto venusBright = play (3), sunBright = play (0);
    const auto level = [&] (const std::vector<float>& x, double hz) { return decibels (SignalProbe::amplitudeAt (x, hz, fs) / SignalProbe::rms (x)); };
    EXPECT_GT (level (venusBright, note), -12.0) << "Venus's turn on the note";
    EXPECT_GT (level (venusBright, note / venus), -12.0) << "the year below it";
    EXPECT_LT (level (venusBright, note * venus), -60.0);
    EXPECT_GT (level (sunBright, note), -12.0) << "the year on the note";
    EXPECT_GT (level (sunBright, note * venus), -20.0) << "Venus above it, three times dimmer";
    EXPECT_LT (level (sunBright, note / venus), -60.0);
}

// Measured before the ceiling, which would fold anything finite into full
// scale: chords of the Orbit wave on both oscillators peak at up to +17 dB
// over full scale while their shape changes every few milliseconds, and must
// stay within +24 dB (16 times full scale); partials rebuilt wrongly inside
// a block would take them far beyond.
TEST (SynthRender, OrbitPlayingStaysFiniteBoundedAndAllocatesNothingWhileItsShapeIsAutomated)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (int blockSize : { 1, 64, 480, 4096 })
        {
            auto p = quietProcessor (rate, blockSize);
            setRaw (*p, Slot::ceilingOn, 0.0f);
            setRaw (*p, Slot::osc1Wave, 5.0f);
            setRaw (*p, Slot::osc2Wave, 5.0f);
            setRaw (*p, Slot::orbitEcc, 3.0f);
            setRaw (*p, Slot::aenvAttack, 0.001f);
            setRaw (*p, Slot::chordMode, 4.0f);

            juce::AudioBuffer<float> buffer (2, blockSize);
            // Every 2048 samples a note somewhere between A0 and C8 starts, and
            // the one two before it ends.
            std::vector<juce::MidiBuffer> blocks (64);
            for (size_t b = 0; b < blocks.size(); ++b)
            {
                blocks[b].ensureSize (256);
                blocks[b].addEvent (juce::MidiMessage::noteOn (1, 21 + (int) (b * 37) % 88, (juce::uint8) 127), 0);
                if (b >= 2)
                    blocks[b].addEvent (juce::MidiMessage::noteOff (1, 21 + (int) ((b - 2) * 37) % 88), 0);
            }
            juce::MidiBuffer none;

            // A third of a second, the shape changing every block (every 64
            // samples in the smallest blocks), the notes every few blocks.
            const int totalBlocks = (int) (rate / 3.0 / blockSize) + 1;
            const int perChange = std::max (1, 64 / blockSize);
            float peak = 0.0f;
            ScopedAllocationCount heap;
            for (int b = 0; b < totalBlocks; ++b)
            {
                // Law, soften and frame as a host automates them: the bank
                // builds its partials again inside the block.
                const int change = b / perChange;
                setRaw (*p, Slot::orbitLaw, (float) (change % 9) * 0.5f);
                setRaw (*p, Slot::orbitSoften, (float) (change % 5) * 0.25f);
                setRaw (*p, Slot::orbitFrame, (float) (change % 7) / 6.0f);
                setRaw (*p, Slot::orbitTonic, (float) (change % 10));
                setRaw (*p, Slot::orbitFold, (float) ((change / 3) % 2));
                buffer.clear();
                auto& midi = blocks[(size_t) (b * blockSize / 2048) % blocks.size()];
                p->processBlock (buffer, b * blockSize % 2048 < blockSize ? midi : none);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                    {
                        const float x = buffer.getSample (ch, i);
                        ASSERT_TRUE (std::isfinite (x)) << rate << " " << blockSize << " block " << b;
                        peak = std::max (peak, std::abs (x));
                    }
            }
            EXPECT_EQ (heap.allocations(), 0) << rate << " " << blockSize;
            EXPECT_EQ (heap.releases(), 0) << rate << " " << blockSize;
            EXPECT_LE (peak, 16.0f) << rate << " " << blockSize;
            EXPECT_GT (peak, 0.05f) << rate << " " << blockSize;
        }
    }
}

TEST (SynthRender, AMinuteOfAnOrbitClockFasterThanTheSampleRateLeavesTheNextNoteSound)
{
    // Tonic Neptune in a frame fixed to the stars runs the clock at 20 times
    // the note: at G9 the Earth steps five orbits per sample, at D#7 just
    // more than one. Every body is then past the band and silent, but the
    // orbits keep turning. Half a minute of each, held in mono, then legato
    // down to D#5, where the bodies sound again from where their orbits
    // have come to.
    const double fs = 48000.0;
    auto p = quietProcessor (fs, 512);
    useOrbit (*p, 8, 0.0f, { 0, 1, 2, 3, 4, 5, 6, 7, 8 });
    setRaw (*p, Slot::voiceMode, 1.0f);
    setRaw (*p, Slot::glideTime, 0.0f);

    const int perHalfMinute = (int) (30.0 * fs / 512);
    juce::AudioBuffer<float> buffer (2, 512);
    std::vector<float> last;
    float peak = 0.0f;
    for (int b = 0; b < 2 * perHalfMinute + 100; ++b)
    {
        juce::MidiBuffer midi;
        if (b == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 127, (juce::uint8) 100), 0);
        if (b == perHalfMinute)
            midi.addEvent (juce::MidiMessage::noteOn (1, 99, (juce::uint8) 100), 0);
        if (b == 2 * perHalfMinute)
        {
            for (int k = 0; k < 9; ++k)
            {
                EXPECT_TRUE (p->voices.voices[0].orbitOsc.earthPhase[k] >= 0.0 && p->voices.voices[0].orbitOsc.earthPhase[k] < 1.0);
                EXPECT_TRUE (p->voices.voices[0].orbitOsc.bodyPhase[k] >= 0.0 && p->voices.voices[0].orbitOsc.bodyPhase[k] < 1.0);
            }
            EXPECT_EQ (peak, 0.0f) << "silent while past the band";
            midi.addEvent (juce::MidiMessage::noteOn (1, 75, (juce::uint8) 100), 0);
        }
        buffer.clear();
        p->processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            peak = std::max (peak, buffer.getMagnitude (ch, 0, 512));
        ASSERT_TRUE (std::isfinite (peak)) << b;
        if (b > 2 * perHalfMinute + 20)
            last.insert (last.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 512);
    }
    EXPECT_GT (SignalProbe::rms (last), 0.02) << "D#5 sounds";
    EXPECT_LE (peak, 1.0f);
}
