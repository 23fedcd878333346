// Session folders as other programs read them (python3 json, soundfile and
// mido, and a decoder of the patch's text form written apart from the
// framework's), what reading one gives back, and the sessions reading
// refuses without changing anything: broken descriptions, numbers out of
// range, and loop files made by sox or with headers no device writes.
#include "sequencer/LoopRecorder.h"
#include "sequencer/SessionFolder.h"
#include "tests/sequencer/RecorderDriver.h"
#include "tests/support/RunPython.h"
#include "tests/support/ScratchFolder.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <climits>
#include <unistd.h>
#include <cmath>
#include <functional>

namespace
{
// One quantisation step of 24-bit audio whose full scale is 1.0: the furthest a sample may move
// between the layer in memory and the WAV written from it.
constexpr double tolerance = 1.0 / 8388608.0;     // 2^-23

// A sawtooth that repeats after 1000 samples and runs from -500/512 = -0.9765625 to 499/512 =
// 0.974609375. Its values are multiples of 1/512, so 24 bits hold them exactly, while the sine
// below has to be rounded. With a different signal on each channel, a swap of left and right
// cannot pass.
float rampAt (int i) { return (float) ((i % 1000) - 500) / 512.0f; }
float sineAt (int i) { return (float) (0.9 * std::sin (i * 0.01)); }

// A recorder with finished layers in its slots, as a performance leaves it.
struct SessionRecorder
{
    // Prepares before put creates its first layer. The 48 kHz here is the recorder's rate; a layer
    // may state another, as the tests do with 44.1 and 96 kHz.
    SessionRecorder() { recorder.prepare (48000.0, 512); }

    // Creates a stereo layer, fills both channels and publishes it into the slot. The returned
    // reference is to the published layer itself, so tests set tempo, bars, origin and notes on it
    // afterwards, before they call save.
    LoopLayer& put (int slot, double rate, int length)
    {
        auto* layer = recorder.createOwnedLayer (length, "full", "no memory");
        layer->sampleRate = rate;
        layer->frames = length;
        for (int i = 0; i < length; ++i)
        {
            // The slot number shifts the signal, so two slots never start alike: slot 0 begins
            // with rampAt (0) = -500/512, slot 2 with rampAt (2) = -498/512. Audio filed under the
            // wrong slot therefore differs by more than the tolerance.
            layer->audio.setSample (0, i, rampAt (i + slot));
            layer->audio.setSample (1, i, sineAt (i + slot));
        }
        publishLayer (recorder, slot, layer);
        return *layer;
    }

    LoopRecorder recorder;
};

// Builds patch bytes the way a JUCE plugin stores its state: a magic number, a length, the XML
// text and a closing zero byte. The name attribute holds a character that takes two bytes in
// UTF-8, so a length counted in characters would not match one counted in bytes.
juce::MemoryBlock stateBlob()
{
    juce::XmlElement xml ("Corvane");
    xml.setAttribute ("filt_cutoff", 1234.5);
    xml.setAttribute ("name", juce::String (juce::CharPointer_UTF8 ("Nacht \xc3\xbc")));
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (xml, blob);
    return blob;
}

// Runs the script on the folder and parses the JSON it prints. The check is an EXPECT because a
// function that returns a value cannot use ASSERT; when the output is no object, the failure shows
// it in full and the caller goes on with a value whose lookups come back void.
juce::var readWithPython (const juce::File& folder)
{
    const auto out = runPython ({ juce::String (MERIDANE_SOURCE_DIR) + "/tests/sequencer/read_session.py", folder.getFullPathName() });
    const auto parsed = juce::JSON::parse (out);
    EXPECT_TRUE (parsed.isObject()) << out;
    return parsed;
}

// Joins in array order, so a comparison with a literal checks the order of keys as well as their
// presence. Anything that is not an array gives an empty string, which then fails the comparison
// instead of crashing.
juce::String joined (const juce::var& array)
{
    juce::StringArray parts;
    if (auto* a = array.getArray())
        for (const auto& v : *a)
            parts.add (v.toString());
    return parts.joinIntoString (",");
}

// A session of one loop (slot 0, a second at 48 kHz with one note) saved into
// its own folder; the cases change it.
struct SavedSession
{
    // Saves the valid session the description cases start from. The cases rely on its values: bars
    // is 2 and the slot's gain is left as the recorder sets it, which reads back as 0.8. The save
    // is checked with EXPECT since ASSERT cannot be used in a constructor.
    SavedSession()
    {
        auto& layer = source.put (0, 48000.0, 48000);
        layer.bpm = 120.0;
        layer.bars = 2;
        layer.midi.add (0, juce::MidiMessage::noteOn (1, 60, 0.8f), 1);
        layer.midi.add (12000, juce::MidiMessage::noteOff (1, 60), 1);
        SessionFolder::Settings settings;
        settings.typedName = "Case";
        settings.patch = stateBlob();
        EXPECT_EQ (SessionFolder::save (scratch.folder, "Case", source.recorder, settings, &folder), SessionFolder::savedText);
    }

