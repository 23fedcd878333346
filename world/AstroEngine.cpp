#include "world/AstroEngine.h"

#include "world/CivilDate.h"
#include "world/DegreeMath.h"
#include "world/PlaceSearch.h"
#include "world/PlanetPositions.h"
#include "world/QuakeFeed.h"
#include "world/SkyDerivations.h"
#include "world/SkyRanges.h"
#include "world/SpaceWeatherFeeds.h"
#include "world/WeatherForecast.h"
#include "world/WorldImagery.h"

#include <cmath>
#include <limits>

namespace
{
constexpr int numBodies = AstroState::numBodies;

bool isBody (int body) noexcept { return body >= 0 && body < numBodies; }

juce::String hoursAndMinutes (int hour, int minute)
{
    return juce::String (hour) + ":" + juce::String (minute).paddedLeft ('0', 2);
}

// A sample counts as answered when any of these came in.
bool sampleHasData (const AstroState& s) noexcept
{
    return std::isfinite (s.solarWindSpeed) || std::isfinite (s.kp) || std::isfinite (s.cloudCover);
}

// A live refresh counts as answered by the space weather alone: its cloud
// cover may be a forecast the cache kept from earlier.
bool liveRefreshHasData (const AstroState& s) noexcept
{
    return std::isfinite (s.solarWindSpeed) || std::isfinite (s.kp);
}
} // namespace

AstroEngine::AstroEngine()
    : juce::Thread ("AstroFetch")
{
    // The first weak reference is made here, on one thread, so that the
    // threads that post later only ever copy it.
    selfReference = this;

    // The first sky: the present moment at Greenwich with modeled weather.
    AstroState first;
    first.skyTimeUtcMs = first.fetchTimeUtcMs = juce::Time::currentTimeMillis();
    first.latitude = latitude.load();
    first.longitude = longitude.load();
    first.locationName = placeName;
    computeSky (first);
    applyModeledWeather (first);

    {
        const juce::ScopedLock sl (engineLock);
        storedState = first;
    }

    publishFeatures (first, 50);
}

AstroEngine::~AstroEngine()
{
    shutdown();
}

void AstroEngine::start()
{
    startThread();
}

void AstroEngine::shutdown()
{
    // The thread goes first; afterwards the weak-reference master is cleared
    // so that results posted earlier and delivered later find nothing.
    signalThreadShouldExit();
    notify();
    // A sky computation can take seconds on a slow or instrumented build;
    // a thread killed by force would leave the engine half destroyed.
    stopThread (20000);
    onState = nullptr;
    onPlaceName = nullptr;
    onQuakeEvents = nullptr;
    masterReference.clear();
}

//==============================================================================
void AstroEngine::run()
{
    fetchImagery (true);

    while (! threadShouldExit())
    {
        runPass();

        // The stop's signal may have been spent on the pass's retry pause.
        if (threadShouldExit())
            break;

        // With a request pending this only clears its signal, which would
        // otherwise cut a later retry pause short.
        wait (passWaitMs());
    }
}

void AstroEngine::runPass()
{
    // Each request is taken once however often it was raised; one raised
    // while its step runs waits for the next pass.
    if (placeAtlasRequested.exchange (false))
        getPlaceAtlas();

    if (sampleRequested.exchange (false))
        takeSample();

    if (geocodeRequested.exchange (false))
        resolveGeocode();

    if (placeNameRequested.exchange (false))
        nameCurrentPosition();

    if (imageryRequested.exchange (false))
        fetchImagery (false);

    if (liveMode.load() && followsNow.load())
        refreshLive();
}

int AstroEngine::passWaitMs() const
{
    // A request signals the event, but a sample's retry wait may have used the
    // signal up; the flags tell.
    if (sampleRequested.load() || geocodeRequested.load() || placeNameRequested.load() || imageryRequested.load()
        || placeAtlasRequested.load())
        return 0;

    return liveMode.load() && followsNow.load() ? liveWaitMs : idleWaitMs;
}

