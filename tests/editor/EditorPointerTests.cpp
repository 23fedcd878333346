#include "tests/editor/EditorHarness.h"
#include "tests/support/HeadlessWindow.h"

using editorharness::EditorTest;

namespace
{
float peakOf (const juce::AudioBuffer<float>& buffer)
{
    float peak = 0.0f;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        peak = juce::jmax (peak, buffer.getMagnitude (c, 0, buffer.getNumSamples()));
    return peak;
}
} // namespace

// The editor in a window of its own: pointer events go in at the window's
// peer, so they reach the canvas's children through its scaling.
class EditorInWindow : public EditorTest
{
protected:
    void open (int width, int height)
    {
        editor->setSize (width, height);
        window = std::make_unique<HeadlessWindow> (*editor);
    }

    void TearDown() override
    {
        window.reset();
        EditorTest::TearDown();
    }

    // Where a point of a child lies in the window.
    juce::Point<float> inWindow (juce::Component& child, juce::Point<float> p)
    {
        return editor->getLocalPoint (&child, p);
    }

    juce::Point<float> centreOf (juce::Component& child)
    {
        return inWindow (child, child.getLocalBounds().toFloat().getCentre());
    }

    std::unique_ptr<HeadlessWindow> window;
};

TEST_F (EditorInWindow, TakesTheKeyboardFocusWhenItShows)
{
    open (1300, 960);
    EXPECT_TRUE (editor->isShowing());
    EXPECT_TRUE (editor->hasKeyboardFocus (false));
}

// A dialog window that closes takes the framework's focus with it, and the
// window system may leave its own on the desktop: keys typed with the
// pointer over the window then reach only the window itself. The first of
// them brings the focus back to the editor and plays (here "x", an octave
// up), and the keys after it go straight to the editor.
TEST_F (EditorInWindow, AKeyThatReachesTheWindowWithTheFocusNowhereIsTheEditors)
{
    open (1300, 960);
    auto* peer = window->getPeer();
    ASSERT_NE (peer, nullptr);

    juce::Component::unfocusAllComponents();
    ASSERT_EQ (juce::Component::getCurrentlyFocusedComponent(), nullptr);

    EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress ('x', 0, 'x')));
    EXPECT_EQ (editor->getKeyOctave(), 5) << "the key never reached the editor";
    EXPECT_TRUE (editor->hasKeyboardFocus (false));
    EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress ('x', 0, 'x')));
    EXPECT_EQ (editor->getKeyOctave(), 6);

    // The window itself holding the focus is no better than nowhere.
    window->setWantsKeyboardFocus (true);
    window->grabKeyboardFocus();
    ASSERT_TRUE (window->hasKeyboardFocus (false));
    EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress ('z', 0, 'z')));
    EXPECT_EQ (editor->getKeyOctave(), 5);
    EXPECT_TRUE (editor->hasKeyboardFocus (false));
}

TEST_F (EditorInWindow, ClicksReachTheTabsThroughTheScaledCanvas)
{
    const struct { int w, h; } sizes[] { { 650, 480 }, { 1000, 960 }, { 2600, 1920 } };

    for (const auto& size : sizes)
    {
        window.reset();
        open (size.w, size.h);

        for (const auto* text : { "FX", "ORBIT", "MATRIX", "SYNTH" })
        {
            window->click (centreOf (*tab (text)));
            widgetharness::deliverMessages();
            EXPECT_TRUE (tab (text)->getToggleState()) << text << " at " << size.w << " x " << size.h;
        }
    }

    // The point just right of the last tab's right edge, on the canvas of a
    // 1000 x 960 window: (566, 54) lies under no tab.
    window.reset();
    open (1000, 960);
    editor->showPage (fxPage);
    const float s = 1000.0f / 1300.0f;
    window->click ({ 570.0f * s, 54.0f * s + 110.769f });
    widgetharness::deliverMessages();
    EXPECT_EQ (editor->getCurrentPage(), fxPage);
    window->click ({ 530.0f * s, 54.0f * s + 110.769f });
    widgetharness::deliverMessages();
    EXPECT_EQ (editor->getCurrentPage(), loopsPage);
}

TEST_F (EditorInWindow, TheOnScreenKeyboardPlaysIntoTheProcessorsKeyboardState)
{
    open (1000, 960);
    auto& k = keyboard();

    for (int note : { 24, 60, 61, 107, 108 })
    {
        const auto key = k.getRectangleForKey (note);
        // Low on a white key, high on a black one.
        const juce::Point<float> onKey (key.getCentreX(), key.getY() + key.getHeight() * (juce::MidiMessage::isMidiNoteBlack (note) ? 0.5f : 0.9f));

        window->press (inWindow (k, onKey));
        EXPECT_TRUE (processor.keyboardState.isNoteOn (1, note)) << note;
        window->release (inWindow (k, onKey));
        EXPECT_FALSE (processor.keyboardState.isNoteOnForChannels (0xffff, note)) << note;
        window->pause (400);
    }
}

