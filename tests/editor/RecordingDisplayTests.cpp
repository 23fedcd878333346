/*
 * Puts a recorder into known states and reads back what its display makes of them, with no editor
 * or window around it. Layers and cancellations are posted as commands and take effect when the
 * recorder processes its commands or the driver runs a block. The tests then paint, and only
 * afterwards read the display's texts, flags and rectangles. Mouse events are built by hand and
 * passed straight to the display, whose callbacks fill local lists; as nothing applies those
 * edits, a note or handle stays put for the next gesture.
 */
#include "editor/RecordingDisplay.h"
#include "tests/sequencer/RecorderDriver.h"
#include "tests/toolkit/PaintProbe.h"
#include "tests/toolkit/WidgetHarness.h"

#include <gtest/gtest.h>

// The recording display on a recorder driven from the test: what it shows
// for each state of the recorder, the piano roll's range, and what the
// mouse does to the recorder and through the panel's callbacks.

namespace
{
constexpr double rate = 48000.0;
// Half a second of samples. A sixteenth is then 6000 and a bar of four beats 96000, the figures
// behind the positions used below.
constexpr int64_t beat = 24000;     // at 120 bpm

// `down` is where the button was pressed, so `at` minus `down` is the distance dragged. Both time
// stamps are the same instant, so `dragged` alone tells the display whether the gesture was a drag
// or a click.
juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> at, juce::Point<float> down,
                          juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier, bool dragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, now, down, now, 1, dragged);
}

struct DisplayTest : ::testing::Test
{
    // The count-in test looks for its digit in a fixed area, 200 by 300 about the centre (350,
    // 250) of this size.
    DisplayTest() { display.setSize (700, 500); }

    // A four-bar layer at 120 bpm put into the slot, with notes of the
    // pitches a quarter apart, each an eighth long.
    LoopLayer* layerWithNotes (int slot, std::initializer_list<int> pitches, int source = 1)
    {
        auto* layer = driver.readyLayer (4, 120.0, 0.25f);
        layer->source = source;
        int64_t at = 0;
        for (int pitch : pitches)
        {
            // Note-ons and note-offs alternate, so note i has the event indices 2i and 2i + 1. The
            // display reports these indices for a note, and the tests expect them: the second note
            // is 2 and 3.
            layer->midi.add (at, juce::MidiMessage::noteOn (1, pitch, 0.8f), 1);
            layer->midi.add (at + beat / 2, juce::MidiMessage::noteOff (1, pitch), 1);
            at += beat;
        }
        layer->computePeakOverview();
        // The layer reaches the slot only when the recorder works through its commands, so that is
        // done here without running a block.
        driver.post (cmdReplaceLayer, slot, layer);
        driver.recorder.processCommands (0.0);
        return layer;
    }

    void paint() { paintprobe::paint (display); }

    // The driver is declared first because the display refers to its recorder; it is built before
    // the display and destroyed after it.
    RecorderDriver driver { 512, rate };
    RecordingDisplay display { driver.recorder };
};
} // namespace

TEST_F (DisplayTest, TheRollSpansTheNotesPlayedWithTheirMarginsOrTwoOctavesAndAHintWithoutNotes)
{
    // The range is the notes played with 2 semitones on each side, at least 12 semitones from
    // bottom to top, kept within 0 to 127. For 60 to 64 that is 58 to 66, widened upwards to 70;
    // for 1 to 5 the bottom -1 becomes 0 and the top 7 becomes 12. For 120 to 127 the limit of 127
    // wins over the minimum span. Without notes, 48 to 72 gets the same margins.
    const struct { std::vector<int> pitches; int bottom, top; bool hint; } cases[] {
        { { 60, 62, 64 }, 58, 70, false },
        { { 60, 84 }, 58, 86, false },
        { {}, 46, 74, true },
        { { 1, 5 }, 0, 12, false },
        { { 120, 127 }, 118, 127, false },
    };

    for (const auto& c : cases)
    {
        auto* layer = driver.readyLayer (4, 120.0, 0.25f);
        int64_t at = 0;
        for (int pitch : c.pitches)
        {
            layer->midi.add (at, juce::MidiMessage::noteOn (1, pitch, 0.8f), 1);
            layer->midi.add (at + beat, juce::MidiMessage::noteOff (1, pitch), 1);
            at += beat;
        }
        // Each case replaces the layer in the same slot of the same display, so a range or hint
        // kept from the case before would show up.
        driver.post (cmdReplaceLayer, 0, layer);
        driver.recorder.processCommands (0.0);

        paint();
        EXPECT_EQ (display.getShown(), RecordingDisplay::shownSlotLayer);
        EXPECT_EQ (display.getBottomPitch(), c.bottom);
        EXPECT_EQ (display.getTopPitch(), c.top);
        EXPECT_EQ ((int) display.getNoteRects().size(), (int) c.pitches.size());
        EXPECT_EQ (display.getHintText(), c.hint ? "Notes appear here as you play" : "");
    }
}