void AstroEngine::takeSample()
{
    // The signal of the request served here (and of any raised before it) is
    // spent, so that only a request arriving from now on ends the retry pause.
    wait (0);

    const auto ticket = beginPresentSky (true);

    AstroState sky;
    placeAtPresent (sky, wallClock());
    computeSky (sky);

    // Each fetcher writes what it obtained; the rest stays missing.
    fetchSpaceWeather (sky);
    fetchSolarCycle (sky);
    fetchWeather (sky.latitude, sky.longitude, sky, wallClock());

    bool hasData = sampleHasData (sky);

    // Nothing came: one more try after a pause, unless the thread is
    // stopping. A request or the stop ends the pause early.
    if (! hasData && ! threadShouldExit())
    {
        wait (sampleRetryWaitMs);
        fetchSpaceWeather (sky);
        fetchWeather (sky.latitude, sky.longitude, sky, wallClock());
        hasData = sampleHasData (sky);

        if (hasData)
            fetchSolarCycle (sky);
    }

    sky.isLiveWeather = hasData;
    mergeWithPrevious (sky);

    const auto line = (hasData ? "sampled " : "no network (firewall?) - modeled sample ")
                    + formatTimeOfDay (sky.fetchTimeUtcMs) + " UTC";
    storePresentSky (sky, hasData ? online : offline, line, sampleGlideMs, ticket);

    fetchImagery (true);
}

void AstroEngine::refreshLive()
{
    const auto now = wallClock();

    // A clock set back (a time correction) does not hold the refreshes off
    // until it has caught up again.
    if (now >= lastLiveMs && now - lastLiveMs < liveSpacingMs)
        return;

    lastLiveMs = now;
    const auto ticket = beginPresentSky (false);

    // The stored sky carries over what a refresh does not fetch: the solar
    // cycle, the weather values no forecast gives, rain and quake values.
    auto sky = getState();
    placeAtPresent (sky, now);
    computeSky (sky);

    for (auto field : { &AstroState::solarWindSpeed, &AstroState::solarWindDensity, &AstroState::bz, &AstroState::bt,
                        &AstroState::kp, &AstroState::xrayFluxLong, &AstroState::cloudCover })
        sky.*field = std::numeric_limits<float>::quiet_NaN();

    fetchSpaceWeather (sky);
    fetchWeather (sky.latitude, sky.longitude, sky, now);

    const bool hasData = liveRefreshHasData (sky);
    sky.isLiveWeather = hasData;
    mergeWithPrevious (sky);

    storePresentSky (sky, hasData ? online : offline, "live " + formatTimeOfDay (sky.fetchTimeUtcMs) + " UTC",
                     liveGlideMs, ticket);

    // Images with the first answered refresh and every tenth after it.
    if (hasData)
        fetchImagery (liveCount++ % refreshesPerImageFetch == 0);
}

void AstroEngine::placeAtPresent (AstroState& sky, int64_t nowMs) const
{
    sky.skyTimeUtcMs = sky.fetchTimeUtcMs = nowMs;
    sky.latitude = latitude.load();
    sky.longitude = longitude.load();
    sky.locationName = getPlaceName();
    copyOffsetsInto (sky);
}

void AstroEngine::mergeWithPrevious (AstroState& fresh) const
{
    keepPreviousFeedValues (fresh, getState());
    fillFeedDefaults (fresh);
}

void AstroEngine::fetchImagery (bool withImages)
{
    // Requests and decoding first, without any lock.
    const auto quakes = fetchQuakeFeed();
    juce::Image sun;
    RainMap rain;

    if (withImages)
    {
        sun = fetchSunImage();
        rain = fetchRainMap (juce::Time::currentTimeMillis());
    }

    // What failed keeps what an earlier refresh brought.
    {
        const juce::ScopedLock sl (engineLock);

        if (sun.isValid())
            sunImage = sun;

        if (rain.valid)
            rainMap = rain;

        if (quakes.valid)
        {
            quakeList = quakes;
            storedState.seismicity = quakes.activity;
        }
    }

    if (rain.valid || quakes.valid)
        refreshImageryValues();

    if (quakes.valid)
        reportNewQuakes (quakes);

    imageryVersion.fetch_add (1);
}

