#include "tests/editor/EditorHarness.h"
#include "toolkit/NoteName.h"

using editorharness::EditorTest;

// The editor's own keys, handed to it as the window system does. Keys held
// down, the notes they play and the repair of a key released elsewhere need
// a real keyboard: the window test (editor_keys_window.sh) presses them.

namespace
{
const juce::KeyPress ctrlZ ('z', juce::ModifierKeys::ctrlModifier, 0);
const juce::KeyPress ctrlShiftZ ('Z', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier, 0);
const juce::KeyPress space (juce::KeyPress::spaceKey);
const juce::KeyPress escape (juce::KeyPress::escapeKey);

juce::KeyPress typed (juce::juce_wchar c) { return juce::KeyPress (c, 0, c); }

const juce::String dot (juce::CharPointer_UTF8 ("\xc2\xb7"));
} // namespace

TEST_F (EditorTest, ZAndXMoveTheKeysByOctavesWithinOneToSeven)
{
    auto& label = *findOnCanvas<juce::Label>();
    EXPECT_EQ (editor->getKeyOctave(), 4);
    EXPECT_EQ (label.getText(), "keys C3 " + dot + " Z/X") << "note 48, named as the keyboard under it names it";

    // From octave 4: four z's stop at 1, then x's climb to 7 and stop there.
    const struct { juce::juce_wchar key; int presses, octave; const char* lowest; } steps[] {
        { 'z', 1, 3, "C2" }, { 'z', 3, 1, "C0" }, { 'x', 1, 2, "C1" }, { 'x', 8, 7, "C6" }, { 'z', 3, 4, "C3" },
    };
    for (const auto& step : steps)
    {
        for (int i = 0; i < step.presses; ++i)
            EXPECT_TRUE (editor->keyPressed (typed (step.key)));

        EXPECT_EQ (editor->getKeyOctave(), step.octave) << (char) step.key << " x " << step.presses;
        EXPECT_EQ (label.getText(), juce::String ("keys ") + step.lowest + " " + dot + " Z/X");
    }
}

TEST_F (EditorTest, TheBracketAndTheLabelStandOverThePlayableKeys)
{
    auto& strip = *findOnCanvas<CorvaneEditor::OctaveStrip>();
    auto& label = *findOnCanvas<juce::Label>();
    auto& k = keyboard();

    // Octave 4 plays 48 (C3 on the keyboard) up to 64; the bracket reaches
    // over the next key, 65. On 718 units, 50 white keys from 24: key 48
    // starts 14 white keys in, 65 ends 25 white keys in.
    const float whiteKey = 718.0f / 50.0f;
    EXPECT_EQ (strip.getBounds(), juce::Rectangle<int> (8 + (int) (14 * whiteKey), 892,
                                                        (int) (25 * whiteKey) - (int) (14 * whiteKey), 9));
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (strip.getX() + 4, 902, 96, 15));

    // Every octave: the bracket starts over its lowest key, also in octave 1
    // whose lowest keys lie left of the ones the keyboard shows.
    for (int octave = editor->getKeyOctave(); octave > CorvaneEditor::lowestOctave; --octave)
        editor->keyPressed (typed ('z'));

    for (int octave = CorvaneEditor::lowestOctave; octave <= CorvaneEditor::highestOctave; ++octave)
    {
        const int lo = 12 * octave;
        EXPECT_EQ (strip.getX(), 8 + (int) k.getKeyStartPosition (lo)) << "octave " << octave;
        EXPECT_EQ (strip.getRight(), 8 + (int) k.getRectangleForKey (lo + 17).getRight()) << "octave " << octave;
        EXPECT_EQ (label.getX(), strip.getX() + 4);
        EXPECT_EQ (label.getWidth(), 96);
        editor->keyPressed (typed ('x'));
    }

    // Both lie above the keyboard and let the pointer through to it.
    const auto& siblings = canvas().getChildren();
    EXPECT_GT (siblings.indexOf (&strip), siblings.indexOf (&k));
    EXPECT_GT (siblings.indexOf (&label), siblings.indexOf (&strip));
    for (juce::Component* c : { (juce::Component*) &strip, (juce::Component*) &label })
    {
        bool self = true, children = true;
        c->getInterceptsMouseClicks (self, children);
        EXPECT_FALSE (self || children);
    }

    // The orrery's wide keyboard: they follow it.
    editor->setOrreryView (true);
    EXPECT_EQ (strip.getY(), k.getY());
    EXPECT_EQ (strip.getX(), k.getX() + (int) k.getKeyStartPosition (12 * editor->getKeyOctave()));
    EXPECT_EQ (label.getY(), k.getY() + 10);
}

