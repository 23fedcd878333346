/*
 * Works the page's save, load, tools, takes and share controls and checks the outcome in the
 * recorder, in the files on disk and, for a load, in a second processor. Loops are built by
 * clickLayer() and published straight into a slot, and takes are written as WAV files by
 * writeTake(), so hardly any recording has to run. Commands posted by the page take effect in a
 * block or in processCommands(), and restored slot settings need a page tick after that. Sheets
 * are chosen from by tile index, counted from 0.
 */
#include "sequencer/SessionFolder.h"
#include "sequencer/TakeLoop.h"
#include "sequencer/WavRepair.h"
#include "tests/editor/LoopPanelFixture.h"
#include "tests/sequencer/RecorderDriver.h"
#include "tests/support/RunPython.h"

// The loop page's sessions, tools, takes and exports on a real processor:
// a session saved from the page comes back in a fresh instance (loops,
// notes, slot settings once the audio thread has the loops, the patch) and
// plays in time; a session that is refused changes nothing; the sheets and
// what their choices do.

namespace
{
// One step of a 24-bit sample whose full scale is 1.0, since 2^23 is 8388608. It is used where
// audio has been through a file.
constexpr double tolerance = 1.0 / 8388608.0;     // 2^-23

// A finished layer of rate x seconds whose audio is silent but for a click
// of level at clickAt, with a held note.
LoopLayer* clickLayer (LoopRecorder& recorder, int slot, int64_t clickAt, float level, double rate = 48000.0)
{
    // At the default rate this is 96000 samples, so a beat is 24000. The click positions in the
    // tests are chosen on that grid.
    const auto length = (int64_t) (rate * 2.0);    // one bar at 120 bpm
    auto* layer = recorder.createOwnedLayer (length, "full", "no memory");
    EXPECT_NE (layer, nullptr);
    layer->sampleRate = rate;
    layer->bpm = 120.0;
    layer->bars = 1;
    layer->frames = (int32_t) length;
    layer->source = 3;
    // The click is four samples long on both channels, so clickAt + 3 must still lie inside the
    // layer: 95996 is the last start that fits at the default rate.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 4; ++i)
            layer->audio.setSample (ch, (int) clickAt + i, level);
    // The pitch carries the slot number, so a loop restored into the wrong slot would show by its
    // note. No note-off is added.
    layer->midi.add (clickAt, juce::MidiMessage::noteOn (1, 60 + slot, 0.8f), 1);
    layer->computePeakOverview();

    // Published last, when audio, notes and peaks are complete, because the recorder may use the
    // layer from here on.
    publishLayer (recorder, slot, layer);
    return layer;
}

// A take of constant level in "Recordings", with a MIDI sidecar.
juce::File writeTake (const juce::File& productFolder, const juce::String& name, double seconds, float level,
                      const std::function<void (MidiEventStore&)>& notes = {})
{
    const auto folder = productFolder.getChildFile ("Recordings");
    folder.createDirectory();
    const auto file = folder.getChildFile (name + ".wav");
    auto layer = makeLoopLayer();
    // A length of 0 seconds gives a take without a single frame, which one of the tests uses on
    // purpose.
    layer->audio.setSize (2, (int) (seconds * 48000.0));
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (layer->audio.getWritePointer (ch), level, layer->audio.getNumSamples());
    EXPECT_TRUE (LoopRecorder::writeLayerToWav (file, *layer));
    if (notes)
    {
        // The notes are given in samples at 48000. Without the callback no MIDI file is written,
        // and the take consists of its WAV alone.
        notes (layer->midi);
        EXPECT_TRUE (layer->midi.writeMidiFile (file.withFileExtension (".mid"), 48000.0, 120.0));
    }
    return file;
}

// Adds to the panel fixture what the session tests share: parameters in plain units, the session
// folder and the closing of sheets.
struct LoopSessionTest : LoopPanelTest
{
    void setParameter (CorvaneProcessor& p, const char* id, float plain)
    {
        // The id must name an existing parameter. setValueNotifyingHost() expects a value from 0
        // to 1, so the plain value goes through the parameter's own range first.
        auto* parameter = p.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    }

    float parameterValue (CorvaneProcessor& p, const char* id) { return p.parameters.getRawParameterValue (id)->load(); }

    juce::File sessions() const { return home.productFolder().getChildFile ("Sessions"); }

    juce::File onlySession() const
    {
        // Finding any number of folders but one is reported here. With none, an empty File is
        // returned, so the caller does not read the first entry of an empty list.
        const auto folders = sessions().findChildFiles (juce::File::findDirectories, false);
        EXPECT_EQ (folders.size(), 1);
        return folders.isEmpty() ? juce::File() : folders.getFirst();
    }

    juce::String status() { return panel().getStatusLabel().getText(); }

    void closeSheets()
    {
        // Counts down, so that closing a sheet does not move the index of one still to be visited.
        // JUCE finishes a modal exit through the message queue, hence the delivery after the loop.
        for (int i = juce::ModalComponentManager::getInstance()->getNumModalComponents(); --i >= 0;)
            if (auto* modal = juce::ModalComponentManager::getInstance()->getModalComponent (i))
                modal->exitModalState (0);
        widgetharness::deliverMessages();
    }

    void TearDown() override
    {
        // The sheets go first, before the base fixture takes down what they were opened from.
        closeSheets();
        LoopPanelTest::TearDown();
    }
};
} // namespace

