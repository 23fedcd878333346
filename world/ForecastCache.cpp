/*
 * Fetches a forecast and keeps the time series of one address, so that repeated calls share an
 * answer. fetchForecastCached looks in the cache under the lock, makes the request without it,
 * then records success or failure under the lock again.
 */
#include "world/ForecastCache.h"

#include "world/HttpGet.h"
#include "world/JsonDocument.h"
#include "world/JsonMember.h"
#include "world/Utf8Text.h"

ForecastCache& ForecastCache::shared()
{
    static ForecastCache cache;
    return cache;
}

void ForecastCache::reset()
{
    std::lock_guard<std::mutex> g (mutex);
    url = {};
    timeseries = juce::var();
    fetchTimeMs = 0;
    failTimeMs = 0;
}

juce::var fetchForecastCached (const juce::String& url, juce::int64 nowMs)
{
    auto& cache = ForecastCache::shared();

    {
        std::lock_guard<std::mutex> g (cache.mutex);

        if (url == cache.url)
        {
            if (! cache.timeseries.isVoid() && nowMs - cache.fetchTimeMs < ForecastCache::keepMs)
                return cache.timeseries;

            // Recently failed: serve what is held (void, or older than the
            // keep time) without asking again.
            if (nowMs - cache.failTimeMs < ForecastCache::retryAfterMs)
                return cache.timeseries;
        }
    }

    // Other callers are not held up during the request, but two that miss together may both send
    // one.
    const auto series = readForecastTimeseries (utf8Text (httpGet (url, 15000)));

    std::lock_guard<std::mutex> g (cache.mutex);

    if (series.isArray() && series.size() > 0)
    {
        cache.url = url;
        cache.timeseries = series;
        cache.fetchTimeMs = nowMs;
        cache.failTimeMs = 0;
    }
    else
    {
        // A failure keeps the old series of the same address; another address's series is dropped,
        // so it is never returned for this one.
        if (url != cache.url)
        {
            cache.url = url;
            cache.timeseries = juce::var();
            cache.fetchTimeMs = 0;
        }

        cache.failTimeMs = nowMs;
    }

    return cache.timeseries;
}

juce::var readForecastTimeseries (const juce::String& text)
{
    const auto properties = jsonMember (parseJsonDocument (text), "properties");

    // The void value fails the array test in fetchForecastCached and counts as a failure.
    if (! isJsonObject (properties))
        return {};

    return jsonMember (properties, "timeseries");
}
