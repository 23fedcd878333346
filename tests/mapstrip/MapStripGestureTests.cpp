#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <thread>

#include "tests/mapstrip/MapStripFixtures.h"
#include "tests/support/HeadlessWindow.h"
#include "views/MapStrip.h"
#include "world/PlaceSearch.h"
#include "world/SkyFeatures.h"

using namespace mapfixtures;

namespace
{

// The strip in a window of its own on a processor whose engine thread is
// stopped, with its moves counted.
class MapGestures : public StripOnProcessor
{
protected:
    std::unique_ptr<HeadlessWindow> window;
    int moves = 0;

    void SetUp() override
    {
        StripOnProcessor::SetUp();
        strip.onMoved = [this] { ++moves; };
        window = std::make_unique<HeadlessWindow> (strip);
    }

    void TearDown() override { window.reset(); }

    double sampleRate() const { return processor.getCurrentSampleRate(); }

    // The listener as the engine holds it.
    MapStrip::Place listener() const { return { processor.astro.latitude.load(), processor.astro.longitude.load() }; }

    bool anyRequest() const
    {
        return processor.astro.sampleRequested.load() || processor.astro.placeNameRequested.load()
            || processor.astro.imageryRequested.load();
    }
};

// A point on the strip's pixel grid, and the place under it.
const juce::Point<float> tokyoPixel { 497.0f, 125.0f };

} // namespace

//==============================================================================
// Alt-clicks: a quake at the clicked point, weaker and later the further it is
// from the listener; the listener stays where it is.

TEST_F (MapGestures, AltClickAtTheListenerQueuesTheFullQuakeAtOnce)
{
    window->click (tokyoPixel);     // the listener onto a pixel
    const auto place = strip.placeAt (tokyoPixel);
    ASSERT_NEAR (listener().latitude, place.latitude, 1e-12);
    ASSERT_TRUE (queuedEvents().empty());

    window->holdModifiers (juce::ModifierKeys::altModifier);
    window->click (tokyoPixel);

    const auto events = queuedEvents();
    ASSERT_EQ (events.size(), 1u);
    EXPECT_NEAR (events[0].magnitude, 6.5f, 1e-5f);
    EXPECT_EQ (events[0].countdown, 0);
}

TEST_F (MapGestures, AltClickAtTheAntipodeQueuesAWeakLateQuake)
{
    window->click (tokyoPixel - juce::Point<float> (280.0f, 0.0f));
    window->holdModifiers (juce::ModifierKeys::altModifier);

    // The point half the globe away: 180 degrees east, the latitude mirrored.
    window->click ({ tokyoPixel.x, (float) stripHeight - tokyoPixel.y });

    const auto events = queuedEvents();
    ASSERT_EQ (events.size(), 1u);
    const double km = 6371.0 * 3.14159265358979323846;
    EXPECT_NEAR (events[0].magnitude, 6.5 - 2.0 * km / 20000.0, 1e-3);   // about 4.50
    EXPECT_NEAR (events[0].magnitude, 4.50f, 0.005f);
    EXPECT_NEAR ((double) events[0].countdown / sampleRate(), km / 5000.0, 1e-3);   // about 4.00 s
    EXPECT_NEAR ((double) events[0].countdown / sampleRate(), 4.0, 0.01);
}

TEST_F (MapGestures, AltClickNeverMovesTheListener)
{
    processor.astro.relocate (-33.87, 151.21, "Sydney", false);
    const auto before = listener();
    const auto name = processor.astro.getPlaceName();
    const auto skyBefore = strip.getSky();
    clearRequests();

    window->holdModifiers (juce::ModifierKeys::altModifier);
    window->click ({ 100.0f, 100.0f });
    window->drag ({ 200.0f, 150.0f }, { 300.0f, 200.0f });

    EXPECT_EQ (queuedEvents().size(), 2u);
    EXPECT_EQ (listener().latitude, before.latitude);
    EXPECT_EQ (listener().longitude, before.longitude);
    EXPECT_EQ (processor.astro.getPlaceName(), name);
    EXPECT_EQ (strip.getSky().latitude, skyBefore.latitude);
    EXPECT_EQ (strip.getSky().longitude, skyBefore.longitude);
    EXPECT_EQ (moves, 0);
    EXPECT_FALSE (anyRequest());
    EXPECT_FALSE (strip.isDragging());
}