TEST_F (DisplayTest, NotesAreDrawnInTheirRowsAndAcrossTheirLengthOfTheLoop)
{
    layerWithNotes (0, { 60, 62, 64 });
    paint();

    const auto roll = display.getRollRect();
    // Pitches 58 to 70 inclusive make 13 rows.
    const float row = roll.getHeight() / 13.0f;
    ASSERT_EQ (display.getNoteRects().size(), 3u);

    for (int i = 0; i < 3; ++i)
    {
        const auto& r = display.getNoteRects()[(size_t) i];
        EXPECT_EQ (r.pitch, 60 + 2 * i);
        // Four bars are 16 beats, so notes a beat apart start at sixteenths of the width, and an
        // eighth note, half a beat, covers 1/32 of it.
        EXPECT_NEAR (r.x, roll.getX() + roll.getWidth() * (float) i / 16.0f, 0.01f);
        EXPECT_NEAR (r.width, roll.getWidth() / 32.0f, 0.01f);
        // Rows count down from the top pitch: 70 is at the top edge, and 60 starts ten rows below
        // it.
        EXPECT_NEAR (r.y, roll.getY() + (float) (70 - r.pitch) * row, 0.01f);
        EXPECT_EQ (r.noteOn, 2 * i);
        EXPECT_EQ (r.noteOff, 2 * i + 1);
    }

    // The notes are in the synth colour on the picture.
    const auto image = paintprobe::paint (display);
    const auto& first = display.getNoteRects()[0];
    EXPECT_TRUE (paintprobe::pixelIs (image, (int) (first.x + first.width / 2), (int) (first.y + first.height / 2), getPalette()[8]));
}

