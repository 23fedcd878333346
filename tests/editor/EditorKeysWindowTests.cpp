#include "tests/editor/EditorHarness.h"
#include "tests/support/SignalProbe.h"

#include <dlfcn.h>

using editorharness::EditorTest;
using editorharness::peakOf;
using editorharness::render;

// The computer keyboard in a real window: the window test
// (editor_keys_window.sh) presses keys on a virtual display with a window
// manager while this test watches what the editor makes of them. The two
// take turns through files in the folder MERIDANE_KEYS_HANDSHAKE names: the
// script writes "ready" once it has found both windows and gives the
// editor's window the focus, then performs its next step each time this
// test writes the file that says the previous one arrived.

namespace
{
// The framework's windows under a window manager without the newer
// window-state atoms (twm) report X errors that a program ignores; Xlib's
// default handler would end the test at the first.
void ignoreXErrors()
{
    using Handler = int (*) (void*, void*);
    using SetHandler = Handler (*) (Handler);

    if (auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY))
        if (auto setHandler = reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler")))
            setHandler ([] (void*, void*) { return 0; });
}

// Listens to the keys of another window of the same program, which takes the
// focus when the script gives it: notes the key releases that reach it, and
// whether the editor's note still sounded when the release came.
class KeyThief : public juce::KeyListener
{
public:
    KeyThief (juce::MidiKeyboardState& s, int n) : state (s), note (n) {}

    bool keyPressed (const juce::KeyPress&, juce::Component*) override { return true; }

    bool keyStateChanged (bool isKeyDown, juce::Component*) override
    {
        if (! isKeyDown)
        {
            ++releases;
            noteOnAtRelease = state.isNoteOnForChannels (0xffff, note);
        }
        return true;
    }

    juce::MidiKeyboardState& state;
    const int note;
    int releases = 0;
    bool noteOnAtRelease = false;
};

// Runs the message loop until the condition holds, for at most the time
// given (a minute unless said otherwise).
template <typename Condition>
bool waitFor (Condition holds, double seconds = 60.0)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + 1000.0 * seconds;
    while (! holds() && juce::Time::getMillisecondCounterHiRes() < end)
        widgetharness::deliverMessages (20);
    return holds();
}

} // namespace

