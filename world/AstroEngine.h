#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include "world/AstroState.h"
#include "world/QuakeList.h"
#include "world/RainMap.h"
#include "world/SkyFeatures.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <set>
#include <utility>
#include <vector>

// The world-data engine: owns the observer's place and the current sky, runs
// the background thread "AstroFetch" and hands results to the message thread
// through its callbacks.
//
// Locks: the engine lock guards the stored snapshot, the place name, the
// geocode query, the status line and the imagery; it is held only for copies
// and assignments. publishLock serialises the publishers of the sky (a store
// and the publication of its signals are one step); it is taken before the
// engine lock, never after it, and never by the audio thread.
class AstroEngine : public juce::Thread
{
public:
    using QuakeEvents = std::vector<std::pair<float, float>>; // magnitude, delay in seconds

    // What the sky page reads from `status`.
    enum StatusCode : int32_t
    {
        notSampled  = 0,
        sampling    = 1,
        online      = 2,    // the feeds answered
        offline     = 3,    // modeled or stale values
        fixedMoment = 4     // a chosen or restored sky
    };

    // Computes and publishes the modeled sky of the present moment at
    // Greenwich. The thread does not run yet: see start().
    AstroEngine();
    ~AstroEngine() override;

    // Starts the thread "AstroFetch". The owner calls it once, last in its own
    // construction, after it has set the callbacks, so that nothing the thread
    // does can meet a callback being assigned.
    void start();

    void run() override;

    // Called on the message thread only. Assign them before start().
    std::function<void (const AstroState&)> onState;
    std::function<void (bool found, const juce::String& name)> onPlaceName;
    std::function<void (const QuakeEvents&)> onQuakeEvents;

    // Published sky signals. Publishers (this thread, the message thread, a
    // host thread restoring state) serialise on publishLock; the audio thread
    // never takes it and reads through getFeatureVersion/readFeatures.
    std::atomic<float> skySignals[numSkySignals] {};
    std::atomic<int32_t> featureVersion { 0 };
    std::atomic<int32_t> glideMs { 50 };

    // Requests to the thread. Each is taken with an exchange, so several
    // raised before the thread looks count once.
    std::atomic<bool> sampleRequested { false };
    std::atomic<bool> geocodeRequested { false };
    std::atomic<bool> placeNameRequested { false };
    std::atomic<bool> imageryRequested { false };
    std::atomic<bool> placeAtlasRequested { false };

    std::atomic<bool> liveMode { false };     // "astro_live" is on; written by the processor
    std::atomic<bool> followsNow { true };    // the sky shows the present moment
    std::atomic<int32_t> status { notSampled };

    // The observer, written one value at a time: a reader may meet a new
    // latitude with an old longitude for an instant, so every computation
    // copies them once at its start.
    std::atomic<double> latitude { 51.4779 };
    std::atomic<double> longitude { 0.0 };

    // The user's offset of each body's longitude, degrees in (-180, 180].
    std::atomic<double> bodyOffsetDeg[AstroState::numBodies] {};

    // Advances after every imagery and quake refresh, whatever it brought. A
    // view that sees it change copies the rain map and the quake list.
    std::atomic<int32_t> imageryVersion { 0 };

    //==========================================================================
    // Observer and moment. Each stores a new snapshot, publishes its signals
    // and hands it to onState.

    // Moves the observer (the latitude held to -90..90, the longitude to
    // -180..180; a coordinate that is no number moves nothing). Off the
    // message thread only the place is stored;
    // on it the sky is finished for the new place at the same moment. With
    // commit set while the sky follows the present, a full sample follows.
    // A sample or live refresh under way for the old place is not stored.
    void relocate (double latitudeDeg, double longitudeDeg, const juce::String& name, bool commit);

    // Shows the sky of a chosen moment with modeled weather; any thread.
    void setSkyTime (int64_t utcMs);

    // Shows a saved sky with its own feed values, its place, moment and saved
    // values held to their ranges first (SkyRanges::holdSky); message thread
    // or a host thread restoring state.
    void restoreSky (const AstroState& saved);

    //==========================================================================
    // Body offsets (message thread). Body indices outside 0..8 are ignored.
    void setBodyLongitude (int body, double longitudeDeg);
    void resetBodyOffset (int body);
    void resetAllBodyOffsets();
    void recomputeWithOffsets();

    // Moves the moment until the body's natural longitude reaches the given
    // longitude less its offset. False (and the sky unchanged) when no such
    // moment is found near the shown one.
    bool seekBodyLongitude (int body, double longitudeDeg);

    //==========================================================================
    // Requests (any thread): raise the flag and wake the thread.
    void goLive();
    void requestGeocode (const juce::String& query);
    void requestPlaceName();
    void requestImagery();