TEST_F (DisplayTest, WhatIsShownFollowsTheRecorderInItsOrderOfPriority)
{
    // Nothing at all: the header only.
    display.showTake = true;
    // No take has been recorded, so asking for the take leaves nothing to show.
    paint();
    EXPECT_EQ (display.getShown(), RecordingDisplay::shownNothing);
    EXPECT_EQ (display.getHeaderText(), "AUDIO + MIDI / record a take or a loop");

    // An empty slot.
    display.showTake = false;
    // Slots count from 0 and headers from 1, so slot 1 reads "LAYER 2".
    display.selectedSlot = 1;
    paint();
    EXPECT_EQ (display.getShown(), RecordingDisplay::shownEmptySlot);
    EXPECT_EQ (display.getHeaderText(), "LAYER 2 EMPTY / 4 bars / ready to record");
    EXPECT_EQ (display.getHintText(), "REC LOOP adds a new layer");
    EXPECT_FALSE (display.isSeekEnabled());
    // An empty slot has no audio, yet it can be seeked as soon as the session has a tempo.
    driver.recorder.tempoSet.store (true);
    paint();
    EXPECT_TRUE (display.isSeekEnabled());

    // The slot's layer, and MIDI mode in the header.
    layerWithNotes (1, { 60 });
    paint();
    EXPECT_EQ (display.getShown(), RecordingDisplay::shownSlotLayer);
    EXPECT_EQ (display.getHeaderText(), "LAYER 2 / AUDIO / drag wave to seek");
    EXPECT_TRUE (display.areNotesEditable());
    EXPECT_FALSE (display.getStartHandle().isEmpty());
    // One sixteenth at 120 bpm: 24000 / 4.
    EXPECT_NEAR (display.getSnapUnit(), 6000.0, 1e-9);
    driver.recorder.slots[1].midiMode.store (true);
    paint();
    EXPECT_EQ (display.getHeaderText(), "LAYER 2 / MIDI / drag wave to seek");

    // A capture goes before the slot: a bar loop that has begun.
    driver.transportRuns (120.0, 0);
    driver.arm (driver.barLoop (1, 120.0, 1), 2);
    // The transport starts on a bar line, so one beat later the capture is recording and no longer
    // counting in.
    driver.run (beat);
    paint();
    EXPECT_EQ (display.getShown(), RecordingDisplay::shownCapture);
    EXPECT_EQ (display.getHeaderText(), "RECORDING / AUDIO + MIDI");
    // Slot 1 still holds its layer, but while a capture is shown its notes, trim handles and
    // seeking are all out of reach.
    EXPECT_FALSE (display.areNotesEditable());
    EXPECT_TRUE (display.getStartHandle().isEmpty());
    EXPECT_FALSE (display.isSeekEnabled());
    driver.post (cmdCancelCapture);
    // The cancellation is a command as well, so one block of 512 has to run before the capture is
    // gone.
    driver.run (512);

    // A loop that waits for the first note says what it waits for.
    driver.arm (driver.freeLoop (0, 4.0), 2);
    driver.run (1024);
    paint();
    EXPECT_EQ (display.getHeaderText(), "WAITING / play the drums to start");
    driver.post (cmdCancelCapture);
    driver.run (512);
    paint();
    EXPECT_EQ (display.getShown(), RecordingDisplay::shownSlotLayer);
}

TEST_F (DisplayTest, ACountInShowsTheBeatsLeftUnderGetReady)
{
    // One beat into a bar, a bar loop waits three beats for the next bar line.
    driver.transportRuns (120.0, beat);
    driver.arm (driver.barLoop (1, 120.0, 1), 0);
    // After this block the position is 24512 of a bar of 96000. The 71488 samples left are just
    // under three beats, and a beat that has begun still counts as a whole one, so the display
    // shows 3.
    driver.run (512);

    ASSERT_EQ (driver.recorder.countInBeats.load(), 3);
    const auto image = paintprobe::paint (display);
    EXPECT_EQ (display.getHeaderText(), "GET READY / recording starts on the bar");
    EXPECT_EQ (display.getCountInText(), "3");
    EXPECT_TRUE (display.getNoteRects().empty());
    EXPECT_TRUE (display.getStartHandle().isEmpty());

    // The digit is large: many pixels of its colour in the middle.
    EXPECT_GT (paintprobe::countNear (image, { 250, 100, 200, 300 }, getPalette()[7], 40), 500);
}

TEST_F (DisplayTest, ALiveTakeShowsItsTimeItsLatestPeaksAndNotes)
{
    driver.startTake();
    driver.run (512);
    paint();
    EXPECT_EQ (display.getShown(), RecordingDisplay::shownLiveTake);

    // The note is placed 100 samples ahead so that it falls into the next run. It is never
    // released, hence the note-off index of -1 and a bar that reaches the roll's right edge.
    driver.synthEvent (driver.now + 100, juce::MidiMessage::noteOn (1, 67, 0.9f));
    driver.liveSignal = [] (int64_t) { return 0.5f; };
    // With the first block this makes 120512 samples, about 2.51 s, which the header cuts to 0:02.
    driver.run ((int64_t) (rate * 2.5));
    paint();
    EXPECT_EQ (display.getHeaderText(), "REC 0:02 / AUDIO + MIDI");
    ASSERT_EQ (display.getNoteRects().size(), 1u);
    EXPECT_EQ (display.getNoteRects()[0].noteOff, -1);
    EXPECT_NEAR (display.getNoteRects()[0].x + display.getNoteRects()[0].width, display.getRollRect().getRight(), 1.0f);

    // The take is ended and a further block run, so the fixture is not torn down in the middle of
    // a recording.
    driver.recorder.stopTake();
    driver.run (512);
}

