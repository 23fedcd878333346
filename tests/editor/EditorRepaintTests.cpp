// What the open editor paints while little or nothing changes: in a window
// that keeps its picture as a screen does, a frame paints only the areas that
// changed, the plate beneath is drawn once, and the picture the window keeps
// from those partial paints is the one a whole paint draws.
#include "editor/OrbitPanel.h"
#include "tests/editor/EditorHarness.h"
#include "tests/sky/SkyFixtures.h"
#include "tests/support/HeadlessWindow.h"
#include "views/DateFlip.h"
#include "views/MapStrip.h"
#include "views/SkyWheel.h"

using editorharness::EditorTest;

namespace
{
// Lets the editor's timers run as in a window for a time, painting what was
// asked for every 20 ms, as a window does; returns every area painted.
std::vector<juce::Rectangle<int>> runAndPaint (HeadlessWindow& window, int milliseconds)
{
    std::vector<juce::Rectangle<int>> painted;
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

    while (juce::Time::getMillisecondCounter() < end)
    {
        widgetharness::deliverMessages (20);

        for (const auto& r : window.paintRequestedAreas())
            painted.push_back (r);
    }

    return painted;
}

struct IdleCase
{
    bool orrery;
    int scale;
};

std::string idleCaseName (const ::testing::TestParamInfo<IdleCase>& info)
{
    return std::string (info.param.orrery ? "Orrery" : "Plain") + "AtScale" + std::to_string (info.param.scale);
}

class EditorIdleTest : public EditorTest,
                       public ::testing::WithParamInterface<IdleCase>
{
};
} // namespace

TEST_P (EditorIdleTest, TwoIdleSecondsRepaintOnlyTheWheelAndTheMapWhileThePictureStaysWhole)
{
    const auto [orrery, scale] = GetParam();

    // No notes, the sequencer stopped, a sky standing at a moment.
    const auto moment = utcMs (2024, 3, 20, 14, 5);
    processor.astro.setSkyTime (moment);
    editor->setOrreryView (orrery);
    editor->setSize (CorvaneEditor::canvasWidth * scale, CorvaneEditor::canvasHeight * scale);

    HeadlessWindow window (*editor);
    auto& plate = dynamic_cast<CorvaneEditor::Backdrop&> (canvas());

    // Only the sky wheel (the sun disc breathes, the solar wind blows, the
    // aurora turns) and the map (the pin's pulse, the aurora's) move.
    auto* wheel = editorharness::descendantsOfType<SkyWheel> (canvas()).front();
    auto* map = editorharness::descendantsOfType<MapStrip> (canvas()).front();
    auto* date = editorharness::descendantsOfType<DateFlip> (canvas()).front();
    const auto wheelArea = window.getLocalArea (wheel, wheel->getLocalBounds()).expanded (1);
    const auto mapArea = window.getLocalArea (map, map->getLocalBounds()).expanded (1);
    const auto inWheelOrMap = [&] (juce::Rectangle<int> r) { return wheelArea.contains (r) || mapArea.contains (r); };

    // The first paint, the sky page's copy of the new sky, and then half a
    // second of frames that paint nothing but the wheel and the map. A loaded
    // machine takes its time over the first paint at scale 2 and over the new
    // sky, so this waits for them rather than for a fixed time.
    bool settled = false;
    int quietFrames = 0;
    const auto restBy = juce::Time::getMillisecondCounter() + 60000;

    while (! settled && juce::Time::getMillisecondCounter() < restBy)
    {
        const auto frame = runAndPaint (window, 20);
        const bool quiet = date->skyTimeUtcMs == moment && std::all_of (frame.begin(), frame.end(), inWheelOrMap);
        quietFrames = quiet ? quietFrames + 1 : 0;
        settled = quietFrames >= 25;
    }

    ASSERT_TRUE (settled) << "the editor never came to rest after its first paint and the new sky";
    ASSERT_GE (plate.getPlateDrawCount(), 1);
    const int plateDraws = plate.getPlateDrawCount();

    // Two seconds of frames, and on a machine too busy to paint the wheel 30
    // times a second, as long as it takes to paint 30 frames.
    std::vector<juce::Rectangle<int>> painted;
    int framesPainted = 0;
    const auto twoSeconds = juce::Time::getMillisecondCounterHiRes() + 2000.0;
    const auto giveUp = twoSeconds + 60000.0;

    while ((juce::Time::getMillisecondCounterHiRes() < twoSeconds || framesPainted < 30)
           && juce::Time::getMillisecondCounterHiRes() < giveUp)
    {
        const auto frame = runAndPaint (window, 20);
        framesPainted += frame.empty() ? 0 : 1;
        painted.insert (painted.end(), frame.begin(), frame.end());
    }

    EXPECT_EQ (plate.getPlateDrawCount(), plateDraws) << "the plate is drawn once, then only shown";

    EXPECT_GE (framesPainted, 30) << "the wheel and the map stood still";
    std::int64_t area = 0;

    for (const auto& r : painted)
    {
        auto* at = window.getComponentAt (r.getCentre());
        EXPECT_TRUE (inWheelOrMap (r)) << r.toString() << " lies outside the wheel " << wheelArea.toString() << " and the map "
                                       << mapArea.toString() << " (" << (at != nullptr ? typeid (*at).name() : "-") << " "
                                       << (at != nullptr ? at->getName() + "/" + at->getComponentID() : juce::String()) << ")";
        area += (std::int64_t) r.getWidth() * r.getHeight();
    }

    // Never the whole of either in every frame.
    EXPECT_LT (area, (std::int64_t) painted.size() * (std::int64_t) wheelArea.getWidth() * wheelArea.getHeight() / 2);

    // What the window kept from the partial paints is what one whole paint
    // draws now.
    const auto whole = paintprobe::paint (window);
    const auto same = paintprobe::samePicture (window.getPicture(), whole);
    EXPECT_TRUE (same);

    if (! same)
    {
        paintprobe::saveArtifact (window.getPicture(), "idle-" + idleCaseName ({ GetParam(), 0 }) + "-kept.png");
        paintprobe::saveArtifact (whole, "idle-" + idleCaseName ({ GetParam(), 0 }) + "-whole.png");
    }
}