//==============================================================================
TEST_F (LoopSessionTest, ASavedSessionComesBackInAFreshInstanceAndItsLoopsPlayInTime)
{
    auto& p = panel();
    // Three loops and one gap: clicks at the bar line in slot 0, one beat later in slot 2 and two
    // beats later in slot 3, with slot 1 left empty. The playback check at the end relies on these
    // places.
    clickLayer (recorder(), 0, 0, 0.5f);
    clickLayer (recorder(), 2, 24000, 0.25f);
    auto* silent = clickLayer (recorder(), 3, 48000, 0.9f);
    // Slot 3 gets a mute and MIDI mode but no gain, so the default gain has to survive the round
    // trip as well.
    recorder().slots[0].gain.store (0.5f);
    recorder().slots[2].gain.store (1.2f);
    recorder().slots[3].muted.store (true);
    recorder().slots[3].midiMode.store (true);
    recorder().freezeSynth.store (true);
    setParameter (processor, "filt_cutoff", 2345.0f);

    // A name with outer spaces and characters that a folder cannot carry. The folder gets the
    // cleaned form "ab c", while the session must give back the text exactly as it was typed.
    p.sessionNameEditor.setText ("  a/b: c  ");
    widgetharness::click (p.saveButton);
    EXPECT_TRUE (status().endsWith (SessionFolder::savedText)) << status();

    const auto folder = onlySession();
    EXPECT_TRUE (folder.getFileName().startsWith ("ab c - ")) << folder.getFileName();
    // "ab c - " has 7 characters. What follows is a stamp such as 2024-01-01 10-00-00: 19
    // characters, 14 of them digits.
    const auto stamp = folder.getFileName().substring (7);
    EXPECT_EQ (stamp.length(), 19);
    EXPECT_EQ (stamp.retainCharacters ("0123456789").length(), 14) << stamp;

    // A fresh instance with a page of its own.
    CorvaneProcessor fresh;
    fresh.prepareToPlay (rate, blockSize);
    {
        LoopPanel other (fresh);
        // With its timer stopped, this page ticks when the test calls timerCallback(), so the
        // state before the first block can be examined.
        other.stopTimer();
        other.loadSession (folder);

        EXPECT_EQ (fresh.recorder.statusText, SessionFolder::loadedText);
        EXPECT_EQ (other.sessionNameEditor.getText(), "  a/b: c  ");
        // Compared with the value in the saved processor and not with 2345, so that any rounding
        // by the parameter's range does not matter.
        EXPECT_FLOAT_EQ (parameterValue (fresh, "filt_cutoff"), parameterValue (processor, "filt_cutoff"));
        EXPECT_TRUE (other.isRestorePending());
        EXPECT_FALSE (other.isTakeShown());

        // Until the audio thread has the loops, the settings wait and the
        // controls that would change the loops stay off.
        other.timerCallback();
        EXPECT_TRUE (other.isRestorePending());
        EXPECT_FALSE (other.saveButton.isEnabled());
        EXPECT_FALSE (other.loadButton.isEnabled());
        EXPECT_FALSE (other.recLoopButton.isEnabled());
        EXPECT_FALSE (other.playButton.isEnabled());
        EXPECT_FALSE (other.getStrip (1).selectButton.isEnabled());

        // The fixture's blocks() drives the other processor, so this one gets its block by hand.
        // The block takes in the loops, and the tick after it applies the waiting settings and
        // frees the controls.
        juce::AudioBuffer<float> out (fresh.getTotalNumOutputChannels(), blockSize);
        juce::MidiBuffer none;
        out.clear();
        fresh.processBlock (out, none);
        other.timerCallback();
        EXPECT_FALSE (other.isRestorePending());
        EXPECT_TRUE (other.saveButton.isEnabled());
        EXPECT_TRUE (other.playButton.isEnabled());

        auto& r = fresh.recorder;
        EXPECT_FLOAT_EQ (r.slots[0].gain.load(), 0.5f);
        EXPECT_FLOAT_EQ (r.slots[2].gain.load(), 1.2f);
        // This gain was never set before the save, so it is the slot's default that has come back.
        EXPECT_FLOAT_EQ (r.slots[3].gain.load(), 0.8f);
        EXPECT_TRUE (r.slots[3].muted.load());
        EXPECT_TRUE (r.slots[3].midiMode.load());
        EXPECT_FALSE (r.slots[0].midiMode.load());
        EXPECT_TRUE (r.freezeSynth.load());
        EXPECT_FALSE (r.freezeDrums.load());
        EXPECT_EQ (r.slots[1].published.load(), nullptr);
        EXPECT_FLOAT_EQ ((float) other.getStrip (2).gainSlider.getValue(), 1.2f);

        for (int slot : { 0, 2, 3 })
        {
            const auto* original = recorder().slots[slot].published.load();
            const auto* loaded = r.slots[slot].published.load();
            ASSERT_NE (loaded, nullptr) << slot;
            // Fatal, because the sample loop below reads both layers up to this one length.
            ASSERT_EQ (loaded->usedLength(), original->usedLength());
            float worst = 0.0f;
            for (int i = 0; i < (int) loaded->usedLength(); ++i)
                worst = std::max (worst, std::abs (loaded->audio.getSample (0, i) - original->audio.getSample (0, i)));
            EXPECT_LE (worst, tolerance) << slot;
            ASSERT_GE (loaded->midi.size(), 1);
            EXPECT_EQ (loaded->midi[0].position, original->midi[0].position);
            // The second byte of a note message is its pitch, which differs from slot to slot
            // here.
            EXPECT_EQ (loaded->midi[0].data[1], original->midi[0].data[1]);
        }
        EXPECT_TRUE (r.tempoSet.load());
        EXPECT_EQ (r.sessionBpm.load(), 120.0);
        EXPECT_FALSE (r.transportRunning.load()) << "the loops wait for PLAY";

        // PLAY: slot 0's click at the bar line, slot 2's a beat later, at
        // their gains, and again a bar later; slot 3 is muted.
        widgetharness::click (other.playButton);
        EXPECT_TRUE (r.transportRunning.load());
        std::vector<float> heard;
        // A bar lasts 2 s. 2.6 s also reach the click one beat into the second round, at 96000 +
        // 24000 = 120000 samples, which is 2.5 s.
        for (int b = 0; b < (int) (2.6 * rate / blockSize); ++b)
        {
            out.clear();
            fresh.processBlock (out, none);
            heard.insert (heard.end(), out.getReadPointer (0), out.getReadPointer (0) + blockSize);
        }

        const int64_t start = 0;    // the transport stood at 0
        const auto peakNear = [&heard] (int64_t at)
        {
            float peak = 0.0f;
            // The window runs from 2 samples before the place to 7 after it, which takes in the
            // four-sample click and a small shift. Both ends are held inside the recorded sound.
            for (int64_t i = std::max<int64_t> (0, at - 2); i < at + 8 && i < (int64_t) heard.size(); ++i)
                peak = std::max (peak, std::abs (heard[(size_t) i]));
            return peak;
        };
        // The output stage scales the loops as it does the instrument; the
        // clicks keep their ratio of gains (0.25 x 1.2 to 0.5 x 0.5).
        const float first = peakNear (start);
        // Everything below is measured against this click, so it must be clearly there. Otherwise
        // silence would be compared with silence.
        EXPECT_GT (first, 0.05f);
        for (int64_t bar : { 0, 96000 })
        {
            EXPECT_NEAR (peakNear (start + bar) / first, 1.0f, 0.05f) << bar;
            // Slot 2 plays at 0.25 * 1.2 = 0.30 and slot 0 at 0.5 * 0.5 = 0.25, and 0.30 / 0.25 is
            // 1.2.
            EXPECT_NEAR (peakNear (start + bar + 24000) / first, 1.2f, 0.06f) << bar;
            EXPECT_LT (peakNear (start + bar + 12000), 0.05f * first) << "nothing between the clicks";
            EXPECT_LT (peakNear (start + bar + 48000), 0.05f * first) << "the muted slot";
        }
    }
    fresh.releaseResources();
    (void) silent;
}

