#include "editor/MessageNotice.h"
#include "tests/editor/EditorHarness.h"
#include "toolkit/Theme.h"

#include <functional>

// The standalone program with no audio device: the editor says so where the
// sound would show (the level meter reads NO AUDIO; its tooltip and a click
// on it say how to choose a device), and the controls that play or record
// refuse with that message instead of looking as if they ran. Once a device
// runs, the same controls work.

using editorharness::EditorTest;

namespace
{
// Makes the processor that follows as the standalone program's holder
// makes it, and nothing after it.
struct MadeAsStandalone
{
    MadeAsStandalone() { juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone); }
};
} // namespace

class NoAudioDeviceTest : private MadeAsStandalone, public EditorTest
{
protected:
    NoAudioDeviceTest() { juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined); }

    void SetUp() override
    {
        EditorTest::SetUp();
        ASSERT_EQ (processor.wrapperType, juce::AudioProcessor::wrapperType_Standalone);
        editor->showMessage = [this] (const juce::String& title, const juce::String& message) { messages.add (title + ": " + message); };
        seqPanel().showMessage = editor->showMessage;
        meter = findOnCanvas<CorvaneEditor::LevelMeter>();
        ASSERT_NE (meter, nullptr);
        meter->stopTimer();
    }

    SeqPanel& seqPanel() { return *findOnCanvas<SeqPanel>(); }

    // The top bar's PLAY, whichever text it shows.
    juce::Button& topBarPlay()
    {
        auto* play = topBarButton ("PLAY");
        auto* button = play != nullptr ? play : topBarButton ("STOP");
        EXPECT_NE (button, nullptr);
        return *button;
    }
    juce::String topBarPlayCaption() { return topBarPlay().getButtonText(); }
    LoopPanel& loopPanel() { return editor->getLoopPanel(); }
    LoopRecorder& recorder() { return processor.recorder; }

    // What the meter shows, painted as the window would paint it.
    void paintMeter()
    {
        meter->timerCallback();
        juce::Image image (juce::Image::ARGB, meter->getWidth(), meter->getHeight(), true);
        juce::Graphics g (image);
        meter->paintEntireComponent (g, false);
    }

    juce::StringArray messages;
    CorvaneEditor::LevelMeter* meter = nullptr;
};