//==============================================================================
// A press on a quake marker swells the rumble by the quake's size, and moves
// the listener to the press like any other.

TEST_F (MapGestures, PressOnAQuakeSwellsTheRumbleAndMovesTheListener)
{
    const QuakeRecord small { 10.0, 10.0, 3.0f, nowMs() };
    const QuakeRecord large { 10.0, 12.0, 7.5f, nowMs() };
    const QuakeRecord mid { -20.0, -70.0, 5.0f, nowMs() };
    auto centreOf = [this] (const QuakeRecord& q) { return juce::Point<float> (strip.lonToX (q.longitude), strip.latToY (q.latitude)); };
    auto notValid = quakeListOf ({ mid });
    notValid.valid = false;

    struct Case { const char* what; QuakeList quakes; juce::Point<float> press; float rumble; };
    const Case cases[] = {
        { "the large one", quakeListOf ({ mid, large }), centreOf (large) + juce::Point<float> (5.0f, -6.0f), 1.0f },
        { "the mid one", quakeListOf ({ large, mid }), centreOf (mid), 0.45f + 0.55f * 0.5f },
        { "two in reach: the first in the list", quakeListOf ({ small, large }), centreOf (small) + juce::Point<float> (1.5f, 0.0f), 0.45f + 0.55f * 0.1f },
        { "just out of reach", quakeListOf ({ mid }), centreOf (mid) + juce::Point<float> (9.5f, 0.0f), 0.0f },
        { "a list not valid", notValid, centreOf (mid), 0.0f },
    };

    for (const auto& c : cases)
    {
        processor.worldBoostLevels[CorvaneProcessor::quakeGesture] = 0.0f;
        strip.quakes = c.quakes;

        moves = 0;
        window->click (c.press);

        EXPECT_NEAR (processor.worldBoostLevels[CorvaneProcessor::quakeGesture].load(), c.rumble, 1e-6f) << c.what;
        EXPECT_EQ (processor.worldBoostLevels[CorvaneProcessor::rainGesture].load(), 0.0f) << c.what;
        EXPECT_EQ (processor.worldBoostLevels[CorvaneProcessor::stormGesture].load(), 0.0f) << c.what;

        const auto place = strip.placeAt (c.press);
        EXPECT_NEAR (listener().latitude, place.latitude, 1e-9) << c.what;
        EXPECT_NEAR (listener().longitude, place.longitude, 1e-9) << c.what;
        EXPECT_EQ (moves, 2) << c.what;     // the press and the release
    }

    // A higher level stands; a press only ever raises it.
    strip.quakes = quakeListOf ({ mid });
    processor.worldBoostLevels[CorvaneProcessor::quakeGesture] = 0.9f;
    window->click (centreOf (mid));
    EXPECT_FLOAT_EQ (processor.worldBoostLevels[CorvaneProcessor::quakeGesture].load(), 0.9f);
}

//==============================================================================
// Dragging relocates live without a commit; the release commits.

TEST_F (MapGestures, DragMovesTheListenerLiveAndTheReleaseCommits)
{
    // The place atlas is there, as the engine's thread loads it when the
    // editor opens.
    std::thread ([] { getPlaceAtlas(); }).join();

    const juce::Point<float> from { 280.0f, 80.0f }, to { 300.0f, 90.0f };
    const int versionBefore = processor.astro.getFeatureVersion();

    window->press (from);
    EXPECT_TRUE (strip.isDragging());
    window->moveTo ({ 290.0f, 85.0f });
    window->moveTo (to);

    // Each step named the point and moved the engine there, publishing the
    // sky; nothing is asked of the engine's thread yet.
    const auto place = strip.placeAt (to);
    EXPECT_NEAR (listener().latitude, place.latitude, 1e-9);
    EXPECT_NEAR (listener().longitude, place.longitude, 1e-9);
    EXPECT_EQ (processor.astro.getPlaceName(), describePosition (place.latitude, place.longitude));
    EXPECT_EQ (processor.astro.getState().locationName, processor.astro.getPlaceName());
    EXPECT_EQ (processor.astro.getStatusLine(), "relocated to " + processor.astro.getPlaceName());
    EXPECT_GE (processor.astro.getFeatureVersion(), versionBefore + 3);
    EXPECT_FALSE (anyRequest());
    EXPECT_EQ (moves, 3);

    // The pin follows at once, before the next copy of the sky.
    EXPECT_NEAR (strip.getSky().latitude, place.latitude, 1e-9);
    EXPECT_NEAR (strip.getSky().longitude, place.longitude, 1e-9);

    const juce::Point<float> end { 310.0f, 95.0f };
    window->release (end);
    EXPECT_FALSE (strip.isDragging());
    EXPECT_EQ (moves, 4);
    EXPECT_NEAR (listener().longitude, strip.placeAt (end).longitude, 1e-9);

    // Following the present: a sample and the place's name, no imagery.
    EXPECT_TRUE (processor.astro.sampleRequested.load());
    EXPECT_TRUE (processor.astro.placeNameRequested.load());
    EXPECT_FALSE (processor.astro.imageryRequested.load());
}

