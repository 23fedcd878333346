#include "editor/DrumPads.h"
#include "tests/editor/EditorHarness.h"
#include "tests/support/HeadlessWindow.h"
#include "tests/support/SignalProbe.h"

using editorharness::EditorTest;

namespace
{
// Every note the keyboard state hears, in order.
struct NoteLog : juce::MidiKeyboardState::Listener
{
    struct Event
    {
        bool on;
        int channel, note;
        float velocity;
    };

    explicit NoteLog (juce::MidiKeyboardState& s) : state (s) { state.addListener (this); }
    ~NoteLog() override { state.removeListener (this); }

    void handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity) override { events.push_back ({ true, channel, note, velocity }); }
    void handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float velocity) override { events.push_back ({ false, channel, note, velocity }); }

    // "+36" for a note-on of 36, "-36" for its note-off.
    juce::String text() const
    {
        juce::StringArray parts;
        for (const auto& e : events)
            parts.add ((e.on ? "+" : "-") + juce::String (e.note));
        return parts.joinIntoString (" ");
    }

    juce::MidiKeyboardState& state;
    std::vector<Event> events;
};

constexpr int kickPad = 0, snarePad = 2, closedHatPad = 4;
} // namespace

// The editor in a window in Drums mode: the pads sit where the keyboard was,
// and pointer events go in at the window's peer.
class DrumPadsTest : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        automate ("engine_mode", 1.0f);
        tick();
    }

    void TearDown() override
    {
        window.reset();
        EditorTest::TearDown();
    }

    void open (int width, int height)
    {
        window.reset();
        editor->setSize (width, height);
        window = std::make_unique<HeadlessWindow> (*editor);
    }

    DrumPads& pads() { return *findOnCanvas<DrumPads>(); }

    // A point of a pad (its centre across, `fromTop` of the way down) in the
    // window.
    juce::Point<float> onPad (int pad, float fromTop)
    {
        auto& strip = pads();
        const float pw = (float) strip.getWidth() / (float) DrumPads::numPads;
        return editor->getLocalPoint (&strip, juce::Point<float> (((float) pad + 0.5f) * pw, fromTop * (float) strip.getHeight()));
    }

    juce::Point<float> aboveTheStrip() { return editor->getLocalPoint (&pads(), juce::Point<float> (200.0f, -120.0f)); }

    bool isOn (int note) { return processor.keyboardState.isNoteOn (DrumPads::midiChannel, note); }

    std::unique_ptr<HeadlessWindow> window;
};

TEST_F (DrumPadsTest, InDrumsModeThePadsTakeTheKeyboardsPlace)
{
    auto& strip = pads();
    EXPECT_TRUE (strip.isVisible());
    EXPECT_EQ (strip.getBounds(), juce::Rectangle<int> (8, 892, 718, 60));
    EXPECT_FALSE (keyboard().isVisible());

    const struct { const char* name; int note; } table[] {
        { "kick", 36 }, { "rim", 37 }, { "snare", 38 }, { "l tom", 41 }, { "c hat", 42 }, { "h tom", 45 }, { "o hat", 46 },
    };
    for (int i = 0; i < DrumPads::numPads; ++i)
    {
        EXPECT_STREQ (DrumPads::pads[(size_t) i].name, table[i].name);
        EXPECT_EQ (DrumPads::pads[(size_t) i].note, table[i].note);
    }

    // Each pad a seventh of the strip; nothing outside it.
    const float pw = 718.0f / 7.0f;
    EXPECT_EQ (strip.padAt ({ 0.0f, 0.0f }), 0);
    EXPECT_EQ (strip.padAt ({ pw - 0.01f, 59.9f }), 0);
    EXPECT_EQ (strip.padAt ({ pw, 30.0f }), 1);
    EXPECT_EQ (strip.padAt ({ 717.9f, 30.0f }), 6);
    EXPECT_EQ (strip.padAt ({ 718.0f, 30.0f }), -1);
    EXPECT_EQ (strip.padAt ({ 30.0f, 60.0f }), -1);
    EXPECT_EQ (strip.padAt ({ 30.0f, -0.1f }), -1);
    EXPECT_EQ (strip.padAt ({ -0.1f, 30.0f }), -1);
}

