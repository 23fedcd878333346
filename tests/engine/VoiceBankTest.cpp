/*
 * Drives a voice bank with timed MIDI and checks which voice it starts, glides, releases or stops,
 * and on which sample. Most tests put a recording double in place of the real voice: Script cuts a
 * list of events into blocks, the bank hands each call to a voice, and the double logs it and
 * fills in its position at its next render. The log is one static pointer shared by all doubles,
 * so only the Script constructed last may be playing. The closing tests use real voices and
 * measure the rendered audio and the heap use.
 */
#include "engine/MtsClient.h"
#include "engine/VoiceBank.h"

#include "VoiceTestSupport.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/ScopedFakeTuningMaster.h"
#include "tests/support/SignalProbe.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
    // What the bank asked of a voice, and on which sample it took effect.
    struct VoiceCall
    {
        char what;          // 'S' start, 'L' legato, 'R' release, 'X' stop at once
        int voice;
        int note;
        float velocity;
        // An absolute sample on the script's clock. It is -1 from the call until the voice next
        // renders, and stays -1 if that voice is not rendered again.
        long position;

        bool operator== (const VoiceCall& o) const
        {
            // Velocity alone gets a tolerance, because the expected values are products such as
            // 0.93f * 64 / 127.0f, which can round differently from the bank's own arithmetic.
            // Everything else, the sample position included, must match exactly.
            return what == o.what && voice == o.voice && note == o.note && std::abs (velocity - o.velocity) < 1.0e-6f
                   && position == o.position;
        }
    };

    // Found by gtest when a comparison fails, so that a mismatch prints calls in words instead of
    // raw bytes.
    std::ostream& operator<< (std::ostream& os, const VoiceCall& c)
    {
        return os << c.what << " voice " << c.voice << " note " << c.note << " vel " << c.velocity << " @" << c.position;
    }

    // A voice double: it keeps the fields the bank reads and writes and logs
    // every start and release. A call takes effect on the first sample the
    // voice renders after it, which the log records once it is known.
    struct RecordingVoice
    {
        // Must point to a live vector before any start, glide or stop reaches a voice, since
        // record() uses it without a check. Script sets it on construction and resets it to null
        // on destruction.
        static inline std::vector<VoiceCall>* log = nullptr;
        static inline long blockStart = 0;   // where the block being processed starts

        int32_t channel = 1;
        float noteBend = 0.0f, pressure = 0.0f, timbre = 0.5f;
        int32_t note = -1;
        float velocity = 0.0f;
        uint32_t age = 0;
        bool active = false, releasing = false;
        VoiceEnvelope ampEnv, filterEnv;
        float targetPitch = 60.0f;
        int index = -1;
        float bendSeen = 0.0f;   // the settings' bend at the last render
        // Indices into the log of calls not yet given a sample. Indices are kept rather than
        // pointers because the log's vector may move its elements as it grows.
        std::vector<size_t> unplaced;

        void prepare (double, const SkyWavetable*, int voiceIndex, const MtsClient*)
        {
            index = voiceIndex;
            active = releasing = false;
        }

        void startNote (int n, float v, uint32_t a)
        {
            note = n;
            velocity = v;
            age = a;
            targetPitch = (float) n;
            active = true;
            releasing = false;
            ampEnv.stage = filterEnv.stage = VoiceEnvelope::attack;
            // The double never advances its envelope, so the level stays at 1 until a stop at once
            // zeroes it or a test sets it by hand. This lets the stealing test choose exactly how
            // loud each voice appears to be.
            ampEnv.level = 1.0f;
            noteBend = pressure = 0.0f;
            timbre = 0.5f;
            record ('S', v);
        }

        // Changes the note without touching the envelope stages, age, velocity or pressure, which
        // is what sets a glide apart from a start. It is logged with velocity 0, so expected 'L'
        // entries carry 0 as well.
        void setNote (int n)
        {
            note = n;
            targetPitch = (float) n;
            releasing = false;
            record ('L', 0.0f);
        }

        void stopNote (bool allowTailOff)
        {
            if (allowTailOff)
            {
                // The voice stays active here. As render() never finishes a tail, a released
                // double remains occupied until it is started again or stopped at once.
                ampEnv.stage = filterEnv.stage = VoiceEnvelope::release;
                releasing = true;
                record ('R', 0.0f);
            }
            else
            {
                ampEnv.stage = filterEnv.stage = VoiceEnvelope::idle;
                ampEnv.level = 0.0f;
                active = releasing = false;
                record ('X', 0.0f);
            }
        }

        void render (juce::AudioBuffer<float>&, int start, int, const VoiceSettings& settings)
        {
            // Copied at render time, so a test can tell that the bend reached the voices through
            // their settings and not just the bank's own field.
            bendSeen = settings.bendSemitones;
            // The start offset is relative to the block, so the block's own start is added. With
            // blocks of 256, a note due on sample 580 falls in the block from 512 with start 68,
            // and 512 + 68 gives 580. The result is right only if the bank splits its rendering at
            // each event.
            for (auto i : unplaced)
                (*log)[i].position = blockStart + start;
            unplaced.clear();
        }

    private:
        void record (char what, float v)
        {
            unplaced.push_back (log->size());
            log->push_back ({ what, index, note, v, -1 });
        }
    };

    using RecordingBank = VoiceBankOf<RecordingVoice>;

    // Full velocity by default, which the log shows as 1.0f; a velocity of 64 shows as 64 /
    // 127.0f.
    juce::MidiMessage noteOn (int note, int velocity = 127, int channel = 1)
    {
        return juce::MidiMessage::noteOn (channel, note, (juce::uint8) velocity);
    }
    juce::MidiMessage noteOff (int note, int channel = 1) { return juce::MidiMessage::noteOff (channel, note); }
    juce::MidiMessage pedal (bool down) { return juce::MidiMessage::controllerEvent (1, 64, down ? 127 : 0); }

    // Plays a MIDI script (events at absolute sample positions) through a
    // bank in blocks, logging what its voices were asked to do.
    class Script
    {
    public:
        explicit Script (RecordingBank& b, double rate = 48000.0) : bank (b)
        {
            // Takes the log over from any earlier Script. A test with several banks therefore
            // finishes playing and checking one before it constructs the next.
            RecordingVoice::log = &calls;
            bank.prepare (rate, nullptr, nullptr);
        }

        ~Script() { RecordingVoice::log = nullptr; }

        // Only stores the event; nothing reaches the bank until playUntil() passes its position.
        // Events may be added between calls of playUntil(), but one placed before the current time
        // is never delivered.
        Script& at (long position, const juce::MidiMessage& m)
        {
            events.push_back ({ position, m });
            return *this;
        }

        // Renders up to the absolute sample position `end` in blocks.
        void playUntil (long end, int blockSize = 256)
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            while (now < end)
            {
                // The last block is cut short so that playback stops exactly at the end: playing
                // to 2000 in blocks of 256 gives seven full blocks and one of 208.
                const int n = (int) std::min<long> (blockSize, end - now);
                juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, 0, n);
                juce::MidiBuffer midi;
                // The whole list is searched for every block, and the half-open range gives each
                // event to exactly one block. Events on the same sample keep the order in which
                // they were added, which decides which key gets the first voice.
                for (const auto& e : events)
                    if (e.position >= now && e.position < now + n)
                        midi.addEvent (e.message, (int) (e.position - now));
                // Has to be set before process(), as the voices read it while they render.
                RecordingVoice::blockStart = now;
                bank.process (view, midi);
                now += n;
            }
        }

        // Forgets the calls so far (and those still waiting for their sample).
        void clear()
        {
            // The waiting indices must go together with the calls: left behind, they would make
            // the next render write past the end of the emptied log. The clock and the event list
            // are kept, so the script carries on from where it was.
            calls.clear();
            for (auto& voice : bank.voices)
                voice.unplaced.clear();
        }

        std::vector<VoiceCall> calls;

    private:
        struct Event { long position; juce::MidiMessage message; };
        RecordingBank& bank;
        std::vector<Event> events;
        long now = 0;
    };

    // Intervals are semitones from the played key and the strum is in seconds per chord position.
    // The list must fit the settings' interval array, which is not checked here; entries beyond
    // the new count keep their old values.
    void useChord (VoiceSettings& s, std::initializer_list<int> intervals, float strum = 0.0f)
    {
        int i = 0;
        for (int v : intervals)
            s.chordIntervals[i++] = v;
        s.chordCount = (int) intervals.size();
        s.chordStrum = strum;
    }

    std::unique_ptr<RecordingBank> recordingBank() { return std::make_unique<RecordingBank>(); }
}