TEST_F (DisplayTest, ARightClickDeletesANoteAtOnceAndALeftClickAsksForItsPitch)
{
    layerWithNotes (0, { 60, 62, 64 });
    paint();
    const auto note = display.getNoteRects()[1];
    const auto centre = note.bounds().getCentre();

    std::vector<std::array<int64_t, 4>> edits;
    std::vector<std::array<int, 3>> clicks;
    display.onNoteEdited = [&] (int on, int off, int pitch, int64_t shift) { edits.push_back ({ on, off, pitch, shift }); };
    display.onNoteClicked = [&] (int on, int off, int pitch) { clicks.push_back ({ on, off, pitch }); };

    display.mouseDown (mouseAt (display, centre, centre, juce::ModifierKeys::rightButtonModifier));
    ASSERT_EQ (edits.size(), 1u);
    // The values are note-on index, note-off index, new pitch and shift in samples; a pitch of -1
    // asks for deletion. The edit is already there after the press, before the button is released.
    EXPECT_EQ (edits[0], (std::array<int64_t, 4> { 2, 3, -1, 0 }));
    // The release that ends a right click must not count as a click on the note as well.
    display.mouseUp (mouseAt (display, centre, centre, juce::ModifierKeys::rightButtonModifier));
    EXPECT_TRUE (clicks.empty());

    display.mouseDown (mouseAt (display, centre, centre));
    display.mouseUp (mouseAt (display, centre, centre));
    EXPECT_EQ (edits.size(), 1u);
    ASSERT_EQ (clicks.size(), 1u);
    EXPECT_EQ (clicks[0], (std::array<int, 3> { 2, 3, 62 }));

    // Beside every note, a click does nothing.
    const juce::Point<float> far (display.getRollRect().getRight() - 5, display.getRollRect().getY() + 5);
    // The notes end at beat 2.5 of 16 and lie in the rows for 60 to 64, so the roll's top right
    // corner is free.
    display.mouseDown (mouseAt (display, far, far));
    display.mouseUp (mouseAt (display, far, far));
    EXPECT_EQ (clicks.size(), 1u);
}

TEST_F (DisplayTest, ADraggedNoteSnapsItsStartToASixteenthMovesByRowsAndIsDeletedOffTheRoll)
{
    layerWithNotes (0, { 60, 62, 64 });
    paint();
    const auto note = display.getNoteRects()[1];
    const auto start = note.bounds().getCentre();
    const float row = display.getRollRect().getHeight() / 13.0f;
    // Four bars hold 64 sixteenths.
    const float sixteenth = display.getRollRect().getWidth() / 64.0f;

    std::vector<std::array<int64_t, 4>> edits;
    display.onNoteEdited = [&] (int on, int off, int pitch, int64_t shift) { edits.push_back ({ on, off, pitch, shift }); };

    // Up two rows, right a third of a sixteenth: the start stays on its sixteenth.
    const juce::Point<float> to (start.x + sixteenth / 3.0f, start.y - 2.0f * row);
    display.mouseDown (mouseAt (display, start, start));
    display.mouseDrag (mouseAt (display, to, start, juce::ModifierKeys::leftButtonModifier, true));
    // Painting in the middle of the drag must not disturb the gesture: the release below still has
    // to report it against the note's original place.
    paint();
    display.mouseUp (mouseAt (display, to, start, juce::ModifierKeys::leftButtonModifier, true));
    ASSERT_EQ (edits.size(), 1u);
    // Two rows up takes 62 to 64. A third of a sixteenth is 2000 samples, less than half of 6000,
    // so the start snaps back and the shift is 0.
    EXPECT_EQ (edits[0], (std::array<int64_t, 4> { 2, 3, 64, 0 }));

    // Two thirds of a sixteenth moves it one sixteenth; without SNAP exactly.
    const juce::Point<float> further (start.x + sixteenth * 2.0f / 3.0f, start.y);
    display.mouseDown (mouseAt (display, start, start));
    // No drag event comes before this release, so its position alone has to settle the result.
    // 4000 samples are more than half a sixteenth and round up to 6000.
    display.mouseUp (mouseAt (display, further, start, juce::ModifierKeys::leftButtonModifier, true));
    EXPECT_EQ (edits.back()[3], 6000);

    display.snap = false;
    display.mouseDown (mouseAt (display, start, start));
    display.mouseUp (mouseAt (display, further, start, juce::ModifierKeys::leftButtonModifier, true));
    // Without snapping the shift is the distance itself, 6000 * 2 / 3 = 4000; the tolerance of 2
    // samples allows for the conversion from pixels.
    EXPECT_NEAR ((double) edits.back()[3], 4000.0, 2.0);
    EXPECT_EQ (edits.back()[2], 62);

    // Dragged more than 12 px below the roll: deleted.
    const juce::Point<float> below (start.x, display.getRollRect().getBottom() + 13.0f);
    display.mouseDown (mouseAt (display, start, start));
    display.mouseUp (mouseAt (display, below, start, juce::ModifierKeys::leftButtonModifier, true));
    // A drop off the roll reports the same edit as a right click, with no pitch or shift from the
    // drag.
    EXPECT_EQ (edits.back(), (std::array<int64_t, 4> { 2, 3, -1, 0 }));
}

