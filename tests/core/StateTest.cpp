#include "core/CorvaneProcessor.h"
#include "core/PersistedState.h"

#include "sequencer/PatternText.h"
#include "tests/feeds/OfflineFeeds.h"
#include "tests/support/CapturedLog.h"
#include "world/AstroState.h"
#include "world/CivilDate.h"
#include "world/FeedTable.h"
#include "world/SkyDerivations.h"
#include "world/SkyRanges.h"
#include "world/WeatherForecast.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>

namespace
{
constexpr int64_t july1776 = -6106017600000LL;      // 4 Jul 1776 12:00 UTC

juce::MemoryBlock blobOf (CorvaneProcessor& p)
{
    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    return blob;
}

void restore (CorvaneProcessor& p, const juce::MemoryBlock& blob)
{
    p.setStateInformation (blob.getData(), (int) blob.getSize());
}

// The wrapper made by hand around any tree, as an older or a foreign writer
// would make it: magic, length, one line of XML, a zero byte.
juce::MemoryBlock blobAround (const juce::ValueTree& tree)
{
    const auto text = tree.createXml()->toString (juce::XmlElement::TextFormat().singleLine());
    const auto utf8 = text.toStdString();
    juce::MemoryBlock blob;
    blob.append ("VC2!", 4);
    const uint32_t length = (uint32_t) utf8.size() + 1;
    const uint8_t le[4] { (uint8_t) length, (uint8_t) (length >> 8), (uint8_t) (length >> 16), (uint8_t) (length >> 24) };
    blob.append (le, 4);
    blob.append (utf8.data(), utf8.size());
    blob.append ("", 1);
    return blob;
}

// The wrapper around text as it stands, whatever its bytes: magic, the
// text's length, the text, a zero byte.
juce::MemoryBlock blobOfText (const std::string& text)
{
    juce::MemoryBlock blob;
    blob.append ("VC2!", 4);
    const uint32_t length = (uint32_t) text.size();
    const uint8_t le[4] { (uint8_t) length, (uint8_t) (length >> 8), (uint8_t) (length >> 16), (uint8_t) (length >> 24) };
    blob.append (le, 4);
    blob.append (text.data(), text.size());
    blob.append ("", 1);
    return blob;
}

// The tree a blob carries, read without the processor: bytes 8 .. size - 2.
juce::ValueTree treeIn (const juce::MemoryBlock& blob)
{
    if (blob.getSize() < 10)
        return {};
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (blob.getData()) + 8, (int) blob.getSize() - 9);
    const auto xml = juce::parseXML (text);
    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
}

AstroState skyAt (int64_t utcMs, double latitude, double longitude, const char* name)
{
    AstroState s;
    s.skyTimeUtcMs = s.fetchTimeUtcMs = utcMs;
    s.latitude = latitude;
    s.longitude = longitude;
    s.locationName = name;
    computeSky (s);
    s.kp = 3.0f;
    s.solarWindSpeed = 512.0f;
    s.bodyOffsetDeg[4] = 25.0;
    return s;
}

AstroState philadelphia1776() { return skyAt (july1776, 39.9526, -75.1652, "Philadelphia"); }

void setParameter (CorvaneProcessor& p, const char* id, float plain)
{
    auto* parameter = p.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

// A processor whose engine thread is stopped, so that only the test moves
// its sky; the engine's results still reach the processor.
std::unique_ptr<CorvaneProcessor> quietProcessor()
{
    auto p = std::make_unique<CorvaneProcessor>();
    p->astro.stopThread (4000);
    return p;
}

// A state tree of its own with "astro_live" off: a parameter the tree leaves
// out returns to its default, and this one's is on.
juce::ValueTree offlineTree()
{
    juce::ValueTree tree ("Corvane");
    juce::ValueTree live ("PARAM");
    live.setProperty ("id", "astro_live", nullptr);
    live.setProperty ("value", 0.0, nullptr);
    tree.appendChild (live, nullptr);
    return tree;
}

// The saved state of a processor showing the 1776 sky with "astro_live" as
// given.
juce::MemoryBlock historicBlob (bool live)
{
    auto q = quietProcessor();
    q->astro.restoreSky (philadelphia1776());
    setParameter (*q, "astro_live", live ? 1.0f : 0.0f);
    return blobOf (*q);
}

// Runs the message loop for a while (this test's thread is the message
// thread), or until the condition holds.
bool pumpFor (int milliseconds, const std::function<bool()>& until = {})
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
    {
        if (until && until())
            return true;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
    return until && until();
}

int64_t savedMoment (CorvaneProcessor& p)
{
    return AstroState::fromJson (p.parameters.state["astroSnapshotJson"].toString()).skyTimeUtcMs;
}

// The process-wide network allow mask goes back to "everything" after each
// test that restores one.
class StateRestore : public ::testing::Test
{
protected:
    void TearDown() override { netAllowMask.store (255); }
};
} // namespace