TEST (VoiceBank, AMajorChordWithoutStrumStartsItsNotesBeforeTheKeyOnOneSample)
{
    auto bank = recordingBank();
    useChord (bank->settings, { 0, 4, 7 });
    Script script (*bank);
    script.at (100, noteOn (60)).at (1000, noteOff (60)).playUntil (2000);

    // Each chord position is 0.07 softer than the one before: interval 4 is at position 1 and gets
    // 0.93, interval 7 at position 2 gets 0.86. The key comes last in the starts and also in the
    // releases.
    const std::vector<VoiceCall> expected {
        { 'S', 0, 64, 0.93f, 100 }, { 'S', 1, 67, 0.86f, 100 }, { 'S', 2, 60, 1.0f, 100 },
        { 'R', 0, 64, 0, 1000 }, { 'R', 1, 67, 0, 1000 }, { 'R', 2, 60, 0, 1000 },
    };
    EXPECT_EQ (script.calls, expected);
    // Ages count the starts, so the key, started third, is the youngest with age 3.
    EXPECT_EQ (bank->voices[0].age, 1u);
    EXPECT_EQ (bank->voices[2].age, 3u);
    // Releasing the key empties its list of remembered chord notes.
    EXPECT_EQ (bank->chordMemory[60].count, 0);
}