// Real session folders, saved from the page and then damaged one file at a
// time: each is refused with a status that names the file at fault, and
// nothing changes (the loops, the slot settings, the patch, the name, the
// command queue).
TEST_F (LoopSessionTest, ADamagedSessionIsRefusedNamingTheFileAndChangesNothing)
{
    auto& p = panel();
    // Both pointers are kept, so that the test can later ask for the very same layers and not just
    // for equal ones.
    auto* kept = clickLayer (recorder(), 0, 100, 0.5f);
    auto* second = clickLayer (recorder(), 1, 2000, 0.25f);
    widgetharness::click (p.saveButton);
    const auto saved = onlySession();
    ASSERT_EQ (recorder().statusText, SessionFolder::savedText);

    // Gain, cutoff and name are moved away from what was saved. A refused load that had applied
    // even one of them would show as a changed value.
    recorder().slots[0].gain.store (0.3f);
    setParameter (processor, "filt_cutoff", 999.0f);
    p.sessionNameEditor.setText ("Current");

    // The first bytes of a file, or all but its second half.
    const auto cutTo = [] (const juce::File& file, juce::int64 bytes)
    {
        // Reads the whole file and writes back its beginning. A count larger than the file leaves
        // the contents as they are.
        juce::MemoryBlock data;
        ASSERT_TRUE (file.loadFileAsData (data));
        ASSERT_TRUE (file.replaceWithData (data.getData(), (size_t) std::min<juce::int64> (bytes, (juce::int64) data.getSize())));
    };
    const auto half = [] (const juce::File& file) { return file.getSize() / 2; };

    using F = SessionFolder;
    // One kind of damage: a label for the trace, the change made to a copy of the session, and the
    // exact status text it must lead to.
    struct Case
    {
        const char* what;
        std::function<void (const juce::File&)> damage;
        juce::String refusal;
    };
    const Case cases[] {
        { "a description of another format", [] (const juce::File& f)
          {
              // The replacement finds its place by the exact text, including the space after the
              // colon. If the description were written in another layout, nothing would be changed
              // and the session would load.
              const auto d = f.getChildFile (F::descriptionName);
              d.replaceWithText (d.loadFileAsString().replace ("\"format\": 1", "\"format\": 2"));
          }, F::otherFormatText },
        { "a description cut in half", [&] (const juce::File& f) { const auto d = f.getChildFile (F::descriptionName); cutTo (d, half (d)); },
          F::descriptionDamagedText },
        { "a description that is no object", [] (const juce::File& f) { f.getChildFile (F::descriptionName).replaceWithText ("[]"); },
          F::descriptionDamagedText },
        { "loop 2's MIDI file cut to a few bytes", [&] (const juce::File& f) { cutTo (f.getChildFile ("loop-2.mid"), 6); },
          "Could not read loop 2's MIDI file (loop-2.mid): it is damaged." },
        { "loop 1's MIDI file replaced by text", [] (const juce::File& f) { f.getChildFile ("loop-1.mid").replaceWithText ("notes"); },
          "Could not read loop 1's MIDI file (loop-1.mid): it is damaged." },
        { "loop 2's WAV deleted", [] (const juce::File& f) { f.getChildFile ("loop-2.wav").deleteFile(); },
          "Could not read loop 2's audio file (loop-2.wav): it is missing." },
        { "loop 2's WAV cut in half", [&] (const juce::File& f) { const auto w = f.getChildFile ("loop-2.wav"); cutTo (w, half (w)); },
          "Could not read loop 2's audio file (loop-2.wav): it is cut short." },
        { "loop 1's WAV cut one byte short", [&] (const juce::File& f) { const auto w = f.getChildFile ("loop-1.wav"); cutTo (w, w.getSize() - 1); },
          "Could not read loop 1's audio file (loop-1.wav): it is cut short." },
        { "loop 1's WAV cut inside its header", [&] (const juce::File& f) { cutTo (f.getChildFile ("loop-1.wav"), 30); },
          "Could not read loop 1's audio file (loop-1.wav): it is damaged." },
        { "loop 1's WAV made mono", [] (const juce::File& f)
          {
              const auto wavFile = f.getChildFile ("loop-1.wav");
              // JUCE's FileOutputStream goes on at the end of an existing file, so the old WAV is
              // deleted first. Otherwise the mono file would be appended to it.
              wavFile.deleteFile();
              juce::AudioBuffer<float> mono (1, 4800);
              mono.clear();
              juce::WavAudioFormat wav;
              // The writer owns the stream. Its destruction at the end of the lambda completes the
              // file before the session is loaded.
              std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (wavFile), 48000.0, 1, 16, {}, 0));
              writer->writeFromAudioSampleBuffer (mono, 0, 4800);
          }, "Could not read loop 1's audio file (loop-1.wav): it is no stereo loop of 1 sample to 120 s." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Every case damages a new copy, so the kinds of damage do not add up and the saved
        // session stays whole for the last check.
        const auto folder = sessions().getChildFile (juce::String ("Damaged - ") + c.what);
        ASSERT_TRUE (saved.copyDirectoryTo (folder));
        c.damage (folder);

        // Cleared so that the text compared below must come from this load and not from the case
        // before.
        recorder().statusText = {};
        p.loadSession (folder);
        EXPECT_EQ (recorder().statusText, c.refusal);
        EXPECT_TRUE (status().endsWith (c.refusal)) << status();
        EXPECT_FALSE (p.isRestorePending());
        EXPECT_EQ (recorder().slots[0].published.load(), kept);
        EXPECT_EQ (recorder().slots[1].published.load(), second);
        EXPECT_FLOAT_EQ (recorder().slots[0].gain.load(), 0.3f);
        EXPECT_FLOAT_EQ (parameterValue (processor, "filt_cutoff"), 999.0f);
        EXPECT_EQ (p.sessionNameEditor.getText(), "Current");
        // An empty queue shows that nothing is waiting to change the loops in a later block
        // either.
        EXPECT_EQ (recorder().commandQueue.size(), 0) << "no command posted";
    }

    // The session as it was saved loads.
    p.loadSession (saved);
    // The same session loads when it is undamaged, so the refusals above were due to the damage.
    EXPECT_EQ (recorder().statusText, SessionFolder::loadedText);
}