TEST_F (StateRestore, TheBlobIsTheFrameworkWrapperAroundOneLineOfXml)
{
    auto p = quietProcessor();
    p->setSkyFeedMask (14);
    p->sequencer.setStepLevel (2, 5, 0.75f);
    p->handleSkyState (skyAt (1700000000000LL, 48.85, 2.35, "Paris"));
    // Moved on a host thread: only the engine's place changes, no snapshot
    // follows, and the blob still saves the place the engine is at.
    std::thread ([&] { p->astro.relocate (40.4168, -3.7038, "Madrid", false); }).join();

    const auto blob = blobOf (*p);
    const auto* bytes = static_cast<const uint8_t*> (blob.getData());
    const size_t size = blob.getSize();
    ASSERT_GT (size, 9u);

    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);
    const uint32_t length = (uint32_t) bytes[4] | (uint32_t) bytes[5] << 8 | (uint32_t) bytes[6] << 16 | (uint32_t) bytes[7] << 24;
    EXPECT_EQ (length, size - 9);
    EXPECT_EQ (bytes[size - 1], 0);

    const std::string text (reinterpret_cast<const char*> (bytes) + 8, size - 9);
    EXPECT_EQ (text.find_first_of (std::string ("\r\n\0", 3)), std::string::npos);
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    ASSERT_EQ (text.rfind (declaration, 0), 0u);
    EXPECT_EQ (text.substr (declaration.size(), 9), " <Corvane");

    const auto tree = treeIn (blob);
    ASSERT_TRUE (tree.isValid());
    EXPECT_EQ (tree.getType().toString(), "Corvane");
    int params = 0;
    for (const auto& child : tree)
        params += child.hasType ("PARAM") && child.hasProperty ("id") && child.hasProperty ("value") ? 1 : 0;
    EXPECT_EQ (params, 149);

    EXPECT_EQ ((int) tree["skyFeedMask"], 14);
    EXPECT_EQ (tree["seqPattern"].toString(), serializePattern (p->sequencer.pattern));
    EXPECT_NEAR ((double) tree["latitude"], 40.4168, 1.0e-12);
    EXPECT_NEAR ((double) tree["longitude"], -3.7038, 1.0e-12);
    EXPECT_EQ (tree["locationName"].toString(), "Madrid");
    EXPECT_EQ (AstroState::fromJson (tree["astroSnapshotJson"]).locationName, "Paris");
    EXPECT_EQ ((int) tree["stateVersion"], PersistedState::currentVersion);

    // The live tree is not given the saved copy's additions.
    EXPECT_FALSE (p->parameters.state.hasProperty ("stateVersion"));
    EXPECT_EQ (p->parameters.state["locationName"].toString(), "Paris");
}