TEST (VoiceBank, AStrumOfTenMillisecondsPlacesTheChordNotesOnTheirSamples)
{
    auto bank = recordingBank();
    useChord (bank->settings, { 0, 4, 7 }, 0.01f);
    Script script (*bank);
    script.at (100, noteOn (60)).playUntil (1200, 256);
    // At 48000 Hz a strum of 0.01 s is 480 samples per position, hence 100, 580 and 1060. Unlike
    // the chord without strum, the key now starts first.
    const std::vector<VoiceCall> strum {
        { 'S', 0, 60, 1.0f, 100 }, { 'S', 1, 64, 0.93f, 580 }, { 'S', 2, 67, 0.86f, 1060 },
    };
    EXPECT_EQ (script.calls, strum) << "across blocks of 256";

    // Released 500 samples after the key: the key and 64 release, 67 never starts.
    auto second = recordingBank();
    useChord (second->settings, { 0, 4, 7 }, 0.01f);
    Script cut (*second);
    cut.at (100, noteOn (60)).at (600, noteOff (60)).playUntil (4000, 64);
    // The note 67 was due on sample 1060 but the key goes up at 600, so its queued start has to be
    // dropped; otherwise it would sound with no key left to release it.
    const std::vector<VoiceCall> cancelled {
        { 'S', 0, 60, 1.0f, 100 }, { 'S', 1, 64, 0.93f, 580 }, { 'R', 1, 64, 0, 600 }, { 'R', 0, 60, 0, 600 },
    };
    EXPECT_EQ (cut.calls, cancelled);
    for (const auto& p : second->pending)
        EXPECT_FALSE (p.active);

    // A key pressed again cancels its unfinished strum and starts a new one.
    auto third = recordingBank();
    useChord (third->settings, { 0, 4, 7 }, 0.01f);
    Script again (*third);
    again.at (0, noteOn (60)).at (700, noteOn (60, 64)).playUntil (3000, 512);
    // The second press at 700 comes before the first strum's 67 at 1060, which therefore never
    // appears. The new strum counts from 700, giving 1180 and 1660, and scales with the new
    // velocity. Notes 60 and 64 take their own voices 0 and 1 again instead of new ones.
    const std::vector<VoiceCall> restarted {
        { 'S', 0, 60, 1.0f, 0 }, { 'S', 1, 64, 0.93f, 480 }, { 'S', 0, 60, 64 / 127.0f, 700 },
        { 'S', 1, 64, 0.93f * 64 / 127.0f, 1180 }, { 'S', 2, 67, 0.86f * 64 / 127.0f, 1660 },
    };
    EXPECT_EQ (again.calls, restarted);
}