    juce::File description() const { return folder.getChildFile (SessionFolder::descriptionName); }
    // Parses the file anew on each call, so a change to the returned tree stays in memory until
    // write puts it back on disk.
    juce::var root() const { return juce::JSON::parse (description().loadFileAsString()); }
    // Comes from a parse of its own and shares nothing with a tree obtained earlier from root().
    // It can be appended to such a tree without ending up in it twice as the same object.
    juce::var clip() const { return root()["clips"][0]; }

    // Replaces the description with the given tree. A failed ASSERT leaves only this method, not
    // the test, so the case then continues with the old file and the failure on record.
    void write (const juce::var& root) const { ASSERT_TRUE (description().replaceWithText (SessionFolder::descriptionText (root))); }

    // The description with one clip key set (or removed, for a void value).
    void setClip (const char* key, const juce::var& value) const
    {
        auto r = root();
        // Copying a juce::var that holds an object copies a reference to it, so setting or
        // removing a property through c changes the clip inside r, and writing r is enough.
        auto c = r["clips"][0];
        if (value.isVoid())
            c.getDynamicObject()->removeProperty (key);
        else
            c.getDynamicObject()->setProperty (key, value);
        write (r);
    }

    ScratchFolder scratch { "meridane-session" };
    SessionRecorder source;
    // Filled in by save through its last argument, because save settles the final name itself: a
    // name already taken gets a number added.
    juce::File folder;
};

// The clips array of a description, shared with it.
juce::var clipsOf (const juce::var& root)
{
    // Returning by value is deliberate: the copy refers to the same array, and unlike the const
    // reference the lookup gives, it can be appended to. An append on the result shows up in root.
    return root["clips"];
}

// A WAV made by sox in the session folder in place of loop-1.wav.
void soxLoop (const juce::File& folder, const juce::String& arguments)
{
    juce::ChildProcess sox;
    const auto file = folder.getChildFile ("loop-1.wav");
    // Removing the saved loop first makes the existence check at the end mean that sox wrote a new
    // one.
    file.deleteFile();
    juce::StringArray command { "sox" };
    command.addTokens (arguments, " ", "");
    // The arguments must contain OUT as a word of its own. The path is put in after the split at
    // spaces, so a path that contains spaces still reaches sox as one argument.
    command.set (command.indexOf ("OUT"), file.getFullPathName());
    ASSERT_TRUE (sox.start (command));
    // Reads until sox closes its output, which makes the test wait for it; checking for the file
    // straight after start could come too early.
    sox.readAllProcessOutput();
    ASSERT_TRUE (file.existsAsFile()) << arguments;
}

// A 16-bit stereo WAV header that states a rate and a data length, followed
// by only 200 frames of samples, or by all it claims (the rest silent, and
// sparse on the disk): what a damaged or an odd file may claim.
void claimedWav (const juce::File& file, uint32_t rate, uint32_t claimedFrames, bool whole = false)
{
    juce::MemoryOutputStream out;
    // A frame is two channels of two bytes. The byte rate (rate times 4) and block size (4) below
    // follow from the same sum, and the RIFF size adds the 36 header bytes that come after its own
    // field.
    const uint32_t dataBytes = claimedFrames * 4;
    out.write ("RIFF", 4);
    out.writeInt ((int) (36 + dataBytes));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort (2);
    out.writeInt ((int) rate);
    out.writeInt ((int) (rate * 4));
    out.writeShort (4);
    out.writeShort (16);
    out.write ("data", 4);
    out.writeInt ((int) dataBytes);
    // 400 values make 200 stereo frames, 800 bytes, whatever the header claims. The largest is 399
    // * 50 = 19950, which fits 16 bits.
    for (int i = 0; i < 400; ++i)
        out.writeShort ((short) (i * 50));
    ASSERT_TRUE (file.replaceWithData (out.getData(), out.getDataSize()));
    if (whole)
    {
        // truncate lengthens the file here, and the added part reads as zeros. For 60 s at 384 kHz
        // the data is 23040000 * 4 = 92160000 bytes and the file 92160044 with its 44-byte header,
        // without that much being written.
        ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), (off_t) (44 + (int64_t) dataBytes)), 0);
    }
}
} // namespace