TEST_F (DrumPadsTest, APadPlaysLouderTheHigherItIsStruck)
{
    NoteLog log (processor.keyboardState);
    const struct { int width, height; float fromTop, velocity; } cases[] {
        { 1300, 960, 0.0f, 1.0f },
        { 1300, 960, 0.5f, 0.675f },
        { 1300, 960, 0.99f, 0.3565f },      // the bottom row of pixels: 0.35 at the very edge
        { 2600, 1920, 0.5f, 0.675f },       // the canvas scaled by 2
        { 910, 672, 0.01f, 0.9935f },      // scaled by 0.7
    };

    for (const auto& c : cases)
    {
        open (c.width, c.height);
        log.events.clear();
        window->press (onPad (snarePad, c.fromTop));
        window->release (onPad (snarePad, c.fromTop));
        window->pause (400);

        ASSERT_EQ (log.events.size(), 2u) << log.text() << " at " << c.width << " x " << c.height << ", " << c.fromTop;
        EXPECT_TRUE (log.events[0].on);
        EXPECT_EQ (log.events[0].channel, 10);
        EXPECT_EQ (log.events[0].note, 38);
        EXPECT_NEAR (log.events[0].velocity, c.velocity, 0.002f) << c.fromTop << " at " << c.width;
        EXPECT_FALSE (log.events[1].on);
        EXPECT_EQ (log.events[1].note, 38);
    }
}

TEST_F (DrumPadsTest, SlidingOntoAnotherPadRetriggersAndSlidingOffKeepsTheNote)
{
    open (1300, 960);
    NoteLog log (processor.keyboardState);

    window->press (onPad (kickPad, 0.5f));
    window->moveTo (onPad (kickPad, 0.2f));      // still the kick: nothing new
    window->moveTo (onPad (snarePad, 0.5f));
    EXPECT_EQ (log.text(), "+36 -36 +38");

    // Off the strip the snare keeps sounding, and back on it nothing happens.
    window->moveTo (aboveTheStrip());
    window->moveTo (onPad (snarePad, 0.3f));
    EXPECT_EQ (log.text(), "+36 -36 +38");
    EXPECT_TRUE (isOn (38));

    window->moveTo (aboveTheStrip());
    window->release (aboveTheStrip());
    EXPECT_EQ (log.text(), "+36 -36 +38 -38");
    EXPECT_FALSE (isOn (36));
    EXPECT_FALSE (isOn (38));
}

TEST_F (DrumPadsTest, EachSourceHoldsItsOwnPad)
{
    open (1300, 960);
    auto& strip = pads();
    const juce::Point<float> kick (20.0f, 10.0f), snare (250.0f, 10.0f), hat (470.0f, 10.0f);

    // Two fingers on two pads; lifting one ends only its own note.
    strip.press (0, kick);
    strip.press (1, snare);
    EXPECT_TRUE (isOn (36));
    EXPECT_TRUE (isOn (38));
    EXPECT_EQ (strip.heldPad (0), kickPad);
    EXPECT_EQ (strip.heldPad (1), snarePad);

    strip.release (0);
    EXPECT_FALSE (isOn (36));
    EXPECT_TRUE (isOn (38));

    // One finger sliding across leaves the other alone.
    strip.slide (1, hat);
    EXPECT_FALSE (isOn (38));
    EXPECT_TRUE (isOn (42));
    strip.release (1);

    // Sources beyond the sixteenth share the last one.
    strip.press (15, kick);
    strip.press (40, snare);
    EXPECT_FALSE (isOn (36));
    EXPECT_TRUE (isOn (38));
    strip.release (99);
    EXPECT_FALSE (isOn (38));
    EXPECT_EQ (strip.heldPad (15), -1);
}

// Where the framework reports touches (one input source per finger), two
// fingers go in at the window's peer and each holds its own pad.
TEST_F (DrumPadsTest, TwoFingersAtTheWindowHoldTwoPads)
{
    open (1300, 960);
    window->touch (0, onPad (kickPad, 0.5f), true);

    if (! window->touchReachesTheFramework())
        GTEST_SKIP() << "the framework on this platform delivers no touch input to windows";

    window->touch (1, onPad (snarePad, 0.5f), true);
    EXPECT_TRUE (isOn (36));
    EXPECT_TRUE (isOn (38));

    window->touch (0, onPad (kickPad, 0.5f), false);
    EXPECT_FALSE (isOn (36));
    EXPECT_TRUE (isOn (38));

    window->touch (1, onPad (closedHatPad, 0.5f), true);        // the second finger slides
    EXPECT_FALSE (isOn (38));
    EXPECT_TRUE (isOn (42));
    window->touch (1, onPad (closedHatPad, 0.5f), false);
    EXPECT_FALSE (isOn (42));
}