TEST (VoiceBank, ChordNotesOutsideTheKeyboardAreSkippedAndNotRemembered)
{
    struct Case { int key; std::initializer_list<int> intervals; std::vector<int> started; int remembered; };
    // Key 125 would need 129 and 132, both above 127, so it sounds alone. Key 121 keeps 125 and
    // loses 128. Key 2 loses -1 but keeps 9. The remembered count leaves out the key itself, so
    // six intervals with one 0 give five.
    const Case cases[] {
        { 125, { 0, 4, 7 }, { 125 }, 0 },
        { 121, { 0, 4, 7 }, { 125, 121 }, 1 },
        { 2, { 0, -3, 0, 7 }, { 9, 2 }, 1 },            // below 0 and interval 0 skipped
        { 60, { 0, 4, 7, 11, 14, 17 }, { 64, 67, 71, 74, 77, 60 }, 5 },
    };
    for (const auto& c : cases)
    {
        auto bank = recordingBank();
        useChord (bank->settings, c.intervals);
        Script script (*bank);
        script.at (0, noteOn (c.key)).playUntil (64);
        std::vector<int> started;
        for (const auto& call : script.calls)
            started.push_back (call.note);
        EXPECT_EQ (started, c.started) << c.key;
        EXPECT_EQ (bank->chordMemory[c.key].count, c.remembered) << c.key;
    }

    // The skipped positions still count for the softer velocities.
    auto bank = recordingBank();
    // Interval 7 is at position 2 and gets 1 - 2 * 0.07 = 0.86, although it is the only chord note
    // that sounds.
    useChord (bank->settings, { 0, 0, 7 });
    Script script (*bank);
    script.at (0, noteOn (60)).playUntil (64);
    ASSERT_EQ (script.calls.size(), 2u);
    EXPECT_FLOAT_EQ (script.calls[0].velocity, 0.86f);
}

TEST (VoiceBank, TheSeventeenthKeyTakesTheQuietestReleasingVoiceElseTheOldest)
{
    auto bank = recordingBank();
    Script script (*bank);
    // Keys 40 to 55 fill voices 0 to 15 in order, so key 40 + i sits on voice i. The later checks
    // rely on this.
    for (int i = 0; i < 16; ++i)
        script.at (i, noteOn (40 + i));
    script.at (20, noteOn (70));
    script.playUntil (32);
    EXPECT_EQ (script.calls.back(), (VoiceCall { 'S', 0, 70, 1.0f, 20 })) << "none releasing: the earliest started";

    // Voices 3, 7 and 9 release with different levels; the quietest is taken.
    for (int i : { 3, 7, 9 })
        bank->voices[i].stopNote (true);
    bank->voices[3].ampEnv.level = 0.5f;
    bank->voices[7].ampEnv.level = 0.125f;
    bank->voices[9].ampEnv.level = 0.125f;
    EXPECT_EQ (bank->findVoiceToSteal(), 7) << "the earlier of two equal levels";
    bank->voices[7].ampEnv.level = 0.25f;
    EXPECT_EQ (bank->findVoiceToSteal(), 9);

    // A key that is already sounding retriggers its own voice.
    script.clear();
    script.at (40, noteOn (45)).playUntil (64);
    EXPECT_EQ (script.calls.back(), (VoiceCall { 'S', 5, 45, 1.0f, 40 }));
}

TEST (VoiceBank, MonoGlidesToTheNewestKeyReturnsAndTheLastReleaseWaitsForThePedal)
{
    auto bank = recordingBank();
    bank->settings.mono = true;
    // Set to match the mono setting, since a change of voice mode releases the sounding voices at
    // the next block, as a later test shows.
    bank->modeLatch = true;
    useChord (bank->settings, { 0, 4, 7 });   // chords do not apply in mono
    Script script (*bank);
    script.at (0, noteOn (60)).at (100, noteOn (64)).at (200, noteOff (64)).at (300, pedal (true)).at (400, noteOff (60))
        .at (500, pedal (false)).playUntil (1000);

    // The release of 64 at 200 glides back to 60, which is still held. The release of 60 at 400
    // leaves no key, but the pedal is down, so the voice lets go only when the pedal rises at 500.
    const std::vector<VoiceCall> expected {
        { 'S', 0, 60, 1.0f, 0 }, { 'L', 0, 64, 0, 100 }, { 'L', 0, 60, 0, 200 }, { 'R', 0, 60, 0, 500 },
    };
    EXPECT_EQ (script.calls, expected);
    EXPECT_EQ (bank->heldCount, 0);

    // The held keys keep their order and each appears once.
    script.clear();
    // Pressing 50 again moves it to the newest place: the list goes from 50, 52 to 52, 50 and then
    // to 52, 50, 55. Releasing 55 returns to 50, and releasing 50 at 1005 returns to 52. Had 50
    // kept its old place, the last glide would have come at 1004.
    script.at (1000, noteOn (50)).at (1001, noteOn (52)).at (1002, noteOn (50)).at (1003, noteOn (55))
        .at (1004, noteOff (55)).at (1005, noteOff (50)).playUntil (1100);
    ASSERT_EQ (bank->heldCount, 1);
    EXPECT_EQ (bank->heldNotes[0], 52);
    EXPECT_EQ (script.calls.back(), (VoiceCall { 'L', 0, 52, 0, 1005 }));

    // A key pressed while a release waits for the pedal is not cut off when
    // the pedal goes up.
    script.clear();
    script.at (1200, noteOff (52)).at (1300, pedal (true)).at (1400, noteOn (62)).at (1410, noteOff (62))
        .at (1420, noteOn (65)).at (1500, pedal (false)).playUntil (1600);
    // Key 65 starts afresh instead of gliding, because no key is held at 1420 even though 62 still
    // sounds on the pedal. There is no release at 1500, as 65 is held by then.
    const std::vector<VoiceCall> pedalled {
        { 'R', 0, 52, 0, 1200 }, { 'S', 0, 62, 1.0f, 1400 }, { 'S', 0, 65, 1.0f, 1420 },
    };
    EXPECT_EQ (script.calls, pedalled);
    EXPECT_FALSE (bank->voices[0].releasing);

    // Hundreds of presses never grow the list past the keyboard.
    for (int i = 0; i < 600; ++i)
        bank->noteOn (i % 128, 1.0f, 1, false);
    EXPECT_EQ (bank->heldCount, 128);
}