TEST_F (EditorTest, TheBracketIsAnOpenFrameInTheAccent)
{
    auto& strip = *findOnCanvas<CorvaneEditor::OctaveStrip>();
    juce::Image image (juce::Image::ARGB, strip.getWidth(), strip.getHeight(), true);
    {
        juce::Graphics g (image);
        strip.paintEntireComponent (g, false);
    }

    const auto accent = getPalette()[6];
    const auto isAccent = [&] (int x, int y)
    {
        const auto c = image.getPixelAt (x, y);
        return c.getAlpha() > 100 && std::abs (c.getRed() - accent.getRed()) < 60 && std::abs (c.getGreen() - accent.getGreen()) < 60
            && std::abs (c.getBlue() - accent.getBlue()) < 60;
    };

    const int w = strip.getWidth(), h = strip.getHeight();
    EXPECT_TRUE (isAccent (w / 2, 1)) << "across the top";
    EXPECT_TRUE (isAccent (0, h - 2)) << "down the left";
    EXPECT_TRUE (isAccent (w - 1, h - 2)) << "down the right";
    EXPECT_EQ (image.getPixelAt (w / 2, h - 2).getAlpha(), 0) << "open at the bottom";
}

TEST_F (EditorTest, CtrlZUndoesAndCtrlShiftZRedoes)
{
    const float cutoff0 = parameter ("filt_cutoff").getValue();

    tick();
    automate ("filt_cutoff", 0.25f);
    ASSERT_TRUE (waitForStateTree ("filt_cutoff"));
    tick();

    // Either case of the letter, as window systems report it with Ctrl held.
    for (const auto& undo : { ctrlZ, juce::KeyPress ('Z', juce::ModifierKeys::ctrlModifier, 0) })
    {
        EXPECT_TRUE (editor->keyPressed (undo));
        EXPECT_NEAR (parameter ("filt_cutoff").getValue(), cutoff0, 1.0e-4f);

        EXPECT_TRUE (editor->keyPressed (ctrlShiftZ));
        EXPECT_NEAR (parameter ("filt_cutoff").getValue(), 0.25f, 1.0e-4f);
    }

    // Z without Ctrl moves the keys and undoes nothing.
    editor->keyPressed (typed ('z'));
    EXPECT_NEAR (parameter ("filt_cutoff").getValue(), 0.25f, 1.0e-4f);
    EXPECT_EQ (editor->getKeyOctave(), 3);
}

TEST_F (EditorTest, EscapeEndsARunningTour)
{
    editor->toggleTour();
    ASSERT_TRUE (editor->isTourRunning());

    // Not with a modifier held.
    for (auto modifier : { juce::ModifierKeys::shiftModifier, juce::ModifierKeys::ctrlModifier, juce::ModifierKeys::altModifier })
    {
        EXPECT_TRUE (editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, modifier, 0)));
        EXPECT_TRUE (editor->isTourRunning()) << modifier;
    }

    EXPECT_TRUE (editor->keyPressed (escape));
    EXPECT_FALSE (editor->isTourRunning());
    EXPECT_FALSE (editor->getTour().isVisible());
}

TEST_F (EditorTest, EscapeWithoutATourIsTakenAndChangesNothing)
{
    editor->showPage (fxPage);
    EXPECT_TRUE (editor->keyPressed (escape));
    EXPECT_EQ (editor->getCurrentPage(), fxPage);
    EXPECT_EQ (editor->getKeyOctave(), 4);
    EXPECT_FALSE (processor.sequencer.playing.load());

    // So is every other key, mapped or not.
    for (auto c : { 'a', ';', 'q', '1' })
        EXPECT_TRUE (editor->keyPressed (typed (c))) << c;
}