void AstroEngine::refreshImageryValues()
{
    const double lat = latitude.load(), lon = longitude.load();
    const float rain = rainAtLocation (lat, lon);
    float rumble, bright;
    localQuakeInfluence (lat, lon, rumble, bright);

    // The values change the shown sky without a new snapshot for the owner;
    // stored before they are published, like every other change of the sky.
    const juce::ScopedLock pl (publishLock);
    AstroState sky;

    {
        const juce::ScopedLock sl (engineLock);
        storedState.rainHere = rain;
        storedState.quakeRumble = rumble;
        storedState.quakeRumbleBright = bright;
        sky = storedState;
    }

    publishFeatures (sky, 5000);
}

void AstroEngine::reportNewQuakes (const QuakeList& quakes)
{
    // The first answer only tells which quakes were there before the engine
    // listened; a quake first seen while the sky shows another moment is
    // never news later either.
    const bool heard = quakeFeedPrimed && followsNow.load();
    const double lat = latitude.load(), lon = longitude.load();
    QuakeEvents events;

    for (const auto& quake : quakes.quakes)
        if (seenQuakeTimes.insert (quake.timeUtcMs).second && heard)
            events.push_back (quakeEventFor (quake, lat, lon));

    quakeFeedPrimed = true;

    if (! events.empty())
        postQuakeEvents (events);
}

void AstroEngine::resolveGeocode()
{
    juce::String query;

    {
        const juce::ScopedLock sl (engineLock);
        query = geocodeQuery;
    }

    const auto place = searchPlaceAtlas (query);

    if (place.found)
    {
        latitude.store (place.latitude);
        longitude.store (place.longitude);

        const juce::ScopedLock sl (engineLock);
        placeName = place.displayName;
    }

    postPlaceName (place.found, place.found ? place.displayName : juce::String(), true);
}

void AstroEngine::nameCurrentPosition()
{
    const auto text = describePosition (latitude.load(), longitude.load());

    if (text.isEmpty())
        return;

    {
        const juce::ScopedLock sl (engineLock);
        placeName = text;
        storedState.locationName = text;
    }

    postPlaceName (true, text, false);
}

//==============================================================================
void AstroEngine::relocate (double latitudeDeg, double longitudeDeg, const juce::String& name, bool commit)
{
    // A place that is no number is none: nothing moves.
    if (! std::isfinite (latitudeDeg) || ! std::isfinite (longitudeDeg))
        return;

    latitudeDeg = SkyRanges::heldLatitude (latitudeDeg);
    longitudeDeg = SkyRanges::heldLongitude (longitudeDeg);

    // The place is stored before its generation advances: a sky of the
    // present whose ticket carries the new generation reads the new place.
    const bool moved = latitude.exchange (latitudeDeg) != latitudeDeg;

    if (longitude.exchange (longitudeDeg) != longitudeDeg || moved)
        placeGeneration.fetch_add (1);

    {
        const juce::ScopedLock sl (engineLock);
        placeName = name;
    }

    // A host thread restoring state only moves the place; the sky follows
    // with the restored snapshot or the next sample.
    if (! juce::MessageManager::existsAndIsCurrentThread())
        return;

    auto sky = getState();
    sky.latitude = latitudeDeg;
    sky.longitude = longitudeDeg;
    sky.locationName = name;
    sky.rainHere = rainAtLocation (latitudeDeg, longitudeDeg);
    localQuakeInfluence (latitudeDeg, longitudeDeg, sky.quakeRumble, sky.quakeRumbleBright);
    copyOffsetsInto (sky);
    finishSky (dayNumber (sky.skyTimeUtcMs), sky);

    storeAndNotify (sky, "relocated to " + name, 30);

    if (commit && followsNow.load())
    {
        followsNow.store (true);
        sampleRequested.store (true);
        wake();
    }
}