TEST (VoiceBank, PolyReleasesWaitForThePedal)
{
    auto bank = recordingBank();
    Script script (*bank);
    script.at (0, noteOn (60)).at (0, noteOn (64)).at (10, pedal (true)).at (20, noteOff (60)).at (30, noteOff (64))
        .at (40, noteOn (64)).at (50, pedal (false)).playUntil (100);
    // Both keys go up under the pedal, but 64 is pressed again at 40, which cancels its waiting
    // release. When the pedal rises at 50 only 60 is let go.
    const std::vector<VoiceCall> expected {
        { 'S', 0, 60, 1.0f, 0 }, { 'S', 1, 64, 1.0f, 0 }, { 'S', 1, 64, 1.0f, 40 }, { 'R', 0, 60, 0, 50 },
    };
    EXPECT_EQ (script.calls, expected) << "the retriggered key keeps sounding";
    EXPECT_FALSE (bank->sustainDown);
}

TEST (VoiceBank, PitchBendOnChannelOneBendsAllAndOnOtherChannelsOnlyTheirNotes)
{
    auto bank = recordingBank();
    bank->bendRange = 2.0f;
    Script script (*bank);
    script.at (0, noteOn (60, 100, 1)).at (0, noteOn (64, 100, 3)).at (10, juce::MidiMessage::pitchWheel (1, 0x3FFF))
        .playUntil (64);
    // The wheel's centre is 8192, so its top value of 16383 gives 8191 / 8192 and stays just short
    // of the full range, while 0 gives exactly -1.
    EXPECT_FLOAT_EQ (bank->globalBend, 2.0f * 8191.0f / 8192.0f);
    EXPECT_FLOAT_EQ (bank->voices[0].bendSeen, 2.0f * 8191.0f / 8192.0f) << "the voices render with it";
    EXPECT_EQ (bank->voices[0].noteBend, 0.0f);

    script.at (64, juce::MidiMessage::pitchWheel (3, 0x3FFF)).playUntil (128);
    // Other channels bend over a range of 48 semitones, independent of the bank's bendRange of 2.
    EXPECT_FLOAT_EQ (bank->voices[1].noteBend, 48.0f * 8191.0f / 8192.0f);
    EXPECT_EQ (bank->voices[0].noteBend, 0.0f);
    EXPECT_FLOAT_EQ (bank->globalBend, 2.0f * 8191.0f / 8192.0f) << "channel 3 leaves the wheel";

    script.at (128, juce::MidiMessage::pitchWheel (3, 0)).at (128, juce::MidiMessage::pitchWheel (1, 0)).playUntil (192);
    EXPECT_FLOAT_EQ (bank->voices[1].noteBend, -48.0f);
    EXPECT_FLOAT_EQ (bank->globalBend, -2.0f);

    // The range follows the render path's setting at the next block; a new
    // preparation keeps the wheel.
    bank->bendRange = 12.0f;
    script.playUntil (256);
    // No new wheel message is sent: the stored position of -1 is multiplied by the new range of 12
    // when the next block is processed.
    EXPECT_FLOAT_EQ (bank->settings.bendSemitones, -12.0f);
    bank->prepare (48000.0, nullptr, nullptr);
    EXPECT_EQ (bank->bendValue, -1.0f);
}