TEST_F (DisplayTest, TheTrimHandlesReportTheFractionsWhereTheyAreReleased)
{
    layerWithNotes (0, { 60 });
    paint();
    // Trim positions are fractions of this rectangle's width: 0 is its left edge, 1 its right
    // edge, and values above 1 lie beyond it.
    const auto band = display.getWaveRect();

    std::vector<std::pair<double, double>> trims;
    display.onTrim = [&] (double a, double b) { trims.push_back ({ a, b }); };

    auto dragHandle = [&] (juce::Rectangle<float> handle, float releaseX)
    {
        const auto from = handle.getCentre();
        const juce::Point<float> to (releaseX, from.y);
        display.mouseDown (mouseAt (display, from, from));
        display.mouseDrag (mouseAt (display, to, from, juce::ModifierKeys::leftButtonModifier, true));
        paint();
        display.mouseUp (mouseAt (display, to, from, juce::ModifierKeys::leftButtonModifier, true));
    };

    // The end handle may leave the wave: a release half a width past the right edge reports 1.5,
    // while the start stays at 0.
    dragHandle (display.getEndHandle(), band.getX() + band.getWidth() * 1.5f);
    ASSERT_EQ (trims.size(), 1u);
    EXPECT_NEAR (trims[0].first, 0.0, 1e-9);
    EXPECT_NEAR (trims[0].second, 1.5, 1e-6);

    // The handle is back at 1 because the trim before was only recorded, not applied. A release
    // 0.003 away from it counts as no change, so the callback is not called.
    dragHandle (display.getEndHandle(), band.getX() + band.getWidth() * 0.997f);
    EXPECT_EQ (trims.size(), 1u);

    dragHandle (display.getStartHandle(), band.getX() + band.getWidth() * 0.25f);
    ASSERT_EQ (trims.size(), 2u);
    EXPECT_NEAR (trims[1].first, 0.25, 1e-6);
    EXPECT_NEAR (trims[1].second, 1.0, 1e-9);

    // The start is held at 0.9, so at least a tenth of the loop remains before an end at 1.
    dragHandle (display.getStartHandle(), band.getX() + band.getWidth() * 0.95f);
    EXPECT_NEAR (trims[2].first, 0.9, 1e-9);
}