void AstroEngine::setSkyTime (int64_t utcMs)
{
    leavePresent();

    auto sky = getState();
    sky.skyTimeUtcMs = utcMs;
    sky.fetchTimeUtcMs = juce::Time::currentTimeMillis();
    sky.latitude = latitude.load();
    sky.longitude = longitude.load();
    sky.locationName = getPlaceName();
    copyOffsetsInto (sky);

    // Rain and quake values stay those of the stored sky.
    computeSky (sky);
    applyModeledWeather (sky);

    storeAndNotify (sky, "sky of " + formatMoment (utcMs) + " UTC", 30, fixedMoment);
}

void AstroEngine::restoreSky (const AstroState& savedSky)
{
    // A saved sky comes from outside (a state, a sky preset): its place,
    // moment and values are held to their ranges before anything uses them.
    auto saved = savedSky;
    SkyRanges::holdSky (saved);

    latitude.store (saved.latitude);
    longitude.store (saved.longitude);

    for (int b = 0; b < numBodies; ++b)
        bodyOffsetDeg[b].store (saved.bodyOffsetDeg[b]);

    {
        const juce::ScopedLock sl (engineLock);
        placeName = saved.locationName;
    }

    leavePresent();
    status.store (fixedMoment);

    // Shown longitudes from the saved natural ones and offsets, and what
    // follows from them; feed, rain and quake values stay as saved (missing
    // ones stay missing and the signals fall back).
    auto& sky = saved;
    finishSky (dayNumber (sky.skyTimeUtcMs), sky);

    storeAndNotify (sky, "restored sky of " + formatMoment (sky.skyTimeUtcMs) + " UTC", 50, fixedMoment);
}

void AstroEngine::leavePresent()
{
    followsNow.store (false);
    sampleRequested.store (false);
    momentGeneration.fetch_add (1);
}

//==============================================================================
void AstroEngine::setBodyLongitude (int body, double longitudeDeg)
{
    if (! isBody (body))
        return;

    double natural;

    {
        const juce::ScopedLock sl (engineLock);
        natural = storedState.naturalLongDeg[body];
    }

    bodyOffsetDeg[body].store (wrapDegrees180 (longitudeDeg - natural));
    recomputeWithOffsets();
}

void AstroEngine::resetBodyOffset (int body)
{
    if (! isBody (body))
        return;

    bodyOffsetDeg[body].store (0.0);
    recomputeWithOffsets();
}

void AstroEngine::resetAllBodyOffsets()
{
    for (auto& offset : bodyOffsetDeg)
        offset.store (0.0);

    recomputeWithOffsets();
}

void AstroEngine::recomputeWithOffsets()
{
    auto sky = getState();
    copyOffsetsInto (sky);
    finishSky (dayNumber (sky.skyTimeUtcMs), sky);
    storeAndNotify (sky, getStatusLine(), 20);
}

bool AstroEngine::seekBodyLongitude (int body, double longitudeDeg)
{
    if (! isBody (body))
        return false;

    const double target = longitudeDeg - bodyOffsetDeg[body].load();
    bool found = false;
    const auto moment = findTimeOfLongitude (body, target, getSkyTime(), found);

    if (found)
        setSkyTime (moment);

    return found;
}

void AstroEngine::copyOffsetsInto (AstroState& state) const noexcept
{
    for (int b = 0; b < numBodies; ++b)
        state.bodyOffsetDeg[b] = bodyOffsetDeg[b].load();
}

//==============================================================================
void AstroEngine::goLive()
{
    // Going live again is a change of moment too: a sky of the present that
    // was begun before gives way to the sample asked for here.
    followsNow.store (true);
    momentGeneration.fetch_add (1);
    sampleRequested.store (true);
    wake();
}

void AstroEngine::requestGeocode (const juce::String& query)
{
    {
        const juce::ScopedLock sl (engineLock);
        geocodeQuery = query;
    }

    geocodeRequested.store (true);
    wake();
}

void AstroEngine::requestPlaceName()
{
    placeNameRequested.store (true);
    wake();
}

void AstroEngine::requestImagery()
{
    imageryRequested.store (true);
    wake();
}

void AstroEngine::requestPlaceAtlas()
{
    // Loaded once for the process: a second editor, or a second instance in
    // the same host, asks for nothing.
    if (loadedPlaceAtlas() != nullptr)
        return;

    placeAtlasRequested.store (true);
    wake();
}