TEST_F (NoAudioDeviceTest, ControlsThatPlayOrRecordSayThatNoAudioRunsAndStayAsTheyWere)
{
    const juce::String notice = juce::String (noAudioTitle) + ": " + LoopRecorder::noAudioText;

    struct Control
    {
        const char* name;
        int page;
        std::function<void()> press;
        juce::String expectedMessage;     // in a message box; else on the LOOPS page's status line
        std::function<juce::String()> caption;
        const char* restingCaption;
    };
    const Control controls[] {
        { "top-bar PLAY", synthPage, [this] { widgetharness::click (topBarPlay()); }, notice,
          [this] { return topBarPlayCaption(); }, "PLAY" },
        { "space bar", fxPage, [this] { editor->keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)); }, notice,
          [this] { return topBarPlayCaption(); }, "PLAY" },
        { "sequencer PLAY", sequencerPage, [this] { widgetharness::click (seqPanel().playButton); }, notice,
          [this] { return seqPanel().playButton.getButtonText() + (seqPanel().playButton.getToggleState() ? " on" : ""); }, "PLAY" },
        { "REC TAKE", loopsPage, [this] { widgetharness::click (loopPanel().recordButton); }, {},
          [this] { return loopPanel().recordButton.getButtonText(); }, "REC TAKE" },
        { "REC LOOP", loopsPage, [this] { widgetharness::click (loopPanel().recLoopButton); }, {},
          [this] { return loopPanel().recLoopButton.getButtonText() + " " + loopPanel().getStrip (0).selectButton.getButtonText(); },
          "REC LOOP 1 EMPTY" },
        { "free REC LOOP", loopsPage, [this] { loopPanel().barsBox.setSelectedId (LoopPanel::freeBarsId); widgetharness::click (loopPanel().recLoopButton); }, {},
          [this] { return loopPanel().recLoopButton.getButtonText() + " " + loopPanel().getStrip (0).selectButton.getButtonText(); },
          "REC LOOP 1 EMPTY" },
        { "loops PLAY", loopsPage, [this] { widgetharness::click (loopPanel().playButton); }, {},
          [this] { return loopPanel().playButton.getButtonText(); }, "PLAY LOOP" },
        { "top-bar PLAY on LOOPS", loopsPage, [this] { widgetharness::click (topBarPlay()); }, {},
          [this] { return loopPanel().playButton.getButtonText(); }, "PLAY LOOP" },
    };

    for (const auto& control : controls)
    {
        editor->showPage (control.page);
        messages.clear();
        recorder().statusText.clear();

        control.press();
        widgetharness::deliverMessages();
        tick();
        loopPanel().timerCallback();

        EXPECT_EQ (control.caption(), control.restingCaption) << control.name;
        EXPECT_FALSE (processor.sequencer.playing.load()) << control.name;
        EXPECT_FALSE (recorder().transportRunning.load()) << control.name;
        EXPECT_EQ (recorder().takeState.load(), LoopRecorder::takeIdle) << control.name;
        EXPECT_EQ (recorder().captureSlot.load(), -1) << control.name;
        EXPECT_EQ (recorder().commandQueue.size(), 0) << control.name << ": nothing waits for a block";
        EXPECT_FALSE (home.productFolder().getChildFile ("Recordings").exists()) << control.name << ": nothing made for a take";

        if (control.expectedMessage.isNotEmpty())
        {
            EXPECT_EQ (messages.joinIntoString ("|"), control.expectedMessage) << control.name;
        }
        else
        {
            EXPECT_TRUE (messages.isEmpty()) << control.name << ": " << messages.joinIntoString ("|");
            EXPECT_EQ (loopPanel().getStatusLabel().getText(), LoopRecorder::noAudioText) << control.name;
        }
    }

    // A device starts: the same controls play and record.
    processor.prepareToPlay (48000.0, 512);
    editor->showPage (synthPage);
    widgetharness::click (topBarPlay());
    EXPECT_TRUE (processor.sequencer.playing.load());
    EXPECT_EQ (topBarPlayCaption(), "STOP");
    widgetharness::click (topBarPlay());

    editor->showPage (loopsPage);
    widgetharness::click (loopPanel().recordButton);
    EXPECT_EQ (recorder().takeState.load(), LoopRecorder::takeRecording);
    EXPECT_EQ (loopPanel().getStatusLabel().getText(), LoopRecorder::recordingTakeText);

    // It stops again (the program closing, another device chosen): the take
    // is finished at once, and the page says why nothing plays.
    processor.releaseResources();
    loopPanel().timerCallback();
    EXPECT_EQ (recorder().takeState.load(), LoopRecorder::takeIdle);
    EXPECT_EQ (loopPanel().recordButton.getButtonText(), "REC TAKE");
    EXPECT_EQ (loopPanel().getStatusLabel().getText(), LoopRecorder::emptyTakeText) << "no block reached it";
    recorder().statusText.clear();
    loopPanel().timerCallback();
    EXPECT_EQ (loopPanel().getStatusLabel().getText(), LoopRecorder::noAudioText);
}

TEST_F (NoAudioDeviceTest, TheLevelMeterSaysNoAudioAndHowToChooseADevice)
{
    paintMeter();
    EXPECT_TRUE (meter->showsNoAudio());
    EXPECT_TRUE (meter->getTooltip().startsWith (LoopRecorder::noAudioText)) << meter->getTooltip();

    // Its words stand where the bars would: accent ink inside the frame.
    juce::Image image (juce::Image::ARGB, meter->getWidth(), meter->getHeight(), true);
    {
        juce::Graphics g (image);
        meter->paintEntireComponent (g, false);
    }
    const auto accent = getPalette()[6];
    int inked = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            inked += image.getPixelAt (x, y).getAlpha() > 128 && std::abs (image.getPixelAt (x, y).getRed() - accent.getRed()) < 24
                     && std::abs (image.getPixelAt (x, y).getGreen() - accent.getGreen()) < 24 ? 1 : 0;
    EXPECT_GT (inked, 40) << "the caption in accent ink";

    const auto centre = meter->getLocalBounds().getCentre().toFloat();
    meter->mouseUp (widgetharness::mouseEventAt (*meter, centre));
    EXPECT_EQ (messages.joinIntoString ("|"), juce::String (noAudioTitle) + ": " + LoopRecorder::noAudioText);

    // With a device the meter is a meter again, and a click says nothing.
    processor.prepareToPlay (48000.0, 512);
    paintMeter();
    EXPECT_FALSE (meter->showsNoAudio());
    EXPECT_TRUE (meter->getTooltip().startsWith ("Output level")) << meter->getTooltip();
    messages.clear();
    meter->mouseUp (widgetharness::mouseEventAt (*meter, centre));
    EXPECT_TRUE (messages.isEmpty());
    processor.releaseResources();
}