TEST_F (EditorInWindow, AKeyHeldOnTheOnScreenKeyboardSoundsLikeTheSameNoteFromMidi)
{
    const double rate = 48000.0;
    const int block = 512;

    // The peak of 40 blocks, with a MIDI note-on at the start or none.
    auto render = [rate, block] (CorvaneProcessor& p, bool midiNote)
    {
        p.setRateAndBufferSizeDetails (rate, block);
        juce::AudioBuffer<float> buffer (2, block);
        float peak = 0.0f;
        for (int i = 0; i < 40; ++i)
        {
            juce::MidiBuffer midi;
            if (midiNote && i == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
            buffer.clear();
            p.processBlock (buffer, midi);
            peak = juce::jmax (peak, peakOf (buffer));
        }
        return peak;
    };

    processor.prepareToPlay (rate, block);
    EXPECT_LT (render (processor, false), 1.0e-4f) << "silent until a key is played";

    open (1300, 960);
    auto& k = keyboard();
    const auto key = k.getRectangleForKey (60);
    const auto onKey = inWindow (k, { key.getCentreX(), key.getBottom() - 1.0f });
    window->press (onKey);
    const float fromKeyboard = render (processor, false);
    window->release (onKey);

    CorvaneProcessor reference;
    reference.prepareToPlay (rate, block);
    const float fromMidi = render (reference, true);

    ASSERT_GT (fromMidi, 1.0e-3f) << "a MIDI note sounds";
    EXPECT_GT (fromKeyboard, 0.5f * fromMidi);
    EXPECT_LT (fromKeyboard, 2.0f * fromMidi);
}

TEST_F (EditorInWindow, TheTooltipWindowIsThereOnlyWhileThePointerIsOverTheEditor)
{
    open (1300, 960);
    const auto tooltipWindows = [this] { return editorharness::descendantsOfType<juce::TooltipWindow> (*editor); };
    EXPECT_TRUE (tooltipWindows().empty());

    // The pointer comes in over a tab (no button held).
    window->release (centreOf (*tab ("FX")));
    widgetharness::deliverMessages();
    ASSERT_EQ (tooltipWindows().size(), 1u);
    auto* tooltipWindow = tooltipWindows().front();
    EXPECT_EQ (tooltipWindow->getParentComponent(), editor.get());

    // From one of the editor's components to others it stays the same window.
    window->release (centreOf (*tab ("MATRIX")));
    window->release (centreOf (keyboard()));
    window->release (centreOf (canvas()));
    widgetharness::deliverMessages();
    ASSERT_EQ (tooltipWindows().size(), 1u);
    EXPECT_EQ (tooltipWindows().front(), tooltipWindow);

    // Out of the window it goes, and comes back with the pointer.
    window->release ({ -40.0f, -40.0f });
    widgetharness::deliverMessages();
    EXPECT_TRUE (tooltipWindows().empty());

    window->release (centreOf (*tab ("ORBIT")));
    widgetharness::deliverMessages();
    EXPECT_EQ (tooltipWindows().size(), 1u);
}

TEST_F (EditorInWindow, ANoteFromElsewhereShowsOnTheKeysAtALookOnTheWindowsRefreshes)
{
    open (1300, 960);

    // The framework keyboard's own timer does not run; the looks ride on the refreshes.
    EXPECT_FALSE (((juce::Timer&) keyboard()).isTimerRunning());

    window->paintRequestedAreas();
    window->refresh();
    const auto keyArea = editor->getLocalArea (&keyboard(), keyboard().getRectangleForKey (60).getSmallestIntegerContainer());

    const auto refreshUntilTheKeyIsAsked = [this, &keyArea]
    {
        for (int i = 0; i < 100; ++i)
        {
            juce::Thread::sleep (10);
            window->refresh();

            if (window->getRequestedAreas().intersectsRectangle (keyArea))
                return true;
        }
        return false;
    };

    // No note: the key is not asked for.
    for (int i = 0; i < 10; ++i)
    {
        juce::Thread::sleep (10);
        window->refresh();
    }
    EXPECT_FALSE (window->getRequestedAreas().intersectsRectangle (keyArea));

    // As from the host's MIDI: the key is repainted down, then up.
    processor.keyboardState.noteOn (1, 60, 0.8f);
    EXPECT_TRUE (refreshUntilTheKeyIsAsked());
    window->paintRequestedAreas();

    processor.keyboardState.noteOff (1, 60, 0.0f);
    EXPECT_TRUE (refreshUntilTheKeyIsAsked());
}