//==============================================================================
AstroState AstroEngine::getState() const
{
    const juce::ScopedLock sl (engineLock);
    return storedState;
}

int64_t AstroEngine::getSkyTime() const
{
    const juce::ScopedLock sl (engineLock);
    return storedState.skyTimeUtcMs;
}

juce::String AstroEngine::getPlaceName() const
{
    const juce::ScopedLock sl (engineLock);
    return placeName;
}

juce::String AstroEngine::getStatusLine() const
{
    const juce::ScopedLock sl (engineLock);
    return statusLine;
}

juce::String AstroEngine::getStatusText() const
{
    switch (status.load())
    {
        case sampling: return "sampling the sky...";
        case online:   return (liveMode.load() ? "live | " : "online | ") + getStatusLine();
        case offline:  return "offline | " + getStatusLine();
        default:       return getStatusLine();
    }
}

juce::Image AstroEngine::getSunImage() const
{
    const juce::ScopedLock sl (engineLock);
    return sunImage;
}

RainMap AstroEngine::getRainMap() const
{
    const juce::ScopedLock sl (engineLock);
    return rainMap;
}

QuakeList AstroEngine::getQuakes() const
{
    const juce::ScopedLock sl (engineLock);
    return quakeList;
}

bool AstroEngine::tryCopyState (AstroState& destination)
{
    const juce::ScopedTryLock sl (engineLock);

    if (! sl.isLocked())
        return false;

    // Assigning the record would copy its aspect list into fresh storage, so
    // the list is set aside on both sides, the rest assigned, and the aspects
    // copied into the destination's own storage.
    juce::Array<AstroState::Aspect> kept, stored;
    kept.swapWith (destination.aspects);
    stored.swapWith (storedState.aspects);

    destination = storedState;

    storedState.aspects.swapWith (stored);
    kept.clearQuick();
    kept.addArray (storedState.aspects);
    destination.aspects.swapWith (kept);
    return true;
}

//==============================================================================
float AstroEngine::rainAtLocation (double latitudeDeg, double longitudeDeg) const
{
    juce::Image frame;

    {
        const juce::ScopedLock sl (engineLock);

        if (rainMap.valid && ! rainMap.frames.empty())
            frame = rainMap.frames.back();
    }

    return rainInFrame (frame, latitudeDeg, longitudeDeg);
}

void AstroEngine::localQuakeInfluence (double latitudeDeg, double longitudeDeg, float& rumble, float& bright) const
{
    std::vector<QuakeRecord> quakes;

    {
        const juce::ScopedLock sl (engineLock);

        if (quakeList.valid)
            quakes = quakeList.quakes;
    }

    quakeInfluenceAt (quakes, latitudeDeg, longitudeDeg, juce::Time::currentTimeMillis(), rumble, bright);
}

//==============================================================================
AstroEngine::PresentSkyTicket AstroEngine::beginPresentSky (bool isSample)
{
    const juce::ScopedLock pl (publishLock);

    PresentSkyTicket ticket;
    ticket.generation = momentGeneration.load();
    ticket.place = placeGeneration.load();
    ticket.sample = isSample;
    ticket.following = followsNow.load();

    if (isSample && ticket.following)
        status.store (sampling);

    return ticket;
}

bool AstroEngine::storePresentSky (const AstroState& sky, int32_t newStatus, const juce::String& line,
                                   int glideTimeMs, const PresentSkyTicket& ticket)
{
    uint64_t sequence;

    {
        // Checked and stored as one step: a moment chosen after the check
        // stores its own sky after this one.
        const juce::ScopedLock pl (publishLock);

        if (! ticket.following || ! followsNow.load() || momentGeneration.load() != ticket.generation)
            return false;

        // Begun for a place the observer has left. A sample is still owed:
        // the next pass takes it where the observer is now.
        if (placeGeneration.load() != ticket.place)
        {
            if (ticket.sample)
                sampleRequested.store (true);

            return false;
        }

        sequence = storeAndPublish (sky, line, glideTimeMs, newStatus);
    }

    notifyState (sky, sequence);
    return true;
}