// Until the engine's thread has loaded the place atlas, the drag's steps name
// the points by their coordinates, as from an atlas with no places, and load
// nothing themselves; the release asks the engine to name the point. Once
// the atlas is there the steps name the places.
TEST_F (MapGestures, DragsBeforeTheAtlasIsLoadedShowCoordinatesAndLoadNothing)
{
    ASSERT_EQ (loadedPlaceAtlas(), nullptr) << "each test runs in a process of its own";

    const juce::Point<float> from { 280.0f, 80.0f }, to { 300.0f, 90.0f };
    window->press (from);
    window->moveTo (to);
    const auto place = strip.placeAt (to);
    EXPECT_EQ (processor.astro.getPlaceName(), formatCoordinates (place.latitude, place.longitude));
    EXPECT_EQ (processor.astro.getStatusLine(), "relocated to " + processor.astro.getPlaceName());
    EXPECT_EQ (loadedPlaceAtlas(), nullptr) << "a drag step loaded the atlas";

    window->release (to);
    EXPECT_EQ (loadedPlaceAtlas(), nullptr) << "the release loaded the atlas";
    EXPECT_TRUE (processor.astro.placeNameRequested.load());

    std::thread ([] { getPlaceAtlas(); }).join();
    window->press (from);
    window->moveTo (to);
    EXPECT_EQ (processor.astro.getPlaceName(), describePosition (place.latitude, place.longitude));
    EXPECT_NE (processor.astro.getPlaceName(), formatCoordinates (place.latitude, place.longitude));
    window->release (to);
}

TEST_F (MapGestures, ReleaseOnAChosenMomentAsksForImageryInsteadOfASample)
{
    processor.astro.setSkyTime (utcMs (1969, 7, 20, 20, 17));
    clearRequests();

    window->drag ({ 100.0f, 100.0f }, { 140.0f, 120.0f });

    EXPECT_FALSE (processor.astro.sampleRequested.load());
    EXPECT_TRUE (processor.astro.placeNameRequested.load());
    EXPECT_TRUE (processor.astro.imageryRequested.load());
    EXPECT_EQ (processor.astro.getSkyTime(), utcMs (1969, 7, 20, 20, 17));
}

// Dragged past the strip's edges the listener stops at the date line, and a
// pole still gives a sky the sound can use.
TEST_F (MapGestures, DraggedPastTheEdgesTheListenerStaysOnTheGlobe)
{
    window->press ({ 20.0f, 20.0f });
    window->moveTo ({ -300.0f, -2000.0f });
    EXPECT_EQ (listener().longitude, -180.0);
    EXPECT_LE (listener().latitude, 90.0);
    window->moveTo ({ 900.0f, 3000.0f });
    window->release ({ 900.0f, 3000.0f });
    EXPECT_EQ (listener().longitude, 180.0);
    EXPECT_GE (listener().latitude, -90.0);

    int32_t glide = 0, version = 0;
    float signals[numSkySignals] {};
    ASSERT_TRUE (processor.astro.readFeatures (signals, glide, version));

    for (float v : signals)
        EXPECT_TRUE (std::isfinite (v));
}