TEST (VoiceBank, PressureAndTimbreReachTheVoicesOfTheirChannelOrNote)
{
    auto bank = recordingBank();
    Script script (*bank);
    script.at (0, noteOn (60, 100, 2)).at (0, noteOn (64, 100, 3)).at (0, noteOn (67, 100, 3)).playUntil (16);

    // Hands the raw bytes straight to the bank, so the fields can be read at once without
    // rendering a block.
    auto at = [&] (const juce::MidiMessage& m) { bank->handleMidiEvent (m.getRawData(), m.getRawDataSize()); };
    struct Values { float p0, p1, p2, t0, t1, t2; };
    auto now = [&] { return Values { bank->voices[0].pressure, bank->voices[1].pressure, bank->voices[2].pressure,
                                     bank->voices[0].timbre, bank->voices[1].timbre, bank->voices[2].timbre }; };

    at (juce::MidiMessage::channelPressureChange (3, 127));
    auto v = now();
    EXPECT_EQ (v.p0, 0.0f);
    EXPECT_EQ (v.p1, 1.0f);
    EXPECT_EQ (v.p2, 1.0f);

    // Brings voices 1 and 2 back to 0, so that the 1.0 checked next on voice 2 can come only from
    // the polyphonic message.
    at (juce::MidiMessage::channelPressureChange (1, 0));
    v = now();
    EXPECT_EQ (v.p1, 0.0f) << "channel 1 reaches every voice";

    at (juce::MidiMessage::aftertouchChange (9, 67, 127));
    v = now();
    EXPECT_EQ (v.p2, 1.0f) << "polyphonic pressure by note, whatever the channel";
    EXPECT_EQ (v.p1, 0.0f);

    // Controller 74 sets the timbre. Channel 2 holds only voice 0, so voice 1 must still show the
    // 0.5 given to it at its start.
    at (juce::MidiMessage::controllerEvent (2, 74, 0));
    v = now();
    EXPECT_EQ (v.t0, 0.0f);
    EXPECT_EQ (v.t1, 0.5f);
    at (juce::MidiMessage::controllerEvent (1, 74, 127));
    v = now();
    EXPECT_EQ (v.t1, 1.0f);
    EXPECT_EQ (v.t2, 1.0f);
}

TEST (VoiceBank, AllSoundOffSilencesAtOnceWhileAllNotesOffLetsThemRingOut)
{
    for (int controller : { 120, 123 })
    {
        auto bank = recordingBank();
        useChord (bank->settings, { 0, 4, 7 }, 0.01f);
        Script script (*bank);
        // By sample 3000 the strum's last note, due at 960, has started, so all three voices
        // sound. The pedal is still down, yet controller 123 releases them without waiting for it.
        script.at (0, noteOn (60)).at (10, pedal (true)).at (3000, juce::MidiMessage::controllerEvent (1, controller, 0))
            .playUntil (8000);
        const char expected = controller == 120 ? 'X' : 'R';
        ASSERT_EQ (script.calls.size(), 6u) << controller;   // three starts, then one call per voice
        for (size_t i = 3; i < 6; ++i)
            EXPECT_EQ (script.calls[i].what, expected) << controller;
        EXPECT_FALSE (bank->sustainDown);
        EXPECT_EQ (bank->chordMemory[60].count, 0);
    }
}

TEST (VoiceBank, ChangingTheVoiceModeReleasesEverySoundingVoiceAtTheNextBlock)
{
    auto bank = recordingBank();
    Script script (*bank);
    script.at (0, noteOn (60)).at (0, noteOn (64)).playUntil (256);
    bank->settings.mono = true;
    script.playUntil (512);
    // The mode changes between two blocks, so both releases fall on sample 256, the first of the
    // next block, although both keys are still held.
    const std::vector<VoiceCall> expected {
        { 'S', 0, 60, 1.0f, 0 }, { 'S', 1, 64, 1.0f, 0 }, { 'R', 0, 60, 0, 256 }, { 'R', 1, 64, 0, 256 },
    };
    EXPECT_EQ (script.calls, expected);
}