// A session whose patch holds damaged values (a hand-edited or damaged
// description) still loads and says so; the values are repaired and the
// loops play finite sound.
TEST_F (LoopSessionTest, ASessionWhosePatchHoldsDamagedValuesStillLoads)
{
    clickLayer (recorder(), 0, 0, 0.5f);
    setParameter (processor, "filt_cutoff", 2345.0f);

    // Saves through SessionFolder directly, because the page's own save would store the
    // processor's present state and leave no chance to alter the patch.
    SessionFolder::Settings settings;
    settings.typedName = "Damaged patch";
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    // The patch is turned into XML, two of its values are overwritten with "nan", and the result
    // is turned back into the binary form a session stores.
    auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    ASSERT_NE (xml, nullptr);
    for (auto* child : xml->getChildIterator())
        if (child->getStringAttribute ("id") == "rev_size" || child->getStringAttribute ("id") == "drum_crush")
            child->setAttribute ("value", "nan");
    juce::AudioProcessor::copyXmlToBinary (*xml, settings.patch);
    ASSERT_EQ (SessionFolder::save (sessions(), "Damaged patch", recorder(), settings), SessionFolder::savedText);

    // Moved away from the saved value, so that a cutoff of 2345 after the load can only have come
    // from the session.
    setParameter (processor, "filt_cutoff", 999.0f);
    panel().loadSession (onlySession());
    EXPECT_EQ (recorder().statusText, SessionFolder::loadedText);
    EXPECT_NEAR (parameterValue (processor, "filt_cutoff"), 2345.0f, 0.01f);
    // The two parameters whose values were overwritten come back as 0.5 and 0.0, while the
    // untouched cutoff comes back as saved.
    EXPECT_EQ (parameterValue (processor, "rev_size"), 0.5f);
    EXPECT_EQ (parameterValue (processor, "drum_crush"), 0.0f);

    // Starts the transport directly, so that the restored loop and the repaired patch are both at
    // work in the 40 blocks. Each sample of each channel is then checked for NaN and infinity.
    recorder().transportRunning.store (true);
    for (int block = 0; block < 40; ++block)
    {
        buffer.clear();
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
    }
    EXPECT_NE (recorder().slots[0].published.load(), nullptr) << "the loop came with the session";
}

TEST_F (LoopSessionTest, LoadOffersTheSavedSessionsNewestFirstAndLoadsTheChosenOne)
{
    auto& p = panel();
    // With no session on disk, LOAD opens no sheet and explains itself in the status line.
    widgetharness::click (p.loadButton);
    EXPECT_EQ (sheet(), nullptr);
    EXPECT_TRUE (status().endsWith (SessionFolder::noSessionText)) << status();

    for (const char* name : { "Beta - 2024-01-01 10-00-00", "alpha - 2024-01-02 09-00-00", "Beta - 2024-01-02 08-00-00" })
    {
        SessionFolder::Settings settings;
        // The typed name repeats the folder's name, so the name field tells which session was
        // loaded.
        settings.typedName = name;
        processor.getStateInformation (settings.patch);
        ASSERT_EQ (SessionFolder::save (sessions(), name, recorder(), settings), SessionFolder::savedText);
    }
    // A folder without a description is not a session and must not get a tile.
    sessions().getChildFile ("Gamma - no description").createDirectory();

    widgetharness::click (p.loadButton);
    ASSERT_NE (sheet(), nullptr);
    EXPECT_EQ (sheetTitle(), "Load a loop session");
    // The tiles run backwards through the whole names with case ignored, so the stamp decides only
    // between equal names. Beta's two sessions come newest first, and alpha follows them although
    // its stamp is the latest of the three.
    EXPECT_EQ (tileTexts(), "Beta - 2024-01-02 08-00-00|Beta - 2024-01-01 10-00-00|alpha - 2024-01-02 09-00-00");

    pick (1);
    EXPECT_EQ (sheet(), nullptr);
    EXPECT_EQ (p.sessionNameEditor.getText(), "Beta - 2024-01-01 10-00-00");
    EXPECT_EQ (recorder().statusText, SessionFolder::loadedText);
}