TEST_F (StateRestore, ABadBlobChangesNothing)
{
    // What the bad blobs are made from: a good blob of a different state.
    auto other = quietProcessor();
    other->setSkyLockMask (1023);
    setParameter (*other, "filt_cutoff", 300.0f);
    const auto good = blobOf (*other);
    const auto goodTree = treeIn (good);

    auto p = quietProcessor();
    setParameter (*p, "filt_cutoff", 5000.0f);
    setParameter (*p, "astro_live", 0.0f);
    p->setSkyFeedMask (7);
    p->setNetAllowMask (0x5B);
    p->astro.restoreSky (philadelphia1776());
    p->sequencer.setStepLevel (0, 0, 0.5f);
    ASSERT_TRUE (p->undoManager.canUndo());
    const auto before = blobOf (*p);

    auto bytesOf = [&] (size_t count) { return juce::MemoryBlock (good.getData(), count); };
    auto withLength = [&] (uint32_t length)
    {
        auto b = good;
        std::memcpy (static_cast<char*> (b.getData()) + 4, &length, 4);
        return b;
    };
    auto wrongMagic = good;
    static_cast<char*> (wrongMagic.getData())[3] = '?';
    auto foreign = goodTree.createCopy();
    auto renamed = juce::ValueTree ("Halcyon");
    renamed.copyPropertiesAndChildrenFrom (foreign, nullptr);
    juce::MemoryBlock notXml ("VC2!\x06\0\0\0hello\0", 14);

    struct Case { const char* what; juce::MemoryBlock blob; };
    const Case cases[] {
        { "empty", {} },
        { "8 bytes", bytesOf (8) },
        { "wrong magic", wrongMagic },
        { "zero length", withLength (0) },
        { "negative length", withLength (0x80000000u) },
        { "another root", blobAround (renamed) },
        { "truncated XML", bytesOf (good.getSize() / 2) },
        { "not XML", notXml },
        // The framework's XML reader takes a character's length from its
        // first byte: text that ends inside a character (as a damaged project
        // file can) sent it past the end of the blob, and a broken one inside
        // the text made it step over the quote that closes a value.
        { "text ending inside a character", blobOfText ("<Corvane locationName=\"Gre\xe2\x82") },
        { "text ending in a byte no character starts with", blobOfText ("<Corvane locationName=\"Gre\xff") },
        { "a broken character before a closing quote",
          blobOfText ("<Corvane locationName=\"Gre\xe2\" x\" skyLockMask=\"1023\" skyFeedMask=\"3\"/>") },
    };

    for (const auto& c : cases)
    {
        p->setStateInformation (c.blob.getData(), (int) c.blob.getSize());
        EXPECT_TRUE (blobOf (*p) == before) << c.what;
        EXPECT_EQ (p->getNetAllowMask(), 0x5B) << c.what;
        EXPECT_EQ (p->skyFeedMask.load(), 7) << c.what;
        EXPECT_EQ (p->skyLockMask.load(), 0) << c.what;
        EXPECT_EQ (p->astro.getSkyTime(), july1776) << c.what;
        EXPECT_TRUE (p->undoManager.canUndo()) << c.what;
    }

    // A length beyond the data is cut to the data: the blob still reads.
    const auto longer = withLength ((uint32_t) good.getSize() + 1000);
    restore (*p, longer);
    EXPECT_EQ (p->skyLockMask.load(), 1023);
    EXPECT_NEAR (p->parameters.getRawParameterValue ("filt_cutoff")->load(), 300.0f, 0.01f);
    EXPECT_FALSE (p->undoManager.canUndo());
}

TEST_F (StateRestore, OlderBlobsAreMigratedAndVersionedOnesTakenAsTheyAre)
{
    struct Case { const char* what; int version, net, feed, lock; int wantNet, wantFeed, wantLock; };
    constexpr int missing = -1;
    const Case cases[] {
        { "old, all on",            missing, 127, 15, 5,           255, 31, 5 },
        { "old, one feed off",      missing, 126, 14, missing,     126, 14, 0 },
        { "old, nothing saved",     missing, missing, missing, missing, 255, 31, 0 },
        { "old, already new",       missing, 255, 31, 0,           255, 31, 0 },
        { "version 1",              1,       127, 15, 0,           255, 31, 0 },
        { "version 2, updates off", 2,       127, 31, 0,           127, 31, 0 },
        { "version 2, quakes off",  2,       255, 15, 0,           255, 15, 0 },
        { "version 2, nothing",     2,       missing, missing, missing, 255, 31, 0 },
        { "a later version",        3,       127, 15, 0,           127, 15, 0 },
    };

    for (const auto& c : cases)
    {
        juce::ValueTree tree ("Corvane");
        auto put = [&tree] (const char* name, int value) { if (value != missing) tree.setProperty (name, value, nullptr); };
        put ("stateVersion", c.version);
        put ("netAllowMask", c.net);
        put ("skyFeedMask", c.feed);
        put ("skyLockMask", c.lock);

        const auto read = PersistedState::read (tree);
        EXPECT_EQ (read.netAllowMask, c.wantNet) << c.what;
        EXPECT_EQ (read.skyFeedMask, c.wantFeed) << c.what;
        EXPECT_EQ (read.skyLockMask, c.wantLock) << c.what;

        // The same through a processor: the masks in force, and the next
        // save carries them with the version, so they stay on the next load.
        auto p = quietProcessor();
        restore (*p, blobAround (tree));
        EXPECT_EQ (p->getNetAllowMask(), c.wantNet) << c.what;
        EXPECT_EQ (p->skyFeedMask.load(), c.wantFeed) << c.what;
        EXPECT_EQ (p->skyLockMask.load(), c.wantLock) << c.what;

        const auto saved = blobOf (*p);
        netAllowMask.store (0);
        auto again = quietProcessor();
        restore (*again, saved);
        EXPECT_EQ (again->getNetAllowMask(), c.wantNet) << c.what;
        EXPECT_EQ (again->skyFeedMask.load(), c.wantFeed) << c.what;
        netAllowMask.store (255);
    }

    // A user who switches off only the update check keeps it off.
    auto p = quietProcessor();
    p->setNetAllowMask (127);
    p->setSkyFeedMask (15);
    const auto saved = blobOf (*p);
    netAllowMask.store (255);
    auto q = quietProcessor();
    restore (*q, saved);
    EXPECT_EQ (q->getNetAllowMask(), 127);
    EXPECT_EQ (q->skyFeedMask.load(), 15);
}

