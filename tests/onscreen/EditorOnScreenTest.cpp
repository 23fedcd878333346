#include "core/CorvaneProcessor.h"
#include "editor/CorvaneEditor.h"
#include "tests/feeds/OfflineFeeds.h"
#include "tests/support/DisplayGiven.h"
#include "tests/support/ScopedNetworkMask.h"
#include "tests/support/TestArtifacts.h"
#include "tests/support/XErrorsIgnored.h"
#include "toolkit/Theme.h"

#include <gtest/gtest.h>

#include <functional>

// The editor in a window of its own on the X display the test runs on (see
// run_on_display.sh), shown view by view as a person would see it: each view
// is captured from the screen (xwd) once the window shows it, and kept as a
// picture in the artifacts folder under "screens".

namespace
{
// The window's contents as they are on the screen, or an invalid image.
juce::Image captureWindow (juce::ComponentPeer& peer, const juce::File& png)
{
    const auto xwd = png.withFileExtension ("xwd");
    const auto id = juce::String ((juce::pointer_sized_uint) peer.getNativeHandle());

    for (const auto& command : { juce::StringArray { "xwd", "-silent", "-id", id, "-out", xwd.getFullPathName() },
                                 juce::StringArray { "convert", xwd.getFullPathName(), png.getFullPathName() } })
    {
        juce::ChildProcess process;
        if (! process.start (command, 0) || ! process.waitForProcessToFinish (30000) || process.getExitCode() != 0)
            return {};
    }

    xwd.deleteFile();
    return juce::ImageFileFormat::loadFrom (png);
}

int countNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
{
    int n = 0;
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            n += std::abs ((int) c.getRed() - (int) colour.getRed()) <= tolerance
              && std::abs ((int) c.getGreen() - (int) colour.getGreen()) <= tolerance
              && std::abs ((int) c.getBlue() - (int) colour.getBlue()) <= tolerance ? 1 : 0;
        }

    return n;
}

class EditorOnScreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (testdisplay::displayGiven())
            << "runs on a display (tests/support/run_on_display.sh)";

        ignoreXErrorsLikeAHost();
        screens.createDirectory();
        editor.reset (dynamic_cast<CorvaneEditor*> (processor.createEditorIfNeeded()));
        ASSERT_NE (editor, nullptr);
        editor->setTopLeftPosition (20, 20);
        editor->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        editor->setVisible (true);
        ASSERT_NE (editor->getPeer(), nullptr);
    }

    void TearDown() override
    {
        if (editor != nullptr)
            processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    // Waits until the screen shows what the test expects of the view, for as
    // long as a busy machine may take to paint it (a minute at most), and
    // keeps the picture as screens/<name>.png.
    void expectOnScreen (const juce::String& name, const std::function<bool (const juce::Image&)>& shows)
    {
        const auto png = screens.getChildFile (name + ".png");
        const auto deadline = juce::Time::getMillisecondCounter() + 60000;
        juce::Image shot;

        do
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
            shot = captureWindow (*editor->getPeer(), png);
        }
        while (! (shot.isValid() && shows (shot)) && juce::Time::getMillisecondCounter() < deadline);

        ASSERT_TRUE (shot.isValid()) << "no capture of the window (xwd and convert)";
        EXPECT_EQ (shot.getBounds(), juce::Rectangle<int> (0, 0, 1300, 960)) << name;
        EXPECT_TRUE (shows (shot)) << "the window does not show " << name << "; see " << png.getFullPathName();
    }

    // The accent bar under a tab of the strip at (x, 40, 66, 28), or under
    // SYNTH at the head of the orrery's tab column.
    static std::function<bool (const juce::Image&)> stripTabMarked (int x)
    {
        return [x] (const juce::Image& shot) { return countNear (shot, { x + 8, 67, 50, 1 }, getPalette()[6], 40) >= 40; };
    }

    static bool columnTabMarked (const juce::Image& shot)
    {
        return countNear (shot, { 30, 89, 60, 1 }, getPalette()[6], 40) >= 40;
    }

    // The plate's ground in the top bar between NIGHT and NET.
    static bool groundOfTheTheme (const juce::Image& shot)
    {
        return countNear (shot, { 708, 14, 70, 20 }, getPalette()[0], 24) >= 1330;
    }

    // The network card at (370, 300, 560, 360): its frame's left rule in ink;
    // at its bottom the privacy note in the secondary ink in the network
    // view, the credits text in ink in the credits view.
    static bool cardFrame (const juce::Image& shot) { return countNear (shot, { 375, 330, 1, 300 }, getPalette()[3], 70) >= 250; }

    static bool networkView (const juce::Image& shot)
    {
        const juce::Rectangle<int> note (384, 602, 532, 48);
        return cardFrame (shot) && countNear (shot, note, getPalette()[4], 30) >= 200 && countNear (shot, note, getPalette()[3], 20) < 20;
    }

    static bool creditsView (const juce::Image& shot)
    {
        return cardFrame (shot) && countNear (shot, { 384, 602, 532, 48 }, getPalette()[3], 20) >= 100;
    }

    ScopedNetworkMask network { 0 };
    CorvaneProcessor processor;
    std::unique_ptr<CorvaneEditor> editor;
    const juce::File screens = getTestArtifactsFolder().getChildFile ("screens");
};
} // namespace

TEST_F (EditorOnScreen, EveryPageTheOrreryAndTheNetworkCardInBothThemes)
{
    const struct { int page; const char* name; int tabX; } pages[] {
        { synthPage, "synth", 8 }, { orbitPage, "orbit", 78 }, { drumsPage, "drums", 148 },
        { sequencerPage, "sequencer", 218 }, { matrixPage, "matrix", 288 }, { worldPage, "world", 358 },
        { fxPage, "fx", 428 }, { loopsPage, "loops", 498 },
    };

    // A fresh instrument opens at night in the orrery.
    ASSERT_TRUE (isNightTheme());
    ASSERT_TRUE (editor->isOrreryView());
    expectOnScreen ("synth-orrery-night", [] (const juce::Image& shot) { return groundOfTheTheme (shot) && columnTabMarked (shot); });

    for (bool night : { true, false })
    {
        const juce::String theme (night ? "night" : "day");
        editor->applyTheme (night);
        editor->setOrreryView (false);

        for (const auto& p : pages)
        {
            editor->showPage (p.page);
            expectOnScreen (juce::String (p.name) + "-" + theme, [x = p.tabX] (const juce::Image& shot)
            {
                return groundOfTheTheme (shot) && stripTabMarked (x) (shot);
            });
        }

        editor->setOrreryView (true);
        expectOnScreen ("synth-orrery-" + theme, columnTabMarked);
        editor->setOrreryView (false);

        editor->toggleNetPanel();
        expectOnScreen ("network-" + theme, networkView);
        editor->getNetPanel().switchView();
        expectOnScreen ("credits-" + theme, creditsView);
        editor->getNetPanel().switchView();
        editor->toggleNetPanel();
        expectOnScreen ("synth-" + theme + "-card-closed", [] (const juce::Image& shot) { return ! cardFrame (shot); });
    }
}