//==============================================================================
TEST (SessionSave, TheFolderReadsBackWithOtherProgramsAsItWasWritten)
{
    ScratchFolder scratch ("meridane-session");
    SessionRecorder source;
    auto& r = source.recorder;

    auto& first = source.put (0, 48000.0, 24000);
    first.bpm = 120.0;
    first.bars = 1;
    first.source = 3;
    first.origin = 1234.0;
    first.midi.add (0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 1);
    first.midi.add (12000, juce::MidiMessage::noteOff (1, 60), 1);

    // Slot 1 stays empty between the two loops, so the file names must follow the slot (loop-3 for
    // slot 2) and not the running count of clips. The other rate and tempo catch a save that uses
    // the recorder's 48 kHz for everything.
    auto& third = source.put (2, 44100.0, 30000);
    third.bpm = 97.5;
    third.bars = 2;
    third.source = 1;
    third.sequenceSlot = 2;
    third.sequenceSteps = 16;
    third.midi.add (22050, juce::MidiMessage::noteOn (10, 38, (juce::uint8) 90), 0);

    // The two slots get different settings, and of the three freeze flags just the middle one is
    // on, so a value stored under a neighbour's key or slot is noticed.
    r.slots[0].gain.store (1.2f);
    r.slots[0].muted.store (true);
    r.slots[0].midiMode.store (true);
    r.slots[2].gain.store (0.3f);
    r.includeEnvironment.store (true);
    r.freezeSynth.store (true);

    SessionFolder::Settings settings;
    settings.typedName = "  Night ab ";
    settings.patch = stateBlob();
    juce::File folder;
    ASSERT_EQ (SessionFolder::save (scratch.folder, "Night ab - 2024-01-01 10-00-00", r, settings, &folder), SessionFolder::savedText);
    EXPECT_EQ (folder.getFileName(), "Night ab - 2024-01-01 10-00-00");
    EXPECT_EQ (scratch.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    // The count before this one leaves hidden entries out and this one takes them in, so a hidden
    // working folder left behind by the save would raise it to 2.
    EXPECT_EQ (scratch.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1) << "nothing of the save is left beside it";
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*"))
        names.add (f.getFileName());
    names.sort (false);
    EXPECT_EQ (names.joinIntoString (" "), "loop-1.mid loop-1.wav loop-3.mid loop-3.wav session.json");

    const auto found = readWithPython (folder);
    EXPECT_EQ (joined (found["keys"]), "includeEnvironment,format,name,patch,clips,freezeDrums,freezeSynth,freezeWorld");
    EXPECT_TRUE ((bool) found["crlf"]);
    EXPECT_EQ ((int) found["format"], 1);
    EXPECT_EQ (found["name"].toString(), "  Night ab ") << "the name as typed";
    EXPECT_TRUE ((bool) found["includeEnvironment"]);
    // The order is drums, synth, world, the order of the freeze keys in the description.
    EXPECT_EQ (joined (found["freeze"]), "0,1,0");
    EXPECT_EQ (found["patch"]["magic"].toString(), "VC2!");
    EXPECT_TRUE ((bool) found["patch"]["lengthMatches"]);
    EXPECT_TRUE ((bool) found["patch"]["endsInZero"]);
    EXPECT_EQ (found["patch"]["root"].toString(), "<Corvane");

    const auto& clips = found["clips"];
    ASSERT_EQ (clips.size(), 2);
    for (const auto& clip : *clips.getArray())
        EXPECT_EQ (joined (clip["keys"]), "midiMode,slot,file,sequenceSlot,sequenceSteps,bars,source,bpm,origin,muted,gain");

    const auto& c0 = clips[0];
    EXPECT_EQ ((int) c0["slot"], 0);
    EXPECT_EQ (c0["file"].toString(), "loop-1.wav");
    EXPECT_TRUE ((bool) c0["midiMode"]);
    EXPECT_TRUE ((bool) c0["muted"]);
    // The slot holds a float and the file a double: 1.2f widens to about 1.20000005, so an exact
    // comparison with 1.2 would fail.
    EXPECT_NEAR ((double) c0["gain"], 1.2, 1e-6);
    EXPECT_EQ ((double) c0["origin"], 1234.0);
    EXPECT_EQ ((int) c0["sequenceSlot"], -1);
    EXPECT_EQ ((int) c0["source"], 3);

    const auto& c2 = clips[1];
    EXPECT_EQ ((int) c2["slot"], 2);
    EXPECT_EQ (c2["file"].toString(), "loop-3.wav");
    EXPECT_EQ ((double) c2["bpm"], 97.5);
    EXPECT_EQ ((int) c2["bars"], 2);
    EXPECT_EQ ((int) c2["sequenceSlot"], 2);
    EXPECT_EQ ((int) c2["sequenceSteps"], 16);
    EXPECT_NEAR ((double) c2["gain"], 0.3, 1e-6);

    // The audio, 24 bits at each layer's own rate, within one step of it.
    const LoopLayer* layers[] { &first, &third };
    // The script reports samples at the positions listed in "at"; both channels are compared there
    // with the layer still in memory. Rate and frame count must match exactly, since neither is
    // rounded by the 24-bit format.
    for (int k = 0; k < 2; ++k)
    {
        const auto& wav = clips[k]["wav"];
        EXPECT_EQ (wav["subtype"].toString(), "PCM_24");
        EXPECT_EQ ((int) wav["channels"], 2);
        EXPECT_EQ ((double) wav["rate"], layers[k]->sampleRate);
        EXPECT_EQ ((int) wav["frames"], layers[k]->audio.getNumSamples());
        for (int i = 0; i < wav["at"].size(); ++i)
        {
            const int at = wav["at"][i];
            EXPECT_NEAR ((double) wav["left"][i], layers[k]->audio.getSample (0, at), tolerance) << at;
            EXPECT_NEAR ((double) wav["right"][i], layers[k]->audio.getSample (1, at), tolerance) << at;
        }
    }

    // The notes at their ticks: 12000 samples at 48 kHz and 120 bpm is half
    // a beat; 22050 samples at 44.1 kHz and 97.5 bpm is 0.8125 beats.
    const auto& m0 = clips[0]["midi"];
    EXPECT_EQ ((int) m0["ticksPerBeat"], 960);
    // Microseconds per beat, as MIDI files state tempo: 60000000 / 120 = 500000.
    EXPECT_EQ ((int) m0["tempo"], 500000);
    ASSERT_EQ (m0["events"].size(), 2);
    // An event is a row of type, channel, note, velocity and tick.
    EXPECT_EQ (m0["events"][0][0].toString(), "note_on");
    EXPECT_EQ ((int) m0["events"][0][2], 60);
    EXPECT_EQ ((int) m0["events"][0][3], 100);
    // 0.5 beats * 960 ticks = 480. The other loop's hit, 0.8125 beats in, lands on tick 780. Half
    // a tick of slack still tells neighbouring ticks apart.
    EXPECT_NEAR ((double) m0["events"][1][4], 480.0, 0.5);

    const auto& m2 = clips[1]["midi"];
    ASSERT_EQ (m2["events"].size(), 1);
    // MIDI channel 10 reads as 9 because mido counts channels from 0.
    EXPECT_EQ ((int) m2["events"][0][1], 9) << "the drum channel";
    EXPECT_NEAR ((double) m2["events"][0][4], 780.0, 0.5);

    // The same name in the same second: a second folder beside the first.
    juce::File second;
    ASSERT_EQ (SessionFolder::save (scratch.folder, "Night ab - 2024-01-01 10-00-00", r, settings, &second), SessionFolder::savedText);
    EXPECT_EQ (second.getFileName(), "Night ab - 2024-01-01 10-00-00 (2)");
}

TEST (SessionSave, AnEmptySessionHasNoClipsAndASaveThatFailsLeavesNothingAndReportsTheFirstFailure)
{
    ScratchFolder scratch ("meridane-session");
    SessionRecorder source;
    SessionFolder::Settings settings;
    settings.patch = stateBlob();

    juce::File empty;
    ASSERT_EQ (SessionFolder::save (scratch.folder, "Empty", source.recorder, settings, &empty), SessionFolder::savedText);
    const auto loaded = SessionFolder::read (empty);
    ASSERT_TRUE (loaded.contents);
    EXPECT_TRUE (loaded.contents->clips.empty());
    EXPECT_EQ (loaded.contents->patch, settings.patch);
    // Kept so that the failed save further down can be shown to leave this session's text as it
    // was.
    const auto earlier = empty.getChildFile (SessionFolder::descriptionName).loadFileAsString();

    // Slot 0 writes; slot 1's audio cannot be written (no WAV writer takes a
    // rate of 0).
    source.put (0, 48000.0, 4800);
    // The rate is spoilt after the layer is published, so slot 0 is still good and the save has a
    // loop it can write before it meets the one it cannot.
    source.put (1, 48000.0, 4800).sampleRate = 0.0;
    EXPECT_EQ (SessionFolder::save (scratch.folder, "Empty", source.recorder, settings),
               "Could not save loop audio: no WAV file holds audio at its sample rate.");

    // Hidden entries count too, so neither a finished folder nor a partly written one may remain.
    // The name asked for is the same as the earlier session's, which is why that session's text
    // and file count are checked as well.
    EXPECT_EQ (scratch.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1) << "only the earlier session";
    EXPECT_EQ (empty.getChildFile (SessionFolder::descriptionName).loadFileAsString(), earlier);
    EXPECT_EQ (empty.getNumberOfChildFiles (juce::File::findFiles, "*"), 1);

    // No folder to save into.
    EXPECT_EQ (SessionFolder::save ({}, "Empty", source.recorder, settings), SessionFolder::noFolderText);
    const auto blocked = scratch / "blocked";
    // With a plain file at the path, the directory cannot be created, and save must answer with
    // the same text as for no folder at all.
    ASSERT_TRUE (blocked.replaceWithText ("a file where the folder would be"));
    EXPECT_EQ (SessionFolder::save (blocked, "Empty", source.recorder, settings), SessionFolder::noFolderText);
}

TEST (SessionLoad, ASavedSessionReadsBackWhole)
{
    ScratchFolder scratch ("meridane-session");
    SessionRecorder source;
    auto& r = source.recorder;
    auto& layer = source.put (1, 96000.0, 50000);
    // A tempo and a position a unit of their last digit off round numbers
    // (as a host's arithmetic leaves them) come back to that digit.
    layer.bpm = std::nextafter (133.0, 200.0);
    layer.bars = 4;
    layer.source = 2;
    // 96000 * 3 = 288000, and the next double above it is 2^-34 away, about 6e-11; the second
    // argument only gives the direction. The values are compared for equality below, so a
    // description that writes fewer digits than a double needs fails here.
    layer.origin = std::nextafter (96000.0 * 3, 1.0e9);
    layer.sequenceSlot = 3;
    layer.sequenceSteps = 12;
    layer.midi.add (24000, juce::MidiMessage::noteOn (2, 67, 0.5f), 1);
    r.slots[1].gain.store (0.55f);
    r.slots[1].midiMode.store (true);
    // Drums and world are frozen and synth is not, a different pattern from the save test, so
    // flags that are swapped or stuck show up.
    r.freezeDrums.store (true);
    r.freezeWorld.store (true);

    SessionFolder::Settings settings;
    settings.typedName = "Dawn";
    settings.patch = stateBlob();
    juce::File folder;
    ASSERT_EQ (SessionFolder::save (scratch.folder, "Dawn - 2024", r, settings, &folder), SessionFolder::savedText);

    const auto loaded = SessionFolder::read (folder);
    ASSERT_TRUE (loaded.contents) << loaded.refusal;
    const auto& s = *loaded.contents;
    EXPECT_EQ (s.name, "Dawn");
    EXPECT_EQ (s.patch, settings.patch);
    EXPECT_FALSE (s.includeEnvironment);
    EXPECT_TRUE (s.freezeDrums);
    EXPECT_FALSE (s.freezeSynth);
    EXPECT_TRUE (s.freezeWorld);
    ASSERT_EQ (s.clips.size(), 1u);

    const auto& clip = s.clips[0];
    EXPECT_EQ (clip.slot, 1);
    EXPECT_TRUE (clip.midiMode);
    EXPECT_FALSE (clip.muted);
    EXPECT_FLOAT_EQ (clip.gain, 0.55f);

    const auto& back = *clip.layer;
    EXPECT_EQ (back.sampleRate, 96000.0);
    EXPECT_EQ (back.bpm, layer.bpm);
    EXPECT_EQ (back.bars, 4);
    EXPECT_EQ (back.source, 2);
    EXPECT_EQ (back.origin, layer.origin);
    EXPECT_EQ (back.sequenceSlot, 3);
    EXPECT_EQ (back.sequenceSteps, 12);
    // Fatal, like the channel check after it, because the loop below reads 50000 samples of two
    // channels and must not run past a shorter buffer.
    ASSERT_EQ (back.usedLength(), 50000);
    ASSERT_EQ (back.audio.getNumChannels(), 2);
    // Gathers the largest difference and checks it once, rather than making 100000 separate
    // checks. The limit is the one step that 24 bits allow.
    float worst = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 50000; ++i)
            worst = std::max (worst, std::abs (back.audio.getSample (ch, i) - layer.audio.getSample (ch, i)));
    EXPECT_LE (worst, tolerance);
    // The folder holds a description, WAV and MIDI files but no overview, so the peaks have to be
    // made while reading.
    EXPECT_GT (back.peaks[0].load(), 0.0f) << "the overview is built";

    ASSERT_EQ (back.midi.size(), 1);
    // A quarter of a second at 133 bpm is 532 ticks of 960 to the beat, so the note sits on a
    // whole tick and can come back exactly. A tick is about 45 samples here; a note between ticks
    // would return slightly moved.
    EXPECT_EQ (back.midi[0].position, 24000);
    EXPECT_EQ (back.midi[0].data[1], 67);
}