TEST_F (StateRestore, EveryParameterAndPropertySurvivesARoundTrip)
{
    auto a = quietProcessor();

    // Every parameter away from its default (switches and choices snap).
    auto& params = a->getParameters();
    ASSERT_EQ (params.size(), 149);
    for (auto* parameter : params)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        const float target = ranged->getDefaultValue() < 0.5f ? 0.8f : 0.2f;
        ranged->setValueNotifyingHost (ranged->convertTo0to1 (ranged->convertFrom0to1 (target)));
        EXPECT_NE (ranged->getValue(), ranged->getDefaultValue()) << ranged->paramID;
    }
    ASSERT_LT (a->parameters.getRawParameterValue ("astro_live")->load(), 0.5f);

    auto& seq = a->sequencer;
    seq.selectPage (2);
    seq.setStepLevel (3, 17, 0.6f);
    seq.setStepNote (17, 9.5f);
    seq.setStepTie (17, true);
    seq.toggleRowMute (4);

    a->setNetAllowMask (0x5B);
    a->setSkyLockMask (0x2A5);
    a->setSkyFeedMask (0x15);
    a->setStateProperty ("auxTexturePath", "/nowhere/rain.loop.wav");
    a->setStateProperty ("nightTheme", false);
    a->setStateProperty ("orreryView", true);
    const auto sky = philadelphia1776();
    a->astro.restoreSky (sky);

    const auto blob = blobOf (*a);
    netAllowMask.store (255);
    auto b = quietProcessor();
    restore (*b, blob);

    auto& restored = b->getParameters();
    for (int i = 0; i < params.size(); ++i)
        EXPECT_EQ (restored[i]->getValue(), params[i]->getValue())
            << dynamic_cast<juce::AudioProcessorParameterWithID*> (params[i])->paramID;

    EXPECT_EQ (serializePattern (b->sequencer.pattern), serializePattern (seq.pattern));
    EXPECT_EQ (b->getNetAllowMask(), 0x5B);
    EXPECT_EQ (b->skyLockMask.load(), 0x2A5);
    EXPECT_EQ (b->skyFeedMask.load(), 0x15);
    EXPECT_FALSE (b->astro.liveMode.load());

    const auto& tree = b->parameters.state;
    EXPECT_EQ (tree["auxTexturePath"].toString(), "/nowhere/rain.loop.wav");
    EXPECT_FALSE ((bool) tree["nightTheme"]);
    EXPECT_TRUE ((bool) tree["orreryView"]);

    // The place and the moment, in the engine and in what it saves next.
    EXPECT_EQ (b->astro.getSkyTime(), july1776);
    EXPECT_EQ (b->astro.getPlaceName(), "Philadelphia");
    EXPECT_NEAR (b->astro.latitude.load(), 39.9526, 1.0e-9);
    EXPECT_NEAR (b->astro.longitude.load(), -75.1652, 1.0e-9);
    EXPECT_EQ (b->astro.status.load(), AstroEngine::fixedMoment);
    EXPECT_EQ (b->astro.getStatusLine(), "restored sky of 4 Jul 1776 12:00 UTC");
    const auto kept = b->astro.getState();
    EXPECT_FLOAT_EQ (kept.kp, 3.0f);
    EXPECT_FLOAT_EQ (kept.solarWindSpeed, 512.0f);
    EXPECT_DOUBLE_EQ (kept.bodyOffsetDeg[4], 25.0);
    EXPECT_NEAR (kept.eclLongDeg[4], a->astro.getState().eclLongDeg[4], 1.0e-9);

    // Saved again, the state reads back to the same bytes.
    const auto second = blobOf (*b);
    auto c = quietProcessor();
    restore (*c, second);
    EXPECT_TRUE (blobOf (*c) == second);
    const auto first = treeIn (blob), again = treeIn (second);
    for (int i = 0; i < first.getNumProperties(); ++i)
    {
        const auto name = first.getPropertyName (i);
        if (name != juce::Identifier ("astroSnapshotJson"))
        {
            EXPECT_EQ (again[name].toString(), first[name].toString()) << name.toString();
        }
    }
}