TEST (VoiceBank, OtherMessagesAreIgnoredAndPositionsStayInTheBlock)
{
    auto bank = recordingBank();
    Script script (*bank);
    const juce::uint8 sysex[] { 0xF0, 0x7E, 0x7F, 0x09, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0xF7 };
    script.at (0, juce::MidiMessage (sysex, (int) sizeof (sysex)))
        .at (0, juce::MidiMessage::programChange (1, 5))
        .at (0, juce::MidiMessage::controllerEvent (1, 7, 100))
        .at (0, juce::MidiMessage::midiClock())
        .playUntil (64);
    EXPECT_TRUE (script.calls.empty());

    // An event placed past the block's end takes effect at its end.
    juce::MidiBuffer midi;
    // Position 1000 lies far outside the 64 samples of this block. The event must still be handled
    // within this call, since this buffer is not passed again and the key would be lost.
    midi.addEvent (noteOn (60), 1000);
    juce::AudioBuffer<float> buffer (2, 64);
    bank->process (buffer, midi);
    EXPECT_TRUE (bank->voices[0].active);
}

TEST (VoiceBank, AFullStrumQueueDropsFurtherChordNotesButPlaysTheKey)
{
    auto bank = recordingBank();
    useChord (bank->settings, { 0, 1, 2, 3, 4, 5 }, 0.2f);
    Script script (*bank);
    // Keys six semitones apart with intervals up to 5 never share a note, so no press retriggers
    // another's. Eleven keys ask for 55 queued notes: nine fill 45 places, the tenth takes the
    // last three, and seven notes are dropped in all. A strum of 0.2 s is 9600 samples, so none
    // comes due within the 16 rendered.
    for (int k = 0; k < 11; ++k)
        script.at (k, noteOn (30 + 6 * k));   // 5 pending each: 50, then 5 more dropped
    script.playUntil (16);
    int active = 0;
    for (const auto& p : bank->pending)
        active += p.active ? 1 : 0;
    EXPECT_EQ (active, 48);
    EXPECT_EQ (script.calls.size(), 11u) << "every key itself sounds";
}

//==============================================================================
// The real voices.

TEST (VoiceBank, AChordSoundsAtItsThreePitches)
{
    auto bank = std::make_unique<VoiceBank>();
    bank->prepare (48000.0, nullptr, nullptr);
    bank->settings = VoiceTestSupport::plainSettings (OscillatorSettings::sine);
    // With full dynamics the velocities show up directly as amplitudes, which lets the ratios
    // below be compared with 0.93 and 0.86.
    bank->settings.dynamics = 1.0f;
    useChord (bank->settings, { 0, 4, 7 });

    juce::AudioBuffer<float> buffer (2, 48000);
    // A new AudioBuffer does not zero its samples.
    buffer.clear();
    juce::MidiBuffer midi;
    midi.addEvent (noteOn (69), 0);
    bank->process (buffer, midi);

    // Leaves out the first 0.1 s, so that the attack does not disturb the measured amplitudes.
    std::vector<float> left (buffer.getReadPointer (0) + 4800, buffer.getReadPointer (0) + 48000);
    const double a = SignalProbe::amplitudeAt (left, 440.0, 48000.0);
    EXPECT_NEAR (SignalProbe::amplitudeAt (left, 440.0 * std::pow (2.0, 4.0 / 12.0), 48000.0) / a, 0.93, 0.01);
    EXPECT_NEAR (SignalProbe::amplitudeAt (left, 440.0 * std::pow (2.0, 7.0 / 12.0), 48000.0) / a, 0.86, 0.01);
    // No chord note lies at 500 Hz, between 440 and about 554, so next to nothing may be found
    // there.
    EXPECT_LT (SignalProbe::amplitudeAt (left, 500.0, 48000.0) / a, 0.01);
}