    // Loads the place atlas on the thread, so that the message thread's
    // readers (the map's drags, the place field) never wait for it; they show
    // the plain coordinates, or hand a search to the thread, until it is
    // there. The editor asks for it when it opens.
    void requestPlaceAtlas();

    //==========================================================================
    // Getters (any thread but audio); each holds the engine lock for its copy.
    AstroState getState() const;
    int64_t getSkyTime() const;
    juce::String getPlaceName() const;
    juce::String getStatusLine() const;

    // The line the sky page shows: "sampling the sky...", "live | " or
    // "online | " or "offline | " before the status line, or the line alone.
    juce::String getStatusText() const;

    juce::Image getSunImage() const;
    RainMap getRainMap() const;
    QuakeList getQuakes() const;

    // Audio thread: copies the stored snapshot only when the engine lock is
    // free at once (false otherwise, destination untouched). Nothing is
    // allocated as long as the destination's aspect list has room for every
    // pair of bodies (36).
    bool tryCopyState (AstroState& destination);

    //==========================================================================
    // The place's values from the stored imagery; each takes the engine lock
    // briefly to copy what it reads, so call them without it.
    // Rain 0..1 from the newest rain frame (0 without one).
    float rainAtLocation (double latitudeDeg, double longitudeDeg) const;
    // Rumble 0..1 and its brightness 0..1 from the quake list (0 and 0.3
    // without quakes).
    void localQuakeInfluence (double latitudeDeg, double longitudeDeg, float& rumble, float& bright) const;

    //==========================================================================
    // Computes the signals of a snapshot and publishes them with a glide time:
    // values, then glide, then the version (release). Any thread but audio.
    void publishFeatures (const AstroState& state, int glideTimeMs);

    // Audio thread, once per block: the version of the last complete
    // publication (acquire).
    int32_t getFeatureVersion() const noexcept { return featureVersion.load (std::memory_order_acquire); }

    // Audio thread, after the version changed: copies the glide and the 22
    // values with the version they belong to. Returns false when a publication
    // was in progress meanwhile, so that the copy may mix two vectors; the
    // caller then keeps its last version and tries again next block.
    bool readFeatures (float (&values)[numSkySignals], int32_t& glide, int32_t& version) const noexcept;

    // Wakes the thread so that it looks at its request flags.
    void wake() { notify(); }

    // Stops the thread (waiting at most 4000 ms), drops the callbacks and
    // detaches the weak-reference master, so that nothing the engine posted
    // earlier reaches its owner afterwards. Safe to call more than once.
    void shutdown();

    // "4 Jul 1776 12:00": day, month, year, hour and minute in UTC.
    static juce::String formatMoment (int64_t utcMs);
    // "9:05": hour and minute in UTC.
    static juce::String formatTimeOfDay (int64_t utcMs);

protected:
    // The engine lock: guards storedState, placeName, geocodeQuery, statusLine,
    // sunImage, rainMap, quakeList and storeSequence.
    mutable juce::CriticalSection engineLock;

    //==========================================================================
    // The thread's side of a sky of the present (a sample or a live refresh).
    // A chosen or restored moment, or going live again, advances the moment
    // generation; a sky of the present that began under an older one, or
    // while the sky did not follow the present, is dropped instead of stored.
    // Moving the observer advances the place generation: a sky of the present
    // begun for the old place is dropped too, so that the old place does not
    // come back over the new one; a dropped sample is asked for again, for
    // the place the observer is at now.
    struct PresentSkyTicket
    {
        uint32_t generation = 0;
        uint32_t place = 0;
        bool following = false;
        bool sample = false;
    };

    // Called when the sky of the present is begun. For a sample, the
    // status becomes "sampling" (only while the sky follows the present).
    PresentSkyTicket beginPresentSky (bool isSample);

    // Stores and publishes a sky of the present with its status and line and
    // notifies, unless the moment changed since the ticket was taken. Returns
    // whether it was stored.
    bool storePresentSky (const AstroState& sky, int32_t newStatus, const juce::String& line,
                          int glideTimeMs, const PresentSkyTicket& ticket);

    // Makes a snapshot the stored sky with its status line, publishes its
    // signals (the store comes first, so that a reader which sees the new
    // version finds this snapshot) and hands it to onState: directly on the
    // message thread, else through a post that does nothing once the engine
    // is gone or a newer snapshot has been handed over. A status of -1 leaves
    // the status as it is.
    void storeAndNotify (const AstroState& sky, const juce::String& line, int glideTimeMs, int32_t newStatus = -1);