TEST_F (StateRestore, ARestoredMomentStaysWhileTheEngineThreadRuns)
{
    // A new processor's thread runs and, "astro_live" being on by default,
    // has been asked to sample the present; the restore comes right after,
    // as a host restoring a project does it. Each case waits long enough for
    // that sample (offline: one retry after 3 s) and a few passes.
    struct Case { const char* what; bool hostThread; bool live; };
    const Case cases[] {
        { "message thread", false, false },
        { "host thread",    true,  false },
        { "live on",        false, true },
    };

    for (const auto& c : cases)
    {
        const auto blob = historicBlob (c.live);
        auto p = std::make_unique<CorvaneProcessor>();
        ASSERT_TRUE (p->astro.isThreadRunning());

        if (c.hostThread)
            std::thread ([&] { restore (*p, blob); }).join();
        else
            restore (*p, blob);

        if (c.live)
        {
            // Live: back to the present, sampled there.
            EXPECT_TRUE (p->astro.followsNow.load()) << c.what;
            EXPECT_TRUE (pumpFor (10000, [&] { return p->astro.status.load() == AstroEngine::offline; })) << c.what;
            EXPECT_GT (p->astro.getSkyTime(), juce::Time::currentTimeMillis() - 60000) << c.what;
            continue;
        }

        pumpFor (4500);
        EXPECT_EQ (p->astro.getSkyTime(), july1776) << c.what;
        EXPECT_EQ (p->astro.status.load(), AstroEngine::fixedMoment) << c.what;
        EXPECT_FALSE (p->astro.followsNow.load()) << c.what;
        EXPECT_EQ (p->astro.getPlaceName(), "Philadelphia") << c.what;
        EXPECT_EQ (savedMoment (*p), july1776) << c.what;
        EXPECT_EQ (AstroState::fromJson (treeIn (blobOf (*p))["astroSnapshotJson"]).skyTimeUtcMs, july1776) << c.what;
    }
}

TEST_F (StateRestore, ASnapshotOfMomentZeroIsSkippedAndThePlaceCommitted)
{
    const char* texts[] { "{\"skyTimeUtcMs\": 17", "[1, 2, 3]", "{\"latitude\": 10.0}", "garbage" };

    for (const char* text : texts)
    {
        auto tree = offlineTree();
        tree.setProperty ("astroSnapshotJson", text, nullptr);
        tree.setProperty ("latitude", 48.8566, nullptr);
        tree.setProperty ("longitude", 2.3522, nullptr);
        tree.setProperty ("locationName", "Paris", nullptr);

        auto p = quietProcessor();
        const auto present = p->astro.getSkyTime();
        p->astro.sampleRequested.store (false);
        restore (*p, blobAround (tree));

        EXPECT_EQ (p->astro.getSkyTime(), present) << text;
        EXPECT_NE (p->astro.status.load(), AstroEngine::fixedMoment) << text;
        EXPECT_EQ (p->astro.getPlaceName(), "Paris") << text;
        EXPECT_NEAR (p->astro.getState().latitude, 48.8566, 1.0e-9) << text;
        EXPECT_EQ (p->astro.getStatusLine(), "relocated to Paris") << text;
        EXPECT_TRUE (p->astro.followsNow.load()) << text;
        EXPECT_TRUE (p->astro.sampleRequested.load()) << text;
    }
}