void AstroEngine::storeAndNotify (const AstroState& sky, const juce::String& line, int glideTimeMs, int32_t newStatus)
{
    notifyState (sky, storeAndPublish (sky, line, glideTimeMs, newStatus));
}

uint64_t AstroEngine::storeAndPublish (const AstroState& sky, const juce::String& line, int glideTimeMs, int32_t newStatus)
{
    const juce::ScopedLock pl (publishLock);
    uint64_t sequence;

    {
        const juce::ScopedLock sl (engineLock);
        storedState = sky;
        statusLine = line;
        sequence = ++storeSequence;
    }

    if (newStatus >= 0)
        status.store (newStatus);

    publishFeatures (sky, glideTimeMs);
    return sequence;
}

void AstroEngine::notifyState (const AstroState& sky, uint64_t sequence)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        deliverState (sky, sequence);
        return;
    }

    juce::MessageManager::callAsync ([engine = selfReference, sky, sequence]
    {
        if (auto* e = engine.get())
            e->deliverState (sky, sequence);
    });
}

void AstroEngine::deliverState (const AstroState& sky, uint64_t sequence)
{
    // A post can arrive after a newer snapshot was handed over directly; the
    // owner must end up with the sky the engine holds, so the older one is
    // not handed over after it.
    if (sequence < deliveredSequence)
        return;

    deliveredSequence = sequence;

    if (onState)
        onState (sky);
}

void AstroEngine::postPlaceName (bool found, const juce::String& name, bool fromGeocode)
{
    juce::MessageManager::callAsync ([engine = selfReference, found, name, fromGeocode]
    {
        auto* e = engine.get();

        if (e == nullptr)
            return;

        if (fromGeocode && found)
            e->relocate (e->latitude.load(), e->longitude.load(), name, true);

        if (engine != nullptr && e->onPlaceName)
            e->onPlaceName (found, name);
    });
}

void AstroEngine::postQuakeEvents (const QuakeEvents& events)
{
    juce::MessageManager::callAsync ([engine = selfReference, events]
    {
        if (auto* e = engine.get())
            if (e->onQuakeEvents)
                e->onQuakeEvents (events);
    });
}

//==============================================================================
void AstroEngine::publishFeatures (const AstroState& state, int glideTimeMs)
{
    float values[numSkySignals];
    toFeatureVector (state, values);

    const juce::ScopedLock sl (publishLock);

    // Announce the publication before touching the values, so that a reader
    // which meets it half way can tell.
    publicationsBegun.fetch_add (1, std::memory_order_relaxed);
    std::atomic_thread_fence (std::memory_order_release);

    for (int i = 0; i < numSkySignals; ++i)
        skySignals[i].store (values[i], std::memory_order_relaxed);

    glideMs.store ((int32_t) glideTimeMs, std::memory_order_relaxed);
    featureVersion.fetch_add (1, std::memory_order_release);
}

bool AstroEngine::readFeatures (float (&values)[numSkySignals], int32_t& glide, int32_t& version) const noexcept
{
    version = featureVersion.load (std::memory_order_acquire);
    glide = glideMs.load (std::memory_order_relaxed);

    for (int i = 0; i < numSkySignals; ++i)
        values[i] = skySignals[i].load (std::memory_order_relaxed);

    std::atomic_thread_fence (std::memory_order_acquire);
    return publicationsBegun.load (std::memory_order_relaxed) == version;
}

//==============================================================================
juce::String AstroEngine::formatMoment (int64_t utcMs)
{
    static const char* const monthNames[] = { "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    int year, month, day, hour, minute;
    civilFromUtcMillis (utcMs, year, month, day, hour, minute);

    return juce::String (day) + " " + monthNames[month - 1] + " " + juce::String (year) + " "
         + hoursAndMinutes (hour, minute);
}

juce::String AstroEngine::formatTimeOfDay (int64_t utcMs)
{
    int year, month, day, hour, minute;
    civilFromUtcMillis (utcMs, year, month, day, hour, minute);
    return hoursAndMinutes (hour, minute);
}