// What the standalone program asks about before it quits: loops that no
// session holds. A save or a load makes the loops held; any change of the
// slots after that, theirs no longer; empty slots lose nothing.
TEST_F (LoopSessionTest, LoopsNoSessionHoldsAreKnownUntilTheyAreSavedOrLoaded)
{
    auto& p = panel();
    // Posts a command and runs one block, so the slot has already changed when the next check
    // asks.
    auto post = [this] (int type, int slot)
    {
        RecorderCommand command;
        command.type = type;
        command.slot = slot;
        ASSERT_TRUE (recorder().postCommand (command));
        blocks (1);
    };

    EXPECT_FALSE (recorder().holdsUnsavedLoops()) << "nothing recorded";
    clickLayer (recorder(), 0, 100, 0.5f);
    EXPECT_TRUE (recorder().holdsUnsavedLoops()) << "a new loop";

    // A save that fails keeps them unsaved: Sessions is a file.
    ASSERT_TRUE (sessions().getParentDirectory().createDirectory());
    // A plain file under the name of the folder makes the save fail, since no session folder can
    // be created inside it. It is deleted again before the save that has to work.
    ASSERT_TRUE (sessions().replaceWithText ("in the way"));
    EXPECT_FALSE (p.saveSession());
    EXPECT_TRUE (recorder().holdsUnsavedLoops());
    ASSERT_TRUE (sessions().deleteFile());

    EXPECT_TRUE (p.saveSession());
    EXPECT_FALSE (recorder().holdsUnsavedLoops()) << "saved";

    post (cmdClearLayer, 0);
    EXPECT_FALSE (recorder().holdsUnsavedLoops()) << "cleared: nothing left to lose";
    // The loop that comes back is the one that was saved, but the slots have changed since the
    // save, and that is what counts.
    post (cmdUndoLayer, 0);
    EXPECT_TRUE (recorder().holdsUnsavedLoops()) << "brought back after the save";

    p.loadSession (onlySession());
    EXPECT_FALSE (recorder().holdsUnsavedLoops()) << "loaded, before the audio thread has the loops";
    // The blocks take in the loops and the tick applies the slot settings. Neither may count as a
    // change made after the load.
    blocks (2);
    p.timerCallback();
    ASSERT_NE (recorder().slots[0].published.load(), nullptr);
    EXPECT_FALSE (recorder().holdsUnsavedLoops()) << "loaded";

    clickLayer (recorder(), 1, 200, 0.5f);
    EXPECT_TRUE (recorder().holdsUnsavedLoops()) << "a loop added to the loaded ones";
}

TEST_F (LoopSessionTest, TheToolsSheetOffersItsTwelveToolsForTheSelectedLayer)
{
    auto& p = panel();
    clickLayer (recorder(), 1, 0, 0.5f);
    p.selectSlot (1);

    widgetharness::click (p.toolsButton);
    ASSERT_NE (sheet(), nullptr);
    EXPECT_EQ (sheetTitle(), "Layer 2 tools");
    // The position in this list is the number given to pick(): 1 saves, 4 undoes, 5 clears, 7
    // switches the environment and 11 mutes. A tile inserted in between would shift the numbers
    // used below.
    EXPECT_EQ (tileTexts().replace ("|", "\n"),
               "Listen to recordings\nSave session\nLoad session\nNew session\nUndo (slot 2)\nClear (slot 2)\n"
               "Audio / MIDI playback\nInclude environment: OFF\nLoop the last take\nShare take MIDI\n"
               "Share this layer's MIDI\nMute / unmute this layer");

    pick (11);
    EXPECT_TRUE (recorder().slots[1].muted.load());

    widgetharness::click (p.toolsButton);
    pick (1);
    EXPECT_NE (onlySession(), juce::File());

    widgetharness::click (p.toolsButton);
    pick (7);
    EXPECT_TRUE (recorder().includeEnvironment.load());
    widgetharness::click (p.toolsButton);
    EXPECT_EQ (sheetTiles().at (7)->getButtonText(), "Include environment: ON");

    // Uses the sheet opened for the caption check just above, which is still open. The other picks
    // need a new click on TOOLS, because choosing a tile closes the sheet.
    pick (5);
    recorder().processCommands (0.0);
    EXPECT_EQ (recorder().slots[1].published.load(), nullptr) << "the selected slot cleared";

    widgetharness::click (p.toolsButton);
    pick (4);
    recorder().processCommands (0.0);
    EXPECT_NE (recorder().slots[1].published.load(), nullptr) << "and brought back";
}