TEST (VoiceBank, TheFirstStrummedNoteSoundsTenMillisecondsLater)
{
    auto bank = std::make_unique<VoiceBank>();
    bank->prepare (48000.0, nullptr, nullptr);
    bank->settings = VoiceTestSupport::plainSettings (OscillatorSettings::sine);
    // An attack of 24 samples makes each note audible soon after its start, so the onset can be
    // checked within a few samples.
    bank->settings.ampAttack = 0.0005f;
    useChord (bank->settings, { 0, 12 }, 0.01f);

    juce::AudioBuffer<float> buffer (2, 4800);
    buffer.clear();
    juce::MidiBuffer midi;
    midi.addEvent (noteOn (57), 100);
    bank->process (buffer, midi);

    // The octave above starts on sample 580: its envelope's first step.
    EXPECT_TRUE (bank->voices[1].active);
    auto energyAround = [&] (int centre)
    {
        std::vector<float> x (buffer.getReadPointer (0) + centre - 96, buffer.getReadPointer (0) + centre + 96);
        return SignalProbe::rms (x);
    };
    EXPECT_EQ (buffer.getSample (0, 99), 0.0f);
    EXPECT_NE (buffer.getSample (0, 103), 0.0f);

    // Render the same again without the strummed note: identical up to 580.
    auto alone = std::make_unique<VoiceBank>();
    alone->prepare (48000.0, nullptr, nullptr);
    // Copied from the first bank and changed only in the chord count, so any difference between
    // the two renders comes from the strummed note.
    alone->settings = bank->settings;
    alone->settings.chordCount = 0;
    juce::AudioBuffer<float> single (2, 4800);
    single.clear();
    alone->process (single, midi);
    for (int i = 0; i < 580; ++i)
        ASSERT_EQ (buffer.getSample (0, i), single.getSample (0, i)) << i;
    EXPECT_NE (buffer.getSample (0, 585), single.getSample (0, 585));
    // Both sides measure the same 192 samples, 1104 to 1295, well after the octave's start at 580.
    EXPECT_GT (energyAround (1200), 1.2 * SignalProbe::rms (std::vector<float> (single.getReadPointer (0) + 1104, single.getReadPointer (0) + 1296)));
}

TEST (VoiceBank, RendersEveryBlockWithoutAllocating)
{
    auto bank = std::make_unique<VoiceBank>();
    auto table = std::make_unique<SkyWavetable>();
    ScopedFakeTuningMaster master;
    ASSERT_TRUE (master.loaded());
    master.connectQuarterToneSharp();
    MtsClient client;
    bank->prepare (48000.0, table.get(), &client);
    useChord (bank->settings, { 0, 3, 7, 10 }, 0.02f);
    bank->settings.noise = 0.3f;
    bank->settings.ring = 0.5f;
    bank->settings.drive = 1.0f;

    juce::AudioBuffer<float> buffer (2, 512);
    // All MIDI is built before counting starts, because filling the buffers allocates. The events
    // mix overlapping chords, bends, pressure, pedal changes, a long system message and one
    // controller 123, to reach many of the bank's paths.
    std::vector<juce::MidiBuffer> blocks (40);
    const juce::uint8 sysex[40] { 0xF0, 0x7E };
    for (size_t b = 0; b < blocks.size(); ++b)
    {
        auto& midi = blocks[b];
        midi.ensureSize (4096);
        midi.addEvent (noteOn (40 + (int) b), (int) (b * 7) % 512);
        midi.addEvent (noteOn (41 + (int) b, 90, 2), 3);
        midi.addEvent (juce::MidiMessage::pitchWheel (2, (int) b * 300), 5);
        midi.addEvent (juce::MidiMessage::channelPressureChange (1, (int) b), 9);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, b % 4 < 2 ? 127 : 0), 11);
        midi.addEvent (juce::MidiMessage (sysex, 40), 12);
        // The key released here was pressed on channel 1 three blocks earlier: block 4 releases
        // 41, which block 1 started.
        if (b % 5 == 4)
            midi.addEvent (noteOff (40 + (int) b - 3), 200);
        if (b == 20)
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 123, 0), 300);
    }

    // Counts from here on, after the bank, wavetable, tuning client and buffers have been set up.
    ScopedAllocationCount heap;
    for (size_t b = 0; b < blocks.size(); ++b)
    {
        // Switching to mono at block 30, inside the counted part, includes the release of all
        // sounding voices in the measurement.
        bank->settings.mono = b >= 30;
        bank->settings.unisonVoices = b % 3 == 0 ? 7 : (b % 3 == 1 ? 3 : 5);   // seven and five: a pass of eight lanes for each group; three: both in one pass
        client.beginBlock();
        bank->process (buffer, blocks[b]);
    }
    EXPECT_EQ (heap.allocations(), 0);
    EXPECT_EQ (heap.releases(), 0);
    // Confirms that the tuning client was still connected, so the counts were taken with a tuning
    // source present.
    EXPECT_TRUE (client.isOnline());
}
