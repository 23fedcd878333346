/*
 * Runs a Tour in tests on a recording host and a clock moved by hand. The callbacks from
 * FakeHost::makeHost log lines and read or change the fake's own fields, so a test can check both
 * the order of calls and the settings left behind. TourTest builds the tour on that host, stops
 * its timer and ticks it through tickAt, which takes the time that show returned. The callbacks
 * point back at the FakeHost, so it must stay in place for as long as the tour lives.
 */
#pragma once

#include <map>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "tests/toolkit/PaintProbe.h"
#include "tests/toolkit/WidgetHarness.h"
#include "tests/toolkit/ManualClock.h"
#include "views/Tour.h"
#include "world/SkyDerivations.h"

// A host for the tour that records every call it gets as one line of text
// and keeps the settings the tour reads back, with a clock the test moves by
// hand.

namespace tourfixtures
{

// 5 March 2026, 07:30 UTC.
constexpr int64_t march2026 = 1772695800000LL;

struct FakeHost
{
    // Of the callbacks that only read, followsNow alone adds a line here, so it counts when a test
    // compares sizes.
    std::vector<juce::String> calls;

    AstroState sky;
    bool follows = false;
    int feedMask = 5, lockMask = 3, reverbMode = 0;
    float influence = 0.7f;
    bool sounding = false;
    std::map<juce::String, juce::Rectangle<int>> targets;
    juce::Rectangle<int> cardBounds { 14, 606, 452, 268 };
    int initialisations = 0;

    FakeHost()
    {
        sky.skyTimeUtcMs = march2026;
        sky.latitude = 48.85;
        sky.longitude = 2.35;
        sky.locationName = "Paris";
        computeSky (sky);
    }

    void log (const juce::String& line) { calls.push_back (line); }

    // The calls since the given count.
    std::vector<juce::String> callsSince (size_t count) const
    {
        // The count is an earlier calls.size(). With five calls and a count of 3 the last two come
        // back; a count past the end is capped and gives an empty list.
        return { calls.begin() + (std::ptrdiff_t) std::min (count, calls.size()), calls.end() };
    }

    // Every call that begins with the text.
    std::vector<juce::String> callsOf (const juce::String& name) const
    {
        // Matching by prefix finds a call whatever its arguments, but "showPage 1" would also find
        // "showPage 12".
        std::vector<juce::String> found;
        for (const auto& c : calls)
            if (c.startsWith (name))
                found.push_back (c);
        return found;
    }

    Tour::Host makeHost (bool withOptional = true)
    {
        Tour::Host h;

        // Without these the host keeps whatever Tour::Host starts them with, so a test can run the
        // tour on a host that sets only the callbacks below.
        if (withOptional)
        {
            h.leaveOrreryView = [this] { log ("leaveOrreryView"); };
            h.followsNow = [this] { log ("followsNow"); return follows; };
            h.goLive = [this] { log ("goLive"); follows = true; };
            h.isSounding = [this] { return sounding; };
            h.getTargetBounds = [this] (const juce::String& anchor)
            {
                const auto found = targets.find (anchor);
                // An unknown anchor gives an empty rectangle, and find, unlike operator[], adds no
                // entry to the map.
                return found != targets.end() ? found->second : juce::Rectangle<int>();
            };
            h.getCardBounds = [this] { return cardBounds; };
        }

        h.showPage = [this] (int page) { log ("showPage " + juce::String (page)); };
        h.initialisePatch = [this] { log ("initialisePatch"); ++initialisations; };
        h.setLocation = [this] (double lat, double lon, const juce::String& name)
        {
            log ("setLocation " + juce::String (lat, 2) + " " + juce::String (lon, 2) + " " + name);
            sky.latitude = lat;
            sky.longitude = lon;
            sky.locationName = name;
        };
        h.setSkyTime = [this] (int64_t ms)
        {
            log ("setSkyTime " + juce::String (ms));
            // Setting a time ends following, which goLive turns on. The sky is computed only after
            // the new time is stored.
            follows = false;
            sky.skyTimeUtcMs = ms;
            computeSky (sky);
        };
        h.getSkyTime = [this] { return sky.skyTimeUtcMs; };
        h.getSkyState = [this] { return sky; };
        h.setFeedMask = [this] (int m) { log ("setFeedMask " + juce::String (m)); feedMask = m; };
        h.getFeedMask = [this] { return feedMask; };
        h.setLockMask = [this] (int m) { log ("setLockMask " + juce::String (m)); lockMask = m; };
        h.getLockMask = [this] { return lockMask; };
        h.setInfluence = [this] (float v) { log ("setInfluence " + juce::String (v, 2)); influence = v; };
        h.getInfluence = [this] { return influence; };
        h.setReverbMode = [this] (int m) { log ("setReverbMode " + juce::String (m)); reverbMode = m; };
        h.getReverbMode = [this] { return reverbMode; };
        h.boostWorld = [this] (float rain, float rumble, float storm)
        {
            log ("boostWorld " + juce::String (rain, 2) + " " + juce::String (rumble, 2) + " " + juce::String (storm, 2));
        };
        h.showStatus = [this] (const juce::String& text) { log ("showStatus " + text); };
        return h;
    }
};

// A tour on a fake host, placed like the editor places it.
class TourTest : public ::testing::Test
{
protected:
    void SetUp() override { makeTour(); }

    void makeTour (bool withOptional = true)
    {
        // Destroys the old tour before the new one is built; assignment alone would have both
        // alive on the same fake for a moment. Calls already recorded are kept.
        tour.reset();
        tour = std::make_unique<Tour> (fake.makeHost (withOptional));
        tour->setBounds (0, 0, 1300, 960);
        tour->stopTimer();
    }

    void startTour()
    {
        tour->start();
        tour->stopTimer();   // the test ticks by hand
    }

    // One timer tick t seconds after the current step was shown.
    void tickAt (double seconds, double stepShownAtMs)
    {
        // advance takes a difference, so the target time is turned into one: for a step shown at
        // 1000, 2.5 seconds and a clock at 1500, it moves by 2000 to 3500. Ticks within a step
        // should come in rising order.
        clock.advance (stepShownAtMs + seconds * 1000.0 - clock.nowMs());
        tour->timerCallback();
    }

    // Shows the step and returns the clock's time of showing it.
    double show (int index)
    {
        tour->showStep (index);
        return clock.nowMs();
    }

    paintprobe::ScopedTheme theme { true };
    ManualClock clock;
    FakeHost fake;
    // Declared last so that it is destroyed first, while the host and clock it uses still exist.
    std::unique_ptr<Tour> tour;
};

} // namespace tourfixtures
