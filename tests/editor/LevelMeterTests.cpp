#include "tests/editor/EditorHarness.h"
#include "tests/support/CapturedLog.h"
#include "tests/toolkit/ManualClock.h"

using editorharness::EditorTest;

class LevelMeterTest : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        meter = findOnCanvas<CorvaneEditor::LevelMeter>();
        ASSERT_NE (meter, nullptr);
        ASSERT_TRUE (meter->isTimerRunning());
        EXPECT_EQ (meter->getTimerInterval(), 33);

        // The test ticks the meter itself, on its own clock.
        meter->stopTimer();
    }

    void setPeaks (float left, float right)
    {
        processor.outputPeaks[0].store (left);
        processor.outputPeaks[1].store (right);
    }

    // One timer period: the clock moves on 33 ms, then the meter ticks.
    void tickMeter (int times = 1)
    {
        for (int i = 0; i < times; ++i)
        {
            clock.advance (33.0);
            meter->timerCallback();
        }
    }

    // The meter painted ten times larger, so that a bar's end is read to a
    // tenth of a unit.
    juce::Image paintMeter() { return paintprobe::paintScaled (*meter, 10.0f); }

    // How far across its width (0..1) a bar's fill of the colour reaches,
    // read along the middle of the bar (bar 0 spans y 2..7, bar 1 8.5..15).
    static float barReach (const juce::Image& image, int bar, juce::Colour fill)
    {
        const int y = bar == 0 ? 45 : 117;
        int last = -1;
        for (int x = 0; x < image.getWidth(); ++x)
            if (paintprobe::near (image.getPixelAt (x, y), fill, 24))
                last = x;
        return last < 0 ? 0.0f : ((float) last + 1.0f - 5.0f) / 730.0f;
    }

    static juce::Colour levelColour() { return getPalette()[8].withAlpha ((juce::uint8) 204); }
    static juce::Colour clipColour() { return getPalette()[6]; }

    ManualClock clock { 50000.0 };
    CorvaneEditor::LevelMeter* meter = nullptr;
};

TEST_F (LevelMeterTest, AHalfScalePeakFillsNinetyPercentOfTheBars)
{
    // 20 log10 0.5 = -6.02 dB on a scale of -60 to 0 dB: 0.8997 of the width.
    setPeaks (0.5f, 0.5f);
    tickMeter();
    auto image = paintMeter();
    EXPECT_NEAR (barReach (image, 0, levelColour()), 0.8997f, 0.004f);
    EXPECT_NEAR (barReach (image, 1, levelColour()), 0.8997f, 0.004f);

    // A quieter right channel (-20 dB) reaches two thirds.
    setPeaks (0.5f, 0.1f);
    tickMeter (40);
    image = paintMeter();
    EXPECT_NEAR (barReach (image, 0, levelColour()), 0.8997f, 0.004f);
    EXPECT_NEAR (barReach (image, 1, levelColour()), 0.6667f, 0.004f);

    paintprobe::saveArtifact (image, "level-meter-night.png");
}

TEST_F (LevelMeterTest, TheHeldPeakFallsBackTickByTick)
{
    setPeaks (0.99f, 0.99f);
    tickMeter();
    setPeaks (0.0f, 0.0f);

    // 0.86 a tick: after 10 ticks 0.219 (-13.2 dB), after 20 0.048 (-26.3 dB).
    tickMeter (10);
    EXPECT_NEAR (barReach (paintMeter(), 0, getPalette()[8].withAlpha ((juce::uint8) 204)), 0.7802f, 0.006f);
    tickMeter (10);
    EXPECT_NEAR (barReach (paintMeter(), 0, getPalette()[8].withAlpha ((juce::uint8) 204)), 0.5619f, 0.006f);
}

TEST_F (LevelMeterTest, ASampleAtTheCeilingTurnsBothBarsRedForOneAndAHalfSeconds)
{
    setPeaks (0.999f, 0.3f);
    tickMeter();

    auto image = paintMeter();
    EXPECT_GT (barReach (image, 0, clipColour()), 0.99f);
    EXPECT_GT (barReach (image, 1, clipColour()), 0.5f) << "the quiet channel shows the clip too";
    EXPECT_EQ (barReach (image, 1, levelColour()), 0.0f);

    // The red stands until 1500 ms after the tick that saw the sample.
    clock.advance (1499.0);
    EXPECT_GT (barReach (paintMeter(), 1, clipColour()), 0.5f);
    clock.advance (2.0);
    image = paintMeter();
    EXPECT_EQ (barReach (image, 1, clipColour()), 0.0f);
    EXPECT_GT (barReach (image, 1, levelColour()), 0.5f);

    // Just below the ceiling is no clip.
    setPeaks (0.998f, 0.998f);
    tickMeter();
    EXPECT_EQ (barReach (paintMeter(), 0, clipColour()), 0.0f);
}

TEST_F (LevelMeterTest, TheTooltipGivesTheLoadAndTheLateCallbacksEveryTenthTick)
{
    CapturedLog log;
    processor.cpuLoad.store (0.125f);
    processor.cpuPeak.store (0.375f);

    tickMeter (9);
    EXPECT_EQ (meter->getTooltip(), "Output level (red = the ceiling caught a peak)");
    tickMeter();
    EXPECT_EQ (meter->getTooltip(), "Output level (red = the ceiling caught a peak)\n"
                                    "DSP load 12% of the audio budget (peak 38%)\n"
                                    "Late audio callbacks: 0");
    EXPECT_EQ (log.linesStartingWith ("audio:"), 0) << "nothing late, nothing logged";

    processor.xrunCount.store (3);
    tickMeter (10);
    EXPECT_EQ (meter->getTooltip(), "Output level (red = the ceiling caught a peak)\n"
                                    "DSP load 12% of the audio budget (peak 38%)\n"
                                    "Late audio callbacks: 3 (dropouts: something else is starving the audio thread)");
    ASSERT_EQ (log.linesStartingWith ("audio:"), 1);
    EXPECT_TRUE (log.lines.contains ("audio: late callbacks 3, dsp load 12% peak 38%"));
}

TEST_F (LevelMeterTest, ABurstOfLateCallbacksLogsAtMostOnceInFiveSecondsAndLightsTheDot)
{
    CapturedLog log;
    const juce::Rectangle<int> dot (690, 75, 50, 50); // (w - 5, h / 2 - 2.5) at scale 10
    const auto dotLit = [&] { return paintprobe::countNear (paintMeter(), dot, getPalette()[6], 24) > 500; };

    tickMeter (10);
    EXPECT_FALSE (dotLit());

    // A new late callback in every tooltip period for 12 s: lines at the
    // first rise, 5 s and 10 s later.
    int late = 0;
    for (int period = 0; period < 36; ++period)
    {
        processor.xrunCount.store (++late);
        tickMeter (10);
        EXPECT_TRUE (dotLit());
    }
    EXPECT_EQ (log.linesStartingWith ("audio: late callbacks"), 3);

    // No further rise: the dot goes out 3 s after the last one.
    tickMeter (80);
    EXPECT_TRUE (dotLit()) << "2.6 s after the last rise";
    tickMeter (20);
    EXPECT_FALSE (dotLit()) << "3.3 s after the last rise";
    EXPECT_EQ (log.linesStartingWith ("audio: late callbacks"), 3);
}