TEST_F (EditorTest, KeysHeldInAWindowPlayAndAKeyLetGoElsewhereStopsSounding)
{
    const juce::File handshake (juce::SystemStats::getEnvironmentVariable ("MERIDANE_KEYS_HANDSHAKE", {}));
    if (handshake == juce::File())
        GTEST_SKIP() << "runs in the window test, which presses keys on a virtual display";

    ignoreXErrors();
    const auto say = [&handshake] (const char* step) { handshake.getChildFile (step).create(); };
    auto& keys = processor.keyboardState;
    const auto sounding = [&keys] (int note) { return keys.isNoteOnForChannels (0xffff, note); };
    const auto anySounding = [&keys]
    {
        for (int n = 0; n < 128; ++n)
            if (keys.isNoteOnForChannels (0xffff, n))
                return true;
        return false;
    };

    // One plain sine voice, dry, untouched by the sky and without the world's
    // layers, so that the held key's pitch stands out of the spectrum.
    for (const auto& [id, value] : { std::pair { "osc1_wave", 0.2f }, { "osc2_level", 0.0f }, { "uni_voices", 0.0f },
                                     { "drift_pitch", 0.0f }, { "pulse_depth", 0.0f }, { "astro_influence", 0.0f },
                                     { "dly_on", 0.0f }, { "rev_on", 0.0f }, { "rain_level", 0.0f },
                                     { "quake_level", 0.0f }, { "storm_level", 0.0f } })
        automate (id, value);

    processor.setPlayConfigDetails (0, 2, 48000.0, 512);
    processor.prepareToPlay (48000.0, 512);
    editor->startTimer (CorvaneEditor::timerMs);

    juce::DocumentWindow window ("Meridane keys", juce::Colours::black, 0);
    window.setUsingNativeTitleBar (true);
    window.setContentNonOwned (editor.get(), true);
    window.setTopLeftPosition (40, 40);
    window.setVisible (true);

    KeyThief thief (keys, 60);
    juce::Component thiefContent;
    juce::DocumentWindow thiefWindow ("Meridane key thief", juce::Colours::grey, 0);
    thiefWindow.setUsingNativeTitleBar (true);
    thiefContent.setSize (160, 120);
    thiefWindow.setContentNonOwned (&thiefContent, true);
    thiefWindow.setTopLeftPosition (1400, 60);
    thiefWindow.addKeyListener (&thief);
    thiefWindow.setVisible (true);

    const auto closeWindows = [&]
    {
        window.clearContentComponent();
        thiefWindow.removeKeyListener (&thief);
        thiefWindow.clearContentComponent();
        processor.releaseResources();
    };

    // The script gives the editor's window the focus (again and again, until
    // this test says that the editor holds it).
    ASSERT_TRUE (waitFor ([&] { return handshake.getChildFile ("ready").exists(); })) << "the window test never began";
    const bool focused = waitFor ([&]
    {
        auto* peer = editor->getPeer();
        return peer != nullptr && peer->isFocused() && editor->hasKeyboardFocus (false);
    });
    if (! focused)
        closeWindows();
    ASSERT_TRUE (focused) << "the editor never got the keyboard focus";
    const auto before = render (processor, 10);
    say ("focused");

    // "a" held: note 48 sounds, and the held set has its bit.
    const bool aPlays = waitFor ([&] { return sounding (48) && editor->getHeldKeys() == 1u; });
    const auto held = render (processor, 24);
    say ("a-held");

    // Shift held with "s": neither counts as held, and "s" plays nothing.
    const bool shifted = waitFor ([&]
    {
        return juce::KeyPress::isKeyCurrentlyDown ('s') && juce::ModifierKeys::getCurrentModifiers().isShiftDown();
    });
    const auto heldWithShift = editor->getHeldKeys();
    const bool sPlayed = sounding (50);
    say ("shifted");

    // Everything let go: silence, nothing held.
    const bool released = waitFor ([&] { return ! anySounding() && editor->getHeldKeys() == 0u && ! juce::KeyPress::isKeyCurrentlyDown ('a'); });
    const auto afterRelease = juce::String ("held keys ") + juce::String (editor->getHeldKeys()) + ", a down "
                            + juce::String ((int) juce::KeyPress::isKeyCurrentlyDown ('a')) + ", sounding " + juce::String ((int) anySounding());
    say ("released");

    // "x", then "a": an octave up.
    const bool octaveUp = waitFor ([&] { return sounding (60) && editor->getHeldKeys() == 1u; });
    const int octave = editor->getKeyOctave();
    say ("x-a-held");

    // The script gives the other window the focus while "a" is down and lets
    // go of it there: the editor hears nothing of the release, and its timer
    // ends the note.
    const bool away = waitFor ([&]
    {
        auto* peer = thiefWindow.getPeer();
        return peer != nullptr && peer->isFocused() && ! editor->hasKeyboardFocus (true);
    });
    say ("away");
    const bool releasedElsewhere = waitFor ([&] { return thief.releases > 0; });
    const bool stillSoundingThen = thief.noteOnAtRelease;
    // The timer runs every 400 ms; half a minute leaves a loaded machine room.
    const bool mended = waitFor ([&] { return ! sounding (60) && editor->getHeldKeys() == 0u; }, 30.0);
    say ("mended");

    editor->stopTimer();
    closeWindows();

    ASSERT_TRUE (aPlays) << "holding a never played note 48 (held keys " << editor->getHeldKeys() << ")";
    EXPECT_LT (peakOf (before), 1.0e-3f) << "silence before the key";
    EXPECT_GT (peakOf (held), 0.01f) << "the held key sounds";
    const std::vector<float> steady (held.end() - 8192, held.end());
    const double c3 = juce::MidiMessage::getMidiNoteInHertz (48);
    EXPECT_GT (SignalProbe::amplitudeAt (steady, c3, 48000.0),
               3.0 * SignalProbe::amplitudeAt (steady, juce::MidiMessage::getMidiNoteInHertz (49), 48000.0))
        << "at the pitch of note 48";

    ASSERT_TRUE (shifted) << "shift and s never arrived";
    EXPECT_EQ (heldWithShift, 0u) << "keys held with shift do not count";
    EXPECT_FALSE (sPlayed);
    ASSERT_TRUE (released) << "the notes did not end when the keys were let go: " << afterRelease;
    ASSERT_TRUE (octaveUp) << "x and a did not play note 60";
    EXPECT_EQ (octave, 5);

    ASSERT_TRUE (away) << "the other window never got the focus";
    ASSERT_TRUE (releasedElsewhere) << "the release never reached the other window";
    EXPECT_TRUE (stillSoundingThen) << "the editor heard the release after all; nothing was left to mend";
    EXPECT_TRUE (mended) << "the note of the key let go elsewhere kept sounding";
}