INSTANTIATE_TEST_SUITE_P (Views, EditorIdleTest,
                          ::testing::Values (IdleCase { false, 1 }, IdleCase { true, 1 }, IdleCase { false, 2 }, IdleCase { true, 2 }),
                          idleCaseName);

TEST_F (EditorTest, ASilentMeterRepaintsNothingAndAPeakRepaintsOnlyTheMeter)
{
    auto* meter = findOnCanvas<CorvaneEditor::LevelMeter>();
    ASSERT_NE (meter, nullptr);
    meter->stopTimer();

    HeadlessWindow window (*editor);
    window.paintRequestedAreas();

    // Silence, tick after tick: nothing new to show.
    for (int i = 0; i < 5; ++i)
        meter->timerCallback();

    EXPECT_TRUE (window.getRequestedAreas().isEmpty()) << window.getRequestedAreas().getBounds().toString();

    processor.outputPeaks[0].store (0.5f);
    processor.outputPeaks[1].store (0.25f);
    meter->timerCallback();
    const auto asked = window.getRequestedAreas();
    EXPECT_EQ (asked.getBounds(), window.getLocalArea (meter, meter->getLocalBounds()));

    // Held steady, the bars stand still: nothing more.
    window.paintRequestedAreas();
    processor.outputPeaks[0].store (0.0f);
    processor.outputPeaks[1].store (0.0f);
    int ticks = 0;

    while (! window.getRequestedAreas().isEmpty() || ticks == 0)
    {
        window.paintRequestedAreas();
        meter->timerCallback();

        if (++ticks > 400)
            break;
    }

    EXPECT_LT (ticks, 400) << "the falling bars come to rest";
    EXPECT_TRUE (paintprobe::samePicture (window.getPicture(), paintprobe::paint (window)));
}

TEST_F (EditorTest, MovingOrbitMarkersRepaintOnlyTheFigure)
{
    // A sky standing at a moment, published before the markers are watched:
    // a new sky redraws the whole panel, as it should, and a slow machine
    // (a sanitized build) may publish the first one only seconds in.
    const auto moment = utcMs (2024, 3, 20, 14, 5);
    processor.astro.setSkyTime (moment);
    const auto giveUp = juce::Time::getMillisecondCounter() + 30000;

    while (processor.astro.getState().skyTimeUtcMs != moment && juce::Time::getMillisecondCounter() < giveUp)
        widgetharness::deliverMessages (20);

    ASSERT_EQ (processor.astro.getState().skyTimeUtcMs, moment) << "the engine never published the sky";

    editor->showPage (orbitPage);
    auto* panel = findOnCanvas<OrbitPanel>();
    ASSERT_NE (panel, nullptr);
    panel->stopTimer();

    // The orbit sounds, so its markers run.
    panel->engageOrbit();
    processor.outputPeaks[0].store (0.5f);
    processor.outputPeaks[1].store (0.5f);

    HeadlessWindow window (*editor);
    panel->timerCallback();
    window.paintRequestedAreas();
    window.paintRequestedAreas();

    const auto figure = window.getLocalArea (panel, panel->getFigureArea());
    std::vector<juce::Rectangle<int>> painted;

    for (int i = 0; i < 20; ++i)
    {
        const double phase = panel->getAnimationPhase();
        panel->timerCallback();
        EXPECT_GT (panel->getAnimationPhase(), phase);

        for (const auto& r : window.paintRequestedAreas())
            painted.push_back (r);
    }

    ASSERT_FALSE (painted.empty());

    for (const auto& r : painted)
        EXPECT_TRUE (figure.contains (r)) << r.toString() << " outside the figure " << figure.toString();

    EXPECT_TRUE (paintprobe::samePicture (window.getPicture(), paintprobe::paint (window)));
}