// A place whose coordinates need every digit of a double (a point just west
// of Greenwich, a place picked on the map) comes back to the last bit, and the
// state saved after the restore holds the same text.
TEST_F (StateRestore, ThePlaceComesBackToTheLastDigit)
{
    const struct { double latitude, longitude; } cases[] = {
        { 51.4779, -0.0006 },
        { std::nextafter (-33.8688, 0.0), 0.30000000000000004 },
        { 0.00001234567890123456, std::nextafter (-180.0, 0.0) },
    };

    for (const auto& c : cases)
    {
        auto source = quietProcessor();
        source->astro.relocate (c.latitude, c.longitude, "Here", false);
        const auto blob = blobOf (*source);
        const auto saved = treeIn (blob);

        auto p = quietProcessor();
        restore (*p, blob);
        EXPECT_EQ (p->astro.latitude.load(), c.latitude) << saved["latitude"].toString();
        EXPECT_EQ (p->astro.longitude.load(), c.longitude) << saved["longitude"].toString();

        const auto again = treeIn (blobOf (*p));
        EXPECT_EQ (again["latitude"].toString(), saved["latitude"].toString());
        EXPECT_EQ (again["longitude"].toString(), saved["longitude"].toString());
    }
}

TEST_F (StateRestore, ThePlaceMovesTheEngineOnlyWhenBothCoordinatesAreSaved)
{
    const auto sky = philadelphia1776();
    struct Case
    {
        const char* what;
        std::function<void (juce::ValueTree&)> write;
        const char* wantName;
        const char* wantLine;
        bool wantSample;
    };
    const Case cases[] {
        { "latitude only", [] (juce::ValueTree& t) { t.setProperty ("latitude", 10.0, nullptr); },
          "Greenwich", "not sampled yet", false },
        { "longitude only", [] (juce::ValueTree& t) { t.setProperty ("longitude", 10.0, nullptr); },
          "Greenwich", "not sampled yet", false },
        { "both, no name", [] (juce::ValueTree& t) { t.setProperty ("latitude", 10.0, nullptr); t.setProperty ("longitude", 20.0, nullptr); },
          "saved location", "relocated to saved location", true },
        { "the sky's own place", [&] (juce::ValueTree& t)
          {
              t.setProperty ("astroSnapshotJson", sky.toJson(), nullptr);
              t.setProperty ("latitude", sky.latitude, nullptr);
              t.setProperty ("longitude", sky.longitude, nullptr);
              t.setProperty ("locationName", sky.locationName, nullptr);
          },
          "Philadelphia", "restored sky of 4 Jul 1776 12:00 UTC", false },
        { "another place than the sky's", [&] (juce::ValueTree& t)
          {
              t.setProperty ("astroSnapshotJson", sky.toJson(), nullptr);
              t.setProperty ("latitude", 42.3601, nullptr);
              t.setProperty ("longitude", -71.0589, nullptr);
              t.setProperty ("locationName", "Boston", nullptr);
          },
          "Boston", "relocated to Boston", false },
    };

    for (const auto& c : cases)
    {
        auto tree = offlineTree();
        c.write (tree);
        auto p = quietProcessor();
        p->astro.sampleRequested.store (false);
        restore (*p, blobAround (tree));
        EXPECT_EQ (p->astro.getPlaceName(), c.wantName) << c.what;
        EXPECT_EQ (p->astro.getStatusLine(), c.wantLine) << c.what;
        EXPECT_EQ (p->astro.sampleRequested.load(), c.wantSample) << c.what;
    }
}