TEST_F (LoopSessionTest, TheLastTakeIsPlacedAsTheFirstBarsOfAnEmptySlot)
{
    auto& p = panel();
    // No take has been recorded yet, so the status line answers and no sheet opens.
    p.loopLastTake();
    EXPECT_EQ (sheet(), nullptr);
    EXPECT_TRUE (status().endsWith ("Record and stop a take first.")) << status();

    // Three seconds at 0.5, a note held past the loop's end and one that
    // begins after it.
    recorder().lastTakeFile = writeTake (home.productFolder(), "Take - 1", 3.0, 0.5f, [] (MidiEventStore& midi)
    {
        // Note 62 starts after 1 s and is never released. Note 64 starts after 9 s, beyond the 8 s
        // of the loop made below.
        midi.add (48000, juce::MidiMessage::noteOn (1, 62, 0.7f), 1);
        midi.add (9 * 48000, juce::MidiMessage::noteOn (1, 64, 0.7f), 1);
        midi.add (10 * 48000, juce::MidiMessage::noteOff (1, 64), 1);
    });
    auto* occupied = clickLayer (recorder(), 0, 0, 0.5f);
    // Fixes the tempo for the arithmetic below: at 120 bpm a beat lasts 0.5 s, a bar 2 s and four
    // bars 8 s.
    setParameter (processor, "seq_bpm", 120.0f);
    recorder().tempoSet.store (false);
    p.barsBox.setSelectedId (LoopPanel::freeBarsId);

    p.loopLastTake();
    ASSERT_NE (sheet(), nullptr);
    // The free setting has no bar count of its own, and a take is then offered as 8 bars.
    EXPECT_EQ (sheetTitle(), "Loop take / 8 bars");
    EXPECT_EQ (tileTexts(), "Layer 1 (occupied) [off]|Layer 2 (empty)|Layer 3 (empty)|Layer 4 (empty)");
    closeSheets();

    p.barsBox.setSelectedId (4);
    p.loopLastTake();
    EXPECT_EQ (sheetTitle(), "Loop take / 4 bars");
    pick (1);
    recorder().processCommands (0.0);

    const auto* layer = recorder().slots[1].published.load();
    ASSERT_NE (layer, nullptr);
    EXPECT_EQ (recorder().statusText, "Take placed in slot 2 (first 4 bars). Press PLAY.");
    EXPECT_EQ (p.getSelectedSlot(), 1);
    // The layer in slot 0 must be the same object as before, as the take went to the chosen slot
    // alone.
    EXPECT_EQ (recorder().slots[0].published.load(), occupied);

    // 4 bars at 120 bpm: 8 s, of which the first 3 hold the take after a fade
    // of 128 samples, the rest silence.
    ASSERT_EQ (layer->usedLength(), 8 * 48000);
    EXPECT_EQ (layer->bars, 4);
    EXPECT_EQ (layer->bpm, 120.0);
    EXPECT_EQ (layer->source, 2);
    EXPECT_EQ (layer->audio.getSample (0, 0), 0.0f);
    // The fade starts from 0 at sample 0, is still below full level at sample 127 and has reached
    // it at 128.
    EXPECT_LT (layer->audio.getSample (1, 127), 0.5f - tolerance);
    EXPECT_NEAR (layer->audio.getSample (1, 128), 0.5f, tolerance);
    // The take runs out inside the loop, and its last sample is still at full level: its own end
    // gets no fade here.
    EXPECT_NEAR (layer->audio.getSample (0, 3 * 48000 - 1), 0.5f, tolerance);
    float after = 0.0f;
    for (int i = 3 * 48000; i < 8 * 48000; ++i)
        after = std::max (after, std::abs (layer->audio.getSample (0, i)));
    EXPECT_EQ (after, 0.0f);

    // The held note ends at the loop's end; the later one is gone.
    int heldOffAt = -1, later = 0;
    for (int i = 0; i < layer->midi.size(); ++i)
    {
        const auto& e = layer->midi[i];
        // Events without bytes are passed over, since the checks below read their status and
        // pitch.
        if (e.size == 0)
            continue;
        EXPECT_LT (e.position, 8 * 48000);
        // The mask 0xe0 lets through 0x80 to 0x9f, which is note-off and note-on on any channel.
        // The check for the held note uses 0xf0 and so accepts note-offs alone.
        const bool note = (e.data[0] & 0xe0) == 0x80;
        if (note && e.data[1] == 64)
            ++later;
        if ((e.data[0] & 0xf0) == 0x80 && e.data[1] == 62)
            heldOffAt = (int) e.position;
    }
    EXPECT_EQ (later, 0);
    // A beat is 24000 samples and 960 ticks in the MIDI file, so a tick is 25 samples. Rounding to
    // a tick can move the end by about 12.
    EXPECT_NEAR (heldOffAt, 8 * 48000, 12) << "within half a tick of the end";

    // A take longer than the loop is cut, and fades out at its end.
    recorder().lastTakeFile = writeTake (home.productFolder(), "Take - 2", 20.0, 0.5f);
    p.loopLastTake();
    pick (2);
    recorder().processCommands (0.0);
    const auto* cut = recorder().slots[2].published.load();
    ASSERT_NE (cut, nullptr);
    ASSERT_EQ (cut->usedLength(), 8 * 48000);
    // The last 128 samples mirror the start: the sample before them is at full level, the first of
    // them is already lower and the very last is 0.
    EXPECT_NEAR (cut->audio.getSample (0, 8 * 48000 - 129), 0.5f, tolerance);
    EXPECT_LT (cut->audio.getSample (0, 8 * 48000 - 128), 0.5f - tolerance);
    EXPECT_EQ (cut->audio.getSample (0, 8 * 48000 - 1), 0.0f);
    // The fade is an eighth of the length, cut to a whole number and never more than 128: 500
    // gives 62, 1024 gives exactly 128, and longer loops stay at 128.
    EXPECT_EQ (takeLoopFadeLength (500), 62);
    EXPECT_EQ (takeLoopFadeLength (1024), 128);
    EXPECT_EQ (takeLoopFadeLength (8 * 48000), 128);

    // A slot that filled while the sheet stood open is not replaced.
    p.loopLastTake();
    ASSERT_EQ (tileTexts(), "Layer 1 (occupied) [off]|Layer 2 (occupied) [off]|Layer 3 (occupied) [off]|Layer 4 (empty)");
    // The sheet was built while slot 3 was empty, so its tile can still be picked. The choice has
    // to look at the slot again and leave the new layer alone.
    auto* meanwhile = clickLayer (recorder(), 3, 0, 0.2f);
    pick (3);
    recorder().processCommands (0.0);
    EXPECT_EQ (recorder().slots[3].published.load(), meanwhile);
    EXPECT_EQ (recorder().statusText, "Choose an empty layer after recording finishes.");
}