//==============================================================================
// Changes to a saved description, and what reading it then gives.
struct DescriptionCase
{
    const char* what;
    // Runs on a freshly saved session and alters its files on disk before they are read.
    std::function<void (const SavedSession&)> change;
    bool loads;
    juce::String refusal;                                   // when it does not
    // Left empty when loading is all the case asks for. The loop tests it before the call, since
    // calling an empty std::function throws.
    std::function<void (const SessionFolder::Contents&)> check;
};

TEST (SessionLoad, DescriptionsAreReadWithinTheirLimitsOrRefusedWhole)
{
    // The explicit return type keeps this a reference into the contents; without it the lambda
    // would return a Clip by value.
    const auto clipOf = [] (const SessionFolder::Contents& c) -> const SessionFolder::Clip& { return c.clips.front(); };
    // Slot 0 names loop-1, as the text counts from 1. Taking the expected refusals from
    // SessionFolder itself ties the cases to which refusal is given and not to its wording.
    const auto wav1NoLoop = SessionFolder::loopFileText (0, ".wav", SessionFolder::notALoopProblem);
    const auto wav1Damaged = SessionFolder::loopFileText (0, ".wav", SessionFolder::damagedProblem);
    const auto midi1Damaged = SessionFolder::loopFileText (0, ".mid", SessionFolder::damagedProblem);

    // Each case changes a valid session in one respect. Together they draw the line between values
    // pulled into range (bars 12 becomes 8, bpm 500 becomes 400, a missing bpm becomes 20), clips
    // that are dropped, and sessions refused whole.
    const DescriptionCase cases[] {
        { "format 2", [] (const SavedSession& s) { auto r = s.root(); r.getDynamicObject()->setProperty ("format", 2); s.write (r); },
          false, SessionFolder::otherFormatText, {} },
        { "format as text", [] (const SavedSession& s) { auto r = s.root(); r.getDynamicObject()->setProperty ("format", "1"); s.write (r); },
          true, "", {} },
        { "an array", [] (const SavedSession& s) { s.description().replaceWithText ("[1, 2]"); }, false, SessionFolder::descriptionDamagedText, {} },
        { "no JSON", [] (const SavedSession& s) { s.description().replaceWithText ("{ \"format\": 1, "); }, false, SessionFolder::descriptionDamagedText, {} },
        { "no description", [] (const SavedSession& s) { s.description().deleteFile(); }, false, SessionFolder::descriptionMissingText, {} },
        { "clips no array", [] (const SavedSession& s) { auto r = s.root(); r.getDynamicObject()->setProperty ("clips", 3); s.write (r); },
          false, SessionFolder::descriptionDamagedText, {} },
        { "five clips", [] (const SavedSession& s)
          {
              auto r = s.root();
              // One saved clip and four more make five. All of them name slot 0, and a repeated
              // slot alone would load, so it is the number of entries that gets the description
              // refused.
              for (int i = 0; i < 4; ++i)
                  clipsOf (r).append (s.clip());
              s.write (r);
          }, false, SessionFolder::descriptionDamagedText, {} },
        { "slot named twice", [] (const SavedSession& s)
          {
              auto r = s.root();
              auto second = s.clip().clone();
              // Bars and gain differ from the first entry's 2 and 0.8, so the check can tell which
              // of the two was kept: the first one wins.
              second.getDynamicObject()->setProperty ("bars", 8);
              second.getDynamicObject()->setProperty ("gain", 0.1);
              clipsOf (r).append (second);
              s.write (r);
          }, true, "", [&] (const SessionFolder::Contents& c)
          {
              ASSERT_EQ (c.clips.size(), 1u);
              EXPECT_EQ (c.clips[0].layer->bars, 2);
              EXPECT_FLOAT_EQ (c.clips[0].gain, 0.8f);
          } },
        { "slots 7 and -1", [] (const SavedSession& s)
          {
              auto r = s.root();
              // One slot above the range and one below it. Such clips are left out and the rest of
              // the session still loads, unlike a description with too many clips.
              for (int slot : { 7, -1 })
              {
                  auto other = s.clip().clone();
                  other.getDynamicObject()->setProperty ("slot", slot);
                  clipsOf (r).append (other);
              }
              s.write (r);
          }, true, "", [] (const SessionFolder::Contents& c) { EXPECT_EQ (c.clips.size(), 1u); } },
        { "bars 12", [] (const SavedSession& s) { s.setClip ("bars", 12); }, true, "",
          [&] (const SessionFolder::Contents& c) { EXPECT_EQ (clipOf (c).layer->bars, 8); } },
        { "bpm 500", [] (const SavedSession& s) { s.setClip ("bpm", 500); }, true, "",
          [&] (const SessionFolder::Contents& c) { EXPECT_EQ (clipOf (c).layer->bpm, 400.0); } },
        { "no bpm", [] (const SavedSession& s) { s.setClip ("bpm", {}); }, true, "",
          [&] (const SessionFolder::Contents& c) { EXPECT_EQ (clipOf (c).layer->bpm, 20.0); } },
        { "steps 40", [] (const SavedSession& s) { s.setClip ("sequenceSteps", 40); }, true, "",
          [&] (const SessionFolder::Contents& c) { EXPECT_EQ (clipOf (c).layer->sequenceSteps, 32); } },
        { "no sequence slot", [] (const SavedSession& s) { s.setClip ("sequenceSlot", {}); }, true, "",
          [&] (const SessionFolder::Contents& c) { EXPECT_EQ (clipOf (c).layer->sequenceSlot, -1); } },
        { "sequence slot 9", [] (const SavedSession& s) { s.setClip ("sequenceSlot", 9); }, true, "",
          [&] (const SessionFolder::Contents& c) { EXPECT_EQ (clipOf (c).layer->sequenceSlot, 3); } },
        { "source 1e30", [] (const SavedSession& s) { s.setClip ("source", 1.0e30); }, true, "",
          [&] (const SessionFolder::Contents& c) { EXPECT_EQ (clipOf (c).layer->source, 3); } },
        { "gain 7", [] (const SavedSession& s) { s.setClip ("gain", 7.0); }, true, "",
          [&] (const SessionFolder::Contents& c) { EXPECT_EQ (clipOf (c).gain, 1.5f); } },
        { "gain -2", [] (const SavedSession& s) { s.setClip ("gain", -2.0); }, true, "",
          [&] (const SessionFolder::Contents& c) { EXPECT_EQ (clipOf (c).gain, 0.0f); } },
        { "gain infinite", [] (const SavedSession& s)
          {
              // A finite marker goes in first and is then replaced in the text, because infinity
              // has no JSON spelling to write it with. 1e999 lies beyond the largest double, about
              // 1.8e308, and turns infinite when parsed. A finite gain of 7 is pulled back to 1.5,
              // but an infinite one refuses the session.
              s.setClip ("gain", 77.0);
              s.description().replaceWithText (s.description().loadFileAsString().replace ("77.0", "1e999"));
          }, false, SessionFolder::descriptionDamagedText, {} },
        { "origin 1e300", [] (const SavedSession& s) { s.setClip ("origin", 1.0e300); }, false, SessionFolder::descriptionDamagedText, {} },
        { "origin 2^53", [] (const SavedSession& s) { s.setClip ("origin", 9007199254740992.0); }, false, SessionFolder::descriptionDamagedText, {} },
        { "origin infinite", [] (const SavedSession& s)
          {
              // The same marker method, this time for minus infinity. The origin has no clamping
              // among these cases: 2^53 is refused, while 2^53 - 2 is kept to the digit.
              s.setClip ("origin", 77.0);
              s.description().replaceWithText (s.description().loadFileAsString().replace ("77.0", "-1e999"));
          }, false, SessionFolder::descriptionDamagedText, {} },
        { "origin just below 2^53", [] (const SavedSession& s) { s.setClip ("origin", 9007199254740990.0); }, true, "",
          [&] (const SessionFolder::Contents& c) { EXPECT_EQ (clipOf (c).layer->origin, 9007199254740990.0); } },
        { "no patch", [] (const SavedSession& s) { auto r = s.root(); r.getDynamicObject()->removeProperty ("patch"); s.write (r); },
          false, SessionFolder::patchDamagedText, {} },
        { "patch count negative", [] (const SavedSession& s) { auto r = s.root(); r.getDynamicObject()->setProperty ("patch", "-5.ABCD"); s.write (r); },
          false, SessionFolder::patchDamagedText, {} },
        { "patch count beyond its text", [] (const SavedSession& s) { auto r = s.root(); r.getDynamicObject()->setProperty ("patch", "4000000000.ABCD"); s.write (r); },
          false, SessionFolder::patchDamagedText, {} },
        { "MIDI unreadable", [] (const SavedSession& s) { s.folder.getChildFile ("loop-1.mid").replaceWithText ("not MIDI"); },
          false, midi1Damaged, {} },
        { "no MIDI file", [] (const SavedSession& s) { s.folder.getChildFile ("loop-1.mid").deleteFile(); }, true, "",
          [&] (const SessionFolder::Contents& c) { EXPECT_EQ (clipOf (c).layer->midi.size(), 0); } },
        { "WAV missing", [] (const SavedSession& s) { s.folder.getChildFile ("loop-1.wav").deleteFile(); },
          false, SessionFolder::loopFileText (0, ".wav", SessionFolder::missingProblem), {} },
        { "WAV mono", [] (const SavedSession& s) { soxLoop (s.folder, "-n -r 48000 -c 1 -b 16 OUT synth 1 sine 440"); },
          false, wav1NoLoop, {} },
        { "WAV empty", [] (const SavedSession& s) { soxLoop (s.folder, "-n -r 48000 -c 2 -b 16 OUT trim 0 0"); },
          false, wav1NoLoop, {} },
        { "WAV of 121 s", [] (const SavedSession& s) { soxLoop (s.folder, "-n -r 8000 -c 2 -b 16 OUT synth 121 sine 440"); },
          false, wav1NoLoop, {} },
        { "WAV of 110 s", [] (const SavedSession& s) { soxLoop (s.folder, "-n -r 48000 -c 2 -b 24 OUT synth 110 sine 440 gain -6"); },
          true, "", [&] (const SessionFolder::Contents& c)
          {
              // 5280000 frames load, while the 121 s loop at 8 kHz above is refused with just
              // 968000, so the limit goes by duration and not by frame count. The buffer must also
              // be no longer than the loop.
              EXPECT_EQ (clipOf (c).layer->usedLength(), 110 * 48000);
              EXPECT_EQ (clipOf (c).layer->audio.getNumSamples(), 110 * 48000);
          } },
        { "WAV at 1 Hz", [] (const SavedSession& s) { claimedWav (s.folder.getChildFile ("loop-1.wav"), 1, 100); },
          false, wav1Damaged, {} },
        { "WAV at 385 kHz", [] (const SavedSession& s) { claimedWav (s.folder.getChildFile ("loop-1.wav"), 385000, 200); },
          false, wav1Damaged, {} },
        { "WAV at 8 kHz", [] (const SavedSession& s) { claimedWav (s.folder.getChildFile ("loop-1.wav"), 8000, 200); },
          true, "", [&] (const SessionFolder::Contents& c) { EXPECT_EQ (clipOf (c).layer->sampleRate, 8000.0); } },
        { "two loops beyond the memory", [] (const SavedSession& s)
          {
              // Each holds 60 s at 384 kHz (within the budget alone), so
              // both are allocated only if nobody adds them up first.
              claimedWav (s.folder.getChildFile ("loop-1.wav"), 384000, 60 * 384000, true);
              // As two floats a frame, a loop of 23040000 frames takes about 184 MB and the pair
              // about 369 MB. Both files have the full length their headers state. There is no
              // loop-2.mid, which is no obstacle, as the missing MIDI case shows.
              claimedWav (s.folder.getChildFile ("loop-2.wav"), 384000, 60 * 384000, true);
              auto r = s.root();
              auto other = s.clip().clone();
              other.getDynamicObject()->setProperty ("slot", 1);
              clipsOf (r).append (other);
              s.write (r);
          }, false, SessionFolder::tooLargeText, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Built anew for each case, so files changed or deleted by one case cannot affect the
        // next.
        SavedSession session;
        c.change (session);
        const auto loaded = SessionFolder::read (session.folder);
        EXPECT_EQ ((bool) loaded.contents, c.loads);
        if (loaded.contents && c.check)
            c.check (*loaded.contents);
        // Follows what read returned, not what the case expected. A case that should load but is
        // refused compares its empty text with the real refusal, and the failure then prints the
        // reason.
        if (! loaded.contents)
        {
            EXPECT_EQ (loaded.refusal, c.refusal);
        }
    }
}

TEST (SessionLoad, FoldersAreListedNewestFirstWithinAName)
{
    ScratchFolder scratch ("meridane-session");
    // Created out of the expected order, so a listing that follows creation cannot pass. The last
    // folder gets no description: it must still be listed, and holdsSession must say it holds
    // none.
    for (const char* name : { "Beta - 2024-01-01 10-00-00", "alpha - 2024-01-02 09-00-00", "Beta - 2024-01-02 08-00-00", "zeta, no description" })
    {
        scratch.folder.getChildFile (name).createDirectory();
        if (juce::String (name).startsWith ("zeta"))
            continue;
        scratch.folder.getChildFile (name).getChildFile (SessionFolder::descriptionName).replaceWithText ("{}");
    }

    juce::StringArray listed;
    for (const auto& folder : SessionFolder::listFolders (scratch.folder))
        listed.add (folder.getFileName() + (SessionFolder::holdsSession (folder) ? "" : " (none)"));
    // Descending by name without regard to case: with case counted, "alpha" would come before
    // "Beta" in this direction. Dates written year first make descending text newest first within
    // a name, while the name outranks the date, as alpha is newer than both Betas and still comes
    // last.
    EXPECT_EQ (listed.joinIntoString ("|"),
               "zeta, no description (none)|Beta - 2024-01-02 08-00-00|Beta - 2024-01-01 10-00-00|alpha - 2024-01-02 09-00-00");
    EXPECT_TRUE (SessionFolder::listFolders ({}).isEmpty());
}

TEST (SessionLoad, NumbersFromOutsideConvertWithoutUndefinedSteps)
{
    // Casting a double outside int's range is undefined in C++, so such values must end at the
    // nearest limit.
    EXPECT_EQ (SessionFolder::toInt (juce::var (1.0e300)), INT_MAX);
    EXPECT_EQ (SessionFolder::toInt (juce::var (-1.0e300)), INT_MIN);
    // NaN compares false with both limits, so a clamp alone would not catch it; it has to become
    // 0.
    EXPECT_EQ (SessionFolder::toInt (juce::var (std::nan (""))), 0);
    // 2^40 fits an int64 but not an int, and its low 32 bits are zero, so plain narrowing would
    // give 0 instead of the limit.
    EXPECT_EQ (SessionFolder::toInt (juce::var ((juce::int64) 1 << 40)), INT_MAX);
    EXPECT_EQ (SessionFolder::toInt (juce::var ("99999999999999999999999")), INT_MAX);
    EXPECT_EQ (SessionFolder::toInt (juce::var (2.9)), 2);
    EXPECT_EQ (SessionFolder::toInt (juce::var (true)), 1);
    EXPECT_TRUE (SessionFolder::toBool (juce::var ("true")));
    // More digits than an int64 holds still count as a number other than zero, hence true.
    EXPECT_TRUE (SessionFolder::toBool (juce::var ("99999999999999999999999")));
    EXPECT_FALSE (SessionFolder::toBool (juce::var ("no")));
    EXPECT_FALSE (SessionFolder::toBool (juce::var()));

    juce::MemoryBlock bytes;
    const juce::MemoryBlock blob ("VC2!abc", 7);
    // The text form is a byte count, a dot and the encoded characters, here starting with "7.".
    // The decoded bytes must match in both length and content.
    ASSERT_TRUE (SessionFolder::decodePatch (blob.toBase64Encoding(), bytes));
    EXPECT_EQ (bytes, blob);
    EXPECT_FALSE (SessionFolder::decodePatch ("no dot", bytes));
    // A count of twenty nines is beyond even an unsigned 64-bit integer. It must be refused and
    // not wrapped into some smaller size that looks usable.
    EXPECT_FALSE (SessionFolder::decodePatch ("99999999999999999999.AB", bytes));
}