TEST_F (DisplayTest, AClickOnTheWaveSeeksToTheSameFractionOfTheCurrentLoopCycle)
{
    layerWithNotes (0, { 60 });

    // Beat 35: the third cycle of a 16-beat loop.
    driver.transportRuns (120.0, 35 * beat);
    // The transport is marked as stopped and its position set by hand, so the only thing that can
    // move it below is the seek.
    driver.recorder.transportRunning.store (false);
    driver.recorder.transportBeats.store (35.0);
    paint();
    ASSERT_TRUE (display.isSeekEnabled());

    const auto band = display.getWaveRect();
    const juce::Point<float> middle (band.getCentreX(), band.getCentreY());
    display.mouseDown (mouseAt (display, middle, middle));
    display.mouseUp (mouseAt (display, middle, middle));
    // The click only posts the seek; the position changes when the recorder processes its
    // commands.
    driver.recorder.processCommands (0.0);
    // Beat 35 lies in the cycle that starts at 32, and the middle of 16 beats is 8 further on: 32
    // + 8 = 40. A seek that ignored the cycle would land on 8.
    EXPECT_NEAR (driver.recorder.transportBeats.load(), 40.0, 1e-9);

    // While a take records nothing is seeked.
    driver.recorder.takeState.store (LoopRecorder::takeRecording);
    // The left edge would mean beat 32. The state is idle again before the commands are processed,
    // so it is seekTo itself that has to refuse, not the command later on.
    display.seekTo (band.getX());
    driver.recorder.takeState.store (LoopRecorder::takeIdle);
    driver.recorder.processCommands (0.0);
    EXPECT_NEAR (driver.recorder.transportBeats.load(), 40.0, 1e-9);
}

TEST_F (DisplayTest, TheLastTakeFileShowsWithItsLengthAndItsMidiSidecar)
{
    // One bar at 120 bpm lasts 2 s, which gives the 0:02 in the header and a middle at 1 s.
    auto* layer = driver.readyLayer (1, 120.0, 0.5f);
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("meridane-display-take", ".wav");
    ASSERT_TRUE (LoopRecorder::writeLayerToWav (file, *layer));
    MidiEventStore midi;
    midi.add (0, juce::MidiMessage::noteOn (1, 72, 0.8f), 1);
    midi.add (24000, juce::MidiMessage::noteOff (1, 72), 1);
    // The sidecar has the take's name with another extension. Only the audio file is handed to the
    // recorder below, so the display has to find the notes by that name.
    ASSERT_TRUE (midi.writeMidiFile (file.withFileExtension (".mid"), rate, 120.0));

    driver.recorder.lastTakeFile = file;
    display.showTake = true;
    paint();
    EXPECT_EQ (display.getShown(), RecordingDisplay::shownTakeFile);
    EXPECT_TRUE (display.isTakeFileShown());
    EXPECT_TRUE (display.isSeekEnabled());
    EXPECT_EQ (display.getHeaderText(), "TAKE 0:00 / 0:02 / drag waveform to seek");
    ASSERT_EQ (display.getNoteRects().size(), 1u);
    EXPECT_EQ (display.getNoteRects()[0].pitch, 72);
    EXPECT_FALSE (display.areNotesEditable());

    // A click on the waveform's middle plays from there.
    bool seeked = false;
    display.onTakeSeek = [&] { seeked = true; };
    const auto band = display.getWaveRect();
    display.mouseDown (mouseAt (display, band.getCentre(), band.getCentre()));
    display.mouseUp (mouseAt (display, band.getCentre(), band.getCentre()));
    EXPECT_TRUE (seeked);
    EXPECT_NEAR (driver.recorder.takePlayer.getCurrentPosition(), 1.0, 0.01);

    // The player is stopped and the display painted without the take before the files are deleted,
    // since some platforms refuse to delete a file that is still open.
    driver.recorder.takePlayer.stop();
    display.showTake = false;
    paint();
    file.deleteFile();
    file.withFileExtension (".mid").deleteFile();
}

TEST (RecordingDisplayText, MinutesAndSecondsOfWholeSeconds)
{
    // Fractions are cut off, not rounded: 65.9 counts as 65, one minute and five seconds.
    EXPECT_EQ (RecordingDisplay::formatMinSec (65.9), "1:05");
    EXPECT_EQ (RecordingDisplay::formatMinSec (0.0), "0:00");
    EXPECT_EQ (RecordingDisplay::formatMinSec (-3.0), "0:00");
    // NaN fails every comparison, so a plain test for negative values would let it through to the
    // conversion into whole seconds.
    EXPECT_EQ (RecordingDisplay::formatMinSec (std::nan ("")), "0:00");
    // Minutes run on past 59 and are not carried into hours.
    EXPECT_EQ (RecordingDisplay::formatMinSec (3600.0), "60:00");
}