TEST_F (LoopSessionTest, ALayersMidiIsExportedAndSharedThroughTheSaveDialog)
{
    auto& p = panel();
    int dialogs = 0;
    juce::File chosen;
    // Stands in for the system's save dialog: it counts the calls and answers at once with
    // whatever the test has put into chosen. An empty File plays the part of a cancelled dialog.
    p.openExportDialog = [&] (juce::FileChooser&, std::function<void (const juce::File&)> done)
    {
        ++dialogs;
        done (chosen);
    };

    // No take yet: nothing to share.
    p.shareFile (recorder().lastTakeFile.withFileExtension (".mid"));
    p.showTools();
    pick (10);
    // Covers both attempts above, the missing take and the empty slot. Neither may open a dialog.
    EXPECT_EQ (dialogs, 0) << "an empty slot has no MIDI to share";

    clickLayer (recorder(), 0, 24000, 0.5f);
    const auto target = home.root.getChildFile ("shared.mid");
    // An older file is already at the target, so the export has to replace its contents and not
    // add to them.
    ASSERT_TRUE (target.replaceWithText ("an older file"));
    chosen = target;
    p.showTools();
    pick (10);
    EXPECT_EQ (dialogs, 1);
    ASSERT_NE (p.getExportChooser(), nullptr);

    const auto exports = home.productFolder().getChildFile ("Exports");
    EXPECT_TRUE (exports.getChildFile ("Layer 1.mid").existsAsFile());
    // Reads the shared copy with another MIDI library. Message times are distances from the
    // message before, so they are added up to a position. The note at sample 24000 is one beat in,
    // which is tick 960.
    const auto notes = runPython ({ "-c",
        "import sys, mido\n"
        "m = mido.MidiFile(sys.argv[1])\n"
        "t = 0\n"
        "for msg in m.tracks[0]:\n"
        "    t += msg.time\n"
        "    if msg.type == 'note_on': print(msg.note, t)\n",
        target.getFullPathName() });
    EXPECT_EQ (notes, "60 960") << "the copy, replacing what was there";

    chosen = juce::File();
    p.showTools();
    pick (10);
    // The layer's MIDI is written to Exports even when the dialog is cancelled, and the second
    // export gets a number instead of replacing the first.
    EXPECT_TRUE (exports.getChildFile ("Layer 1 (2).mid").existsAsFile());
    EXPECT_EQ (dialogs, 2);

    // The take's WAV through SHARE; a copy onto itself is no copy.
    recorder().lastTakeFile = writeTake (home.productFolder(), "Take - 1", 0.1, 0.25f);
    p.refreshButtons();
    ASSERT_TRUE (p.shareButton.isEnabled());
    // Chooses the take itself as the target. Deleting or emptying the target before copying would
    // destroy the take, so the file must still be there with its audio.
    chosen = recorder().lastTakeFile;
    widgetharness::click (p.shareButton);
    EXPECT_EQ (dialogs, 3);
    EXPECT_TRUE (recorder().lastTakeFile.existsAsFile());
    EXPECT_GT (recorder().lastTakeFile.getSize(), 1000);
}

TEST_F (LoopSessionTest, TakesListsTheRecordingsNewestFirstAndPlaysTheChosenOne)
{
    auto& p = panel();
    // Nothing has been recorded, so TAKES answers in the status line and opens no sheet.
    widgetharness::click (p.takesButton);
    EXPECT_EQ (sheet(), nullptr);
    EXPECT_TRUE (status().endsWith ("Record a performance first.")) << status();

    writeTake (home.productFolder(), "Beta - 2024-01-01 10-00-00", 0.5, 0.1f);
    writeTake (home.productFolder(), "alpha - 2024-01-02 09-00-00", 0.5, 0.1f);
    const auto newest = writeTake (home.productFolder(), "Beta - 2024-01-02 08-00-00", 0.5, 0.1f);

    widgetharness::click (p.takesButton);
    ASSERT_NE (sheet(), nullptr);
    EXPECT_EQ (sheetTitle(), "Listen to a recording");
    // The order is the one LOAD uses: backwards by whole name with case ignored, so that alpha
    // comes last in spite of its stamp.
    EXPECT_EQ (tileTexts(), "Beta - 2024-01-02 08-00-00|Beta - 2024-01-01 10-00-00|alpha - 2024-01-02 09-00-00");

    pick (0);
    EXPECT_TRUE (recorder().takePlayer.isPlaying());
    EXPECT_TRUE (p.isTakeShown());
    // A chosen recording becomes the last take, which is the file that SHARE and the loop tool
    // work on afterwards.
    EXPECT_EQ (recorder().lastTakeFile, newest);
    EXPECT_EQ (p.takesButton.getButtonText(), "STOP");

    // While a take plays, the same button stops it and opens no sheet.
    widgetharness::click (p.takesButton);
    EXPECT_FALSE (recorder().takePlayer.isPlaying());
    EXPECT_EQ (sheet(), nullptr);
}