TEST_F (DrumPadsTest, SwitchingToSynthHidesTheStripAndEndsEveryPadNote)
{
    open (1300, 960);
    window->press (onPad (kickPad, 0.5f));
    pads().press (3, { 470.0f, 20.0f });
    pads().press (7, { 700.0f, 20.0f });
    ASSERT_TRUE (isOn (36) && isOn (42) && isOn (46));

    automate ("engine_mode", 0.0f);
    tick();

    EXPECT_FALSE (pads().isVisible());
    EXPECT_TRUE (keyboard().isVisible());
    for (int note : { 36, 42, 46 })
        EXPECT_FALSE (isOn (note)) << note;

    // The button comes up later without a note of its own.
    window->release (onPad (kickPad, 0.5f));
    EXPECT_FALSE (processor.keyboardState.isNoteOnForChannels (0xffff, 36));

    automate ("engine_mode", 1.0f);
    tick();
    EXPECT_TRUE (pads().isVisible());
    EXPECT_FALSE (keyboard().isVisible());
}

TEST_F (DrumPadsTest, ClosingTheEditorEndsAHeldPad)
{
    pads().press (0, { 20.0f, 20.0f });
    ASSERT_TRUE (isOn (36));
    closeEditor();
    EXPECT_FALSE (isOn (36));
}

//==============================================================================
using editorharness::peakOf;
using editorharness::render;

TEST_F (DrumPadsTest, StruckPadsSoundTheKitLikeItsMidiNotes)
{
    processor.prepareToPlay (48000.0, 512);
    open (1300, 960);
    EXPECT_LT (peakOf (render (processor, 20)), 1.0e-4f) << "silent until a pad is struck";

    CorvaneProcessor reference;
    reference.parameters.getParameter ("engine_mode")->setValueNotifyingHost (1.0f);
    reference.prepareToPlay (48000.0, 512);

    // The hat first: the kick's tail would hide it.
    const struct { int pad, note; double lowest, highest; } hits[] {
        { closedHatPad, 42, 4000.0, 20000.0 },
        { kickPad, 36, 20.0, 300.0 },
    };

    for (const auto& hit : hits)
    {
        window->press (onPad (hit.pad, 0.0f));
        const auto played = render (processor, 28);
        window->release (onPad (hit.pad, 0.0f));
        window->pause (400);

        const auto midi = render (reference, 28, hit.note);
        const double centroid = SignalProbe::spectralCentroid (played, 48000.0);

        ASSERT_GT (peakOf (midi), 5.0e-3f) << hit.note;
        EXPECT_GT (peakOf (played), 0.5f * peakOf (midi)) << hit.note;
        EXPECT_LT (peakOf (played), 2.0f * peakOf (midi)) << hit.note;
        EXPECT_GT (centroid, hit.lowest) << hit.note;
        EXPECT_LT (centroid, hit.highest) << hit.note;
        EXPECT_NEAR (centroid, SignalProbe::spectralCentroid (midi, 48000.0), 0.25 * centroid) << hit.note;

        // Let both ring out before the next hit.
        render (processor, 280);
        render (reference, 280);
    }
}

//==============================================================================
namespace
{
int inkPixels (const juce::Image& image, juce::Rectangle<int> area)
{
    return paintprobe::countNear (image, area, getPalette()[3], 90);
}
} // namespace

TEST_F (DrumPadsTest, AHeldPadLightsUpAndTinyPadsLoseTheirIcons)
{
    DrumPads strip (processor.keyboardState);
    strip.setSize (700, 60);      // pads of 100
    strip.press (0, { 250.0f, 30.0f });

    auto image = paintprobe::paint (strip);
    const auto& p = getPalette();
    EXPECT_TRUE (paintprobe::pixelIs (image, 206, 30, paintprobe::over (p[1], p[6].withAlpha ((juce::uint8) 41)))) << "the held pad's face and glow";
    EXPECT_TRUE (paintprobe::pixelIs (image, 106, 30, p[0])) << "a pad not held";
    strip.release (0);

    // The kick's centre dot, and each pad's icon, inside the icon boxes.
    EXPECT_TRUE (paintprobe::near (image.getPixelAt (50, 22), p[3], 40));
    for (int i = 0; i < DrumPads::numPads; ++i)
        EXPECT_GT (inkPixels (image, { 100 * i + 7, 7, 86, 31 }), 30) << DrumPads::pads[(size_t) i].name;

    // Narrower than 20 per pad or lower than 35: names but no icons.
    const struct { int width, height; } small[] { { 7 * 19, 60 }, { 700, 34 } };
    for (const auto& s : small)
    {
        strip.setSize (s.width, s.height);
        image = paintprobe::paint (strip);
        const int pw = s.width / 7;
        for (int i = 0; i < DrumPads::numPads; ++i)
        {
            EXPECT_EQ (inkPixels (image, { pw * i + 7, 7, pw - 14, s.height - 29 }), 0) << s.width << " x " << s.height;
            EXPECT_GT (paintprobe::countNear (image, { pw * i, s.height - 16, pw, 16 }, p[4], 60), 0) << "the name";
        }
    }
}