TEST_F (EditorTest, SpaceStartsTheSequencerArmedAndStopsItOnEveryPageButLoops)
{
    auto& seqOn = parameter ("seq_on");
    auto* play = topBarButton ("PLAY");
    ASSERT_NE (play, nullptr);

    for (int page : { synthPage, drumsPage, sequencerPage, matrixPage, worldPage, fxPage, orbitPage })
    {
        seqOn.setValueNotifyingHost (0.0f);
        editor->showPage (page);
        editorharness::GestureCount gestures (seqOn);

        EXPECT_TRUE (editor->keyPressed (space));
        EXPECT_TRUE (processor.sequencer.playing.load()) << "page " << page;
        EXPECT_EQ (seqOn.getValue(), 1.0f) << "the sequencer is switched on first";
        EXPECT_EQ (gestures.begun, 1);
        EXPECT_EQ (gestures.ended, 1);
        EXPECT_EQ (play->getButtonText(), "STOP");
        EXPECT_TRUE (play->getToggleState());

        editor->keyPressed (space);
        EXPECT_FALSE (processor.sequencer.playing.load());
        EXPECT_EQ (seqOn.getValue(), 1.0f) << "stopping leaves it on";
        EXPECT_EQ (gestures.begun, 1);
        EXPECT_EQ (play->getButtonText(), "PLAY");
    }
}

TEST_F (EditorTest, WithTheSessionsTempoTheLoopsRunWithTheSequencer)
{
    auto& recorder = processor.recorder;
    for (bool tempoSet : { false, true })
    {
        recorder.tempoSet.store (tempoSet);
        recorder.transportRunning.store (false);

        widgetharness::click (*topBarButton ("PLAY"));
        EXPECT_TRUE (processor.sequencer.playing.load());
        EXPECT_EQ (recorder.transportRunning.load(), tempoSet) << "tempo set " << tempoSet;

        widgetharness::click (*topBarButton ("STOP"));
        EXPECT_FALSE (processor.sequencer.playing.load());
        EXPECT_FALSE (recorder.transportRunning.load());
    }
    recorder.tempoSet.store (false);
}

TEST_F (EditorTest, OnTheLoopsPageSpacePlaysTheLoopsNotTheSequencer)
{
    auto& recorder = processor.recorder;
    auto& seqOn = parameter ("seq_on");
    auto* play = topBarButton ("PLAY");
    ASSERT_NE (play, nullptr);
    seqOn.setValueNotifyingHost (0.0f);
    editor->showPage (loopsPage);

    // Nothing recorded yet: the loop panel says so, the sequencer stays off.
    editor->keyPressed (space);
    EXPECT_FALSE (processor.sequencer.playing.load());
    EXPECT_EQ (seqOn.getValue(), 0.0f);
    EXPECT_EQ (recorder.statusText, "Record a loop or a take first.");

    // A loop armed: space runs and pauses the loops' transport.
    recorder.captureSlot.store (0);
    editor->keyPressed (space);
    EXPECT_TRUE (recorder.transportRunning.load());
    EXPECT_EQ (seqOn.getValue(), 0.0f) << "the sequencer is not armed for the loops";
    tick();
    EXPECT_EQ (play->getButtonText(), "STOP");

    editor->keyPressed (space);
    EXPECT_FALSE (recorder.transportRunning.load());
    tick();
    EXPECT_EQ (play->getButtonText(), "PLAY");
    recorder.captureSlot.store (-1);
}

TEST_F (EditorTest, OnTheLoopsPageAShownTakeThatDoesNotPlayReadsPlay)
{
    auto* play = topBarButton ("PLAY");
    ASSERT_NE (play, nullptr);
    editor->showPage (loopsPage);

    // The take shown in the display (a seek in it), while the loops' transport
    // and the sequencer still run.
    editor->getLoopPanel().getDisplay().onTakeSeek();
    ASSERT_TRUE (editor->getLoopPanel().isTakeShown());
    processor.recorder.transportRunning.store (true);
    processor.sequencer.playing.store (true);
    tick();
    EXPECT_EQ (play->getButtonText(), "PLAY");

    processor.recorder.transportRunning.store (false);
    processor.sequencer.playing.store (false);
}

// The keys label, the on-screen keyboard, the sequencer and the note picker
// count octaves alike: the lowest key of octave 4 is C3 wherever it is named.
TEST_F (EditorTest, EveryNoteNameCountsOctavesAlike)
{
    auto& label = *findOnCanvas<juce::Label>();
    EXPECT_EQ (keyboard().getOctaveForMiddleC(), middleCOctave);
    EXPECT_EQ (middleCOctave, 4);
    EXPECT_TRUE (label.getText().startsWith ("keys " + noteName (48) + " ")) << label.getText();
    EXPECT_EQ (noteName (48), "C3");
    EXPECT_EQ (SeqPanel::noteName (48), noteName (48));
    EXPECT_EQ (noteName (60), "C4");
    EXPECT_EQ (noteName (-1), "");
    EXPECT_EQ (noteName (128), "");
}