// A take whose program died while it recorded (its header never rewritten,
// its MIDI kept beside it) is finished by the next start: the status line
// says so, and TAKES lists it under its own name and plays it whole.
TEST_F (LoopSessionTest, ATakeLeftUnfinishedIsFinishedAtTheNextStartAndListed)
{
    const auto written = writeTake (home.productFolder(), "Dusk - 2024-01-03 07-00-00", 0.5, 0.2f, [] (MidiEventStore& midi)
    {
        midi.add (4800, juce::MidiMessage::noteOn (1, 64, 0.8f), 1);
    });
    // Both files get the name of a take in progress, WAV and MIDI alike, so the recovery has to
    // rename the pair.
    const auto unfinished = written.getSiblingFile ("Dusk - 2024-01-03 07-00-00 (recording).wav");
    ASSERT_TRUE (written.moveFileTo (unfinished));
    ASSERT_TRUE (written.withFileExtension (".mid").moveFileTo (unfinished.withFileExtension (".mid")));
    {
        // As a killed writer leaves it: the sizes of its first header.
        juce::FileOutputStream out (unfinished);
        // Overwrites two size fields in place: the one at byte 4 for the whole RIFF file, and the
        // one in the four bytes just before the audio data. The audio itself is not touched.
        ASSERT_TRUE (out.setPosition (4));
        out.writeInt (0);
        ASSERT_TRUE (out.setPosition (WavRepair::read (unfinished).dataStart - 4));
        out.writeInt (0);
    }
    // Confirms that the header now claims no audio, so the length found later must come from the
    // data in the file.
    ASSERT_EQ (WavRepair::read (unfinished).claimedBytes, 0);

    // A new processor with a page of its own stands for the next start of the program, working in
    // the same folder.
    CorvaneProcessor fresh;
    fresh.astro.shutdown();
    {
        LoopPanel other (fresh);
        other.stopTimer();
        other.refreshButtons();
        EXPECT_TRUE (other.getStatusLabel().getText().endsWith ("Recovered an unfinished take: Dusk - 2024-01-03 07-00-00.wav (0.5 s)."))
            << other.getStatusLabel().getText();
    }
    // The finished take has its own name again without the "(recording)" mark, and it counts as
    // the last take.
    EXPECT_EQ (fresh.recorder.lastTakeFile, written);
    EXPECT_FALSE (unfinished.exists());
    EXPECT_TRUE (written.withFileExtension (".mid").existsAsFile());

    auto& p = panel();
    widgetharness::click (p.takesButton);
    ASSERT_NE (sheet(), nullptr);
    EXPECT_EQ (tileTexts(), "Dusk - 2024-01-03 07-00-00");
    pick (0);
    EXPECT_EQ (recorder().lastTakeFile, written);
    // Half a second at 48000 is 24000 frames. A player that believed the zero in the old header
    // would have found none.
    EXPECT_EQ (recorder().takePlayer.getTotalLength(), 24000) << "every sample of it";
    widgetharness::click (p.takesButton);
}

// TAKES names a file it cannot play, rather than leave the page saying
// there is no take; a take whose header claims far more than it holds shows
// and plays the audio it holds.
TEST_F (LoopSessionTest, TakesNamesAFileItCannotPlayAndTimesATakeByItsAudio)
{
    auto& p = panel();
    const auto recordings = home.productFolder().getChildFile ("Recordings");

    // A take of 3 s whose data chunk claims 4 GB, as a header left behind
    // by another program might.
    const auto claiming = writeTake (home.productFolder(), "Claims 4 GB - 2024-01-04 10-00-00", 3.0, 0.1f);
    {
        // The size of the data chunk is kept in the four bytes before the audio, so that is where
        // the false claim is written.
        const auto dataStart = WavRepair::read (claiming).dataStart;
        juce::FileOutputStream out (claiming);
        ASSERT_TRUE (out.setPosition (dataStart - 4));
        // All 32 bits set give 4294967295 bytes, the largest size the field can hold, for a take
        // of just 3 s.
        out.writeInt ((int) 0xFFFFFFFFu);
    }
    ASSERT_GT (WavRepair::read (claiming).claimedBytes, (int64_t) 4000000000);

    // A text file and a take with no audio, named as takes.
    ASSERT_TRUE (recordings.getChildFile ("Notes - 2024-01-03 10-00-00.wav").replaceWithText ("set list: dusk, tide, ember"));
    // A proper WAV file with no frames in it: it can be opened, but there is nothing to play, so
    // it needs a message of its own.
    writeTake (home.productFolder(), "Empty - 2024-01-02 10-00-00", 0.0, 0.1f);

    widgetharness::click (p.takesButton);
    ASSERT_NE (sheet(), nullptr);
    // All three files are listed, the unplayable ones too, since a file is judged when it is
    // chosen. The order goes backwards by name, although the stamp of the last one is the newest.
    ASSERT_EQ (tileTexts(), "Notes - 2024-01-03 10-00-00|Empty - 2024-01-02 10-00-00|Claims 4 GB - 2024-01-04 10-00-00");
    closeSheets();
    // Remembered so that the refused files can be shown to leave the last take as it was.
    const auto lastTake = recorder().lastTakeFile;

    const struct { int tile; const char* status; } refused[] {
        { 0, "Notes - 2024-01-03 10-00-00.wav is not a readable take." },
        { 1, "Empty - 2024-01-02 10-00-00.wav holds no audio to play." },
    };
    for (const auto& r : refused)
    {
        SCOPED_TRACE (r.status);
        widgetharness::click (p.takesButton);
        ASSERT_NE (sheet(), nullptr);
        pick (r.tile);
        // The refusal has to survive a refresh and not give way to one of the standing texts.
        p.refreshButtons();
        EXPECT_TRUE (status().endsWith (r.status)) << status();
        EXPECT_FALSE (recorder().takePlayer.isPlaying());
        EXPECT_EQ (recorder().lastTakeFile, lastTake) << "the last take stays the one it was";
    }

    widgetharness::click (p.takesButton);
    ASSERT_NE (sheet(), nullptr);
    pick (2);
    EXPECT_TRUE (recorder().takePlayer.isPlaying());
    EXPECT_EQ (recorder().lastTakeFile, claiming);
    // 3 s at 48000 are 144000 frames, counted from the audio that is there and not from the
    // claimed size.
    EXPECT_EQ (recorder().takePlayer.getTotalLength(), 3 * 48000) << "the frames the file holds";

    // Painted before the header text is read, so that the text belongs to the take now on show.
    // Its 0:03 follows the real length as well.
    paintprobe::paint (p.getDisplay());
    EXPECT_TRUE (p.getDisplay().getHeaderText().endsWith ("/ 0:03 / drag waveform to seek")) << p.getDisplay().getHeaderText();
    widgetharness::click (p.takesButton);
}