TEST_F (StateRestore, APlaceAndASkyBeyondTheirRangesAreHeldBeforeTheEngineComputes)
{
    // What a damaged or hand-edited state may hold for the place and the sky,
    // and where the engine stands after the restore. The engine's thread
    // runs, so that a sample or live refresh for the place would meet it.
    struct Case
    {
        const char* what;
        double latitude, longitude;
        int64_t moment;         // 0: no sky saved
        double wantLatitude, wantLongitude;
        int64_t wantMoment;
    };
    const Case cases[] {
        { "a latitude of 1e306", 1.0e306, 10.0, 0, 90.0, 10.0, 0 },
        { "a latitude of -1e306", -1.0e306, 10.0, 0, -90.0, 10.0, 0 },
        { "a longitude beyond a turn", 45.0, 540.0, 0, 45.0, 180.0, 0 },
        { "a longitude of -1e300", 45.0, -1.0e300, 0, 45.0, -1.0e300, 0 },     // any meridian, in range
        { "a sky at 1e306 north", 1.0e306, -75.0, july1776, 90.0, -75.0, july1776 },
        { "a sky beyond the calendar", 10.0, 20.0, std::numeric_limits<int64_t>::max(), 10.0, 20.0, SkyRanges::latestMomentMs },
        { "a sky before the calendar", 10.0, 20.0, std::numeric_limits<int64_t>::min() + 1, 10.0, 20.0, SkyRanges::earliestMomentMs },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto tree = offlineTree();
        tree.setProperty ("latitude", c.latitude, nullptr);
        tree.setProperty ("longitude", c.longitude, nullptr);
        if (c.moment != 0)
        {
            auto sky = philadelphia1776();
            sky.skyTimeUtcMs = c.moment;
            sky.latitude = c.latitude;
            sky.longitude = c.longitude;
            sky.bodyOffsetDeg[2] = 1.0e300;
            sky.naturalLongDeg[3] = -1.0e300;
            sky.eclLatDeg[4] = 1.0e300;
            sky.rainHere = 1.0e30f;
            tree.setProperty ("astroSnapshotJson", sky.toJson(), nullptr);
            tree.setProperty ("locationName", sky.locationName, nullptr);     // the sky's own place
        }

        auto p = std::make_unique<CorvaneProcessor>();
        restore (*p, blobAround (tree));

        const double lat = p->astro.latitude.load(), lon = p->astro.longitude.load();
        EXPECT_DOUBLE_EQ (lat, c.wantLatitude);
        if (std::abs (c.wantLongitude) <= 180.0)
        {
            EXPECT_DOUBLE_EQ (lon, c.wantLongitude);
        }
        EXPECT_TRUE (lon > -180.0 && lon <= 180.0) << lon;

        const auto shown = p->astro.getState();
        EXPECT_TRUE (shown.latitude >= -90.0 && shown.latitude <= 90.0) << shown.latitude;
        if (c.moment != 0)
        {
            EXPECT_EQ (shown.skyTimeUtcMs, c.wantMoment);
            for (int b = 0; b < AstroState::numBodies; ++b)
            {
                EXPECT_TRUE (shown.bodyOffsetDeg[b] > -180.0 && shown.bodyOffsetDeg[b] <= 180.0) << b;
                EXPECT_TRUE (shown.eclLongDeg[b] >= 0.0 && shown.eclLongDeg[b] < 360.0) << b;
                EXPECT_TRUE (shown.eclLatDeg[b] >= -90.0 && shown.eclLatDeg[b] <= 90.0) << b;
            }
            EXPECT_EQ (shown.rainHere, 1.0f);
        }

        // Its next save holds the place in force.
        const auto saved = treeIn (blobOf (*p));
        EXPECT_DOUBLE_EQ ((double) saved["latitude"], lat);
        EXPECT_DOUBLE_EQ ((double) saved["longitude"], lon);

        // A live refresh asks for the forecast at the held place.
        EXPECT_TRUE (forecastAddress (lat, lon).contains ("lat=" + juce::String (lat, 2)));
    }
}