    //==========================================================================
    // The thread's timing.
    static constexpr int sampleGlideMs = 50;
    static constexpr int liveGlideMs = 5000;
    static constexpr int64_t liveSpacingMs = 55000;  // least time between live refreshes
    static constexpr int liveWaitMs = 5000;          // closing wait while live and following
    static constexpr int idleWaitMs = 2000;          // closing wait otherwise
    static constexpr int refreshesPerImageFetch = 10;

    // The wall clock of samples and live refreshes, ms since 1970 UTC: their
    // moment, their status line and the spacing of live refreshes. Tests
    // replace it before start() or between passes they run themselves.
    std::function<int64_t()> wallClock { [] { return (int64_t) juce::Time::currentTimeMillis(); } };

    // How long a sample that brought no feed data waits before its one retry;
    // a request raised during the sample or the thread's stop ends the wait at
    // once.
    int sampleRetryWaitMs = 3000;

    // One pass of the thread without its closing wait: the atlas load, the
    // sample, geocode, place-name, imagery and live-refresh steps, each when
    // its request or condition holds, in that order (the load first, as a
    // sample may take seconds and the map shows coordinates until it ends). The thread runs it in a loop; a test may
    // run it on its own thread instead of starting the engine.
    void runPass();

    // The closing wait of a pass: 0 when a request is already pending (its
    // signal may have been spent on a sample's retry wait), else liveWaitMs
    // while live and following, else idleWaitMs.
    int passWaitMs() const;

    // Hands a place name to onPlaceName on the message thread. A found
    // geocode answer first moves the observer there (commit set).
    void postPlaceName (bool found, const juce::String& name, bool fromGeocode);

    // Hands new-quake events to onQuakeEvents on the message thread.
    void postQuakeEvents (const QuakeEvents& events);

    // The thread's imagery step: reads the quake feed and, with withImages,
    // the sun image and the four rain tiles; swaps in what arrived (a failed
    // fetch keeps the earlier result), writes the place's seismicity, rain and
    // quake values into the stored sky and publishes them with a 5000 ms glide
    // (no onState), posts events for quakes not seen before while the sky
    // follows the present (the first answer only primes), and advances
    // imageryVersion whatever succeeded. Blocking (up to six requests one
    // after the other); the world-data thread only.
    void fetchImagery (bool withImages);

private:
    // Under publishLock: the store and its publication. Returns the store's
    // sequence number.
    uint64_t storeAndPublish (const AstroState& sky, const juce::String& line, int glideTimeMs, int32_t newStatus);
    void notifyState (const AstroState& sky, uint64_t sequence);
    void deliverState (const AstroState& sky, uint64_t sequence);

    // The shown moment changes: a sky of the present under way is dropped and
    // a pending sample request with it.
    void leavePresent();

    void copyOffsetsInto (AstroState& state) const noexcept;

    // The imagery step's parts: the place's rain and quake values into the
    // stored sky and its signals; events for the quakes not seen before.
    void refreshImageryValues();
    void reportNewQuakes (const QuakeList& quakes);

    // Steps of the thread's pass.
    void takeSample();
    void resolveGeocode();
    void nameCurrentPosition();
    void refreshLive();

    // The present moment, the observer and the offsets into a sky of the
    // present about to be computed.
    void placeAtPresent (AstroState& sky, int64_t nowMs) const;

    // A new sample or live refresh against the stored snapshot: feed values
    // it did not obtain keep the stored ones, then the defaults fill the rest.
    void mergeWithPrevious (AstroState& fresh) const;

    // Counts publications begun; equals featureVersion whenever none is under way.
    std::atomic<int32_t> publicationsBegun { 0 };
    std::atomic<uint32_t> momentGeneration { 0 };
    std::atomic<uint32_t> placeGeneration { 0 };

    AstroState storedState;
    juce::String placeName { "Greenwich" };
    juce::String geocodeQuery;
    juce::String statusLine { "not sampled yet" };
    juce::Image sunImage;
    RainMap rainMap;
    QuakeList quakeList;
    uint64_t storeSequence = 0;          // stores so far, under the engine lock

    uint64_t deliveredSequence = 0;      // message thread: the newest snapshot handed to onState

    // This thread only.
    int64_t lastLiveMs = 0;                 // wall clock of the last live refresh
    int32_t liveCount = 0;                  // successful live refreshes
    std::set<int64_t> seenQuakeTimes;       // quakes already reported
    bool quakeFeedPrimed = false;           // the first quake answer was read

    juce::CriticalSection publishLock;

    // Copied into every post; made once in the constructor.
    juce::WeakReference<AstroEngine> selfReference;
    friend struct EngineLockHolder;     // tests hold the lock as a busy view would

    JUCE_DECLARE_WEAK_REFERENCEABLE (AstroEngine)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AstroEngine)
};