TEST_F (StateRestore, EveryMomentTheInstrumentHoldsComesBackAndOneBeyondIsHeldSayingWhy)
{
    // The bank's earliest moment (44 BC), the date entry's first and last
    // years, a moment scrubbed past them, and moments far beyond the years
    // the sky is worked out for.
    struct Case
    {
        const char* what;
        int64_t moment, wantMoment;
        bool logged;
    };
    const Case cases[] {
        { "the Ides of March, 44 BC", utcMillisFromCivil (-43, 3, 13, 11, 0), utcMillisFromCivil (-43, 3, 13, 11, 0), false },
        { "year 1", utcMillisFromCivil (1, 1, 1, 0, 0), utcMillisFromCivil (1, 1, 1, 0, 0), false },
        { "year 4000", utcMillisFromCivil (4000, 12, 31, 23, 59), utcMillisFromCivil (4000, 12, 31, 23, 59), false },
        { "scrubbed to 6120", utcMillisFromCivil (6120, 7, 1, 12, 0), utcMillisFromCivil (6120, 7, 1, 12, 0), false },
        { "20000 BC", utcMillisFromCivil (-19999, 6, 1, 0, 0), SkyRanges::earliestMomentMs, true },
        { "year 20000", utcMillisFromCivil (20000, 6, 1, 0, 0), SkyRanges::latestMomentMs, true },
    };

    for (const auto& c : cases)
    {
        auto sky = philadelphia1776();
        sky.skyTimeUtcMs = c.moment;
        auto tree = offlineTree();
        tree.setProperty ("astroSnapshotJson", sky.toJson(), nullptr);

        CapturedLog log;
        auto p = quietProcessor();
        restore (*p, blobAround (tree));

        EXPECT_EQ (p->astro.getSkyTime(), c.wantMoment) << c.what;
        EXPECT_EQ (savedMoment (*p), c.wantMoment) << c.what;
        const int held = log.linesStartingWith ("Sky: the moment " + juce::String (c.moment) + " ms lies outside");
        EXPECT_EQ (held, c.logged ? 1 : 0) << c.what << ": " << log.lines.joinIntoString (" | ");
        if (c.logged)
        {
            EXPECT_TRUE (log.lines.joinIntoString ("\n").contains (AstroEngine::formatMoment (c.wantMoment) + " UTC")) << c.what;
        }
    }
}

TEST_F (StateRestore, AstroLiveDecidesWhetherTheEngineGoesLive)
{
    struct Case { const char* what; bool live; bool followingBefore; bool wantFollowing; bool wantSample; };
    const Case cases[] {
        { "off, following",      false, true,  true,  false },
        { "off, a chosen moment", false, false, false, false },
        { "on, a chosen moment", true,  false, true,  true },
    };

    for (const auto& c : cases)
    {
        auto source = quietProcessor();
        setParameter (*source, "astro_live", c.live ? 1.0f : 0.0f);
        juce::ValueTree tree = treeIn (blobOf (*source));
        for (auto name : { "latitude", "longitude", "locationName", "astroSnapshotJson" })
            tree.removeProperty (name, nullptr);

        auto p = quietProcessor();
        if (! c.followingBefore)
            p->astro.setSkyTime (july1776);
        p->astro.liveMode.store (! c.live);
        p->astro.sampleRequested.store (false);

        restore (*p, blobAround (tree));
        EXPECT_EQ (p->astro.liveMode.load(), c.live) << c.what;
        EXPECT_EQ (p->astro.followsNow.load(), c.wantFollowing) << c.what;
        EXPECT_EQ (p->astro.sampleRequested.load(), c.wantSample) << c.what;
    }
}

TEST_F (StateRestore, ANewInstanceGoesLiveWithoutARestore)
{
    // "Astro Live" is on by default: a fresh instance samples the present
    // and refreshes live, whether or not a host restores anything.
    auto p = std::make_unique<CorvaneProcessor>();
    EXPECT_TRUE (p->astro.liveMode.load());
    EXPECT_TRUE (p->astro.followsNow.load());
    EXPECT_TRUE (pumpFor (10000, [&] { return p->astro.status.load() == AstroEngine::offline; }));
    EXPECT_GT (p->astro.getSkyTime(), juce::Time::currentTimeMillis() - 60000);
    EXPECT_FALSE (p->astro.getState().isLiveWeather);
}

TEST_F (StateRestore, AHostThreadSavesAndRestoresWhileTheMessageThreadWritesTheTree)
{
    auto p = quietProcessor();
    const auto restoredBlob = historicBlob (false);
    std::atomic<bool> done { false };
    int unreadable = 0;

    std::thread host ([&]
    {
        for (int i = 0; i < 60; ++i)
        {
            if (i % 4 == 3)
                restore (*p, restoredBlob);
            const auto tree = treeIn (blobOf (*p));
            unreadable += tree.isValid() && tree.getNumChildren() == 149 ? 0 : 1;
        }
        done = true;
    });

    for (int i = 0; ! done.load(); ++i)
    {
        p->setSkyFeedMask (i & 31);
        p->setSkyLockMask (i & 1023);
        p->setStateProperty ("orreryView", (i & 1) != 0);
        p->sequencer.setStepLevel (i & 7, i & 31, 0.5f);
        p->handleSkyState (skyAt (1700000000000LL + i * 60000LL, 10.0 + (i & 15), 20.0, (i & 1) ? "one" : "two"));
    }

    host.join();
    EXPECT_EQ (unreadable, 0);
}
