#include "fuzz/FuzzHarness.h"
#include "world/FeedTable.h"
#include "world/HttpGet.h"

#include <curl/curl.h>

#include <iterator>
#include <memory>
#include <string>

namespace
{
// Addresses that may answer with a redirect: a request of each kind of row.
// The weather row is pointed at a local server, so that its gate key names a
// port.
const char* const answering[] {
    "https://api.met.no/weatherapi/locationforecast/2.0/compact?lat=51.48&lon=0.00",
    "https://services.swpc.noaa.gov/products/solar-wind/plasma-7-day.json",
    "https://earthquake.usgs.gov/earthquakes/feed/v1.0/summary/2.5_day.geojson#top",
    "http://127.0.0.1:8371/weatherapi/locationforecast/2.0/compact",
    "https://www.meridane.example/meridane/latest.json",
    "http://[::1]:8371/a",
};

// Where each requesting row's requests may go: its key's host (or a
// subdomain of it) and, for the local server, its port.
struct Key
{
    int row;
    const char* host;
    long port;          // 0 for any
};

const Key keys[] {
    { FeedTable::spaceWeather, "swpc.noaa.gov", 0 },
    { FeedTable::weather, "127.0.0.1", 8371 },
    { FeedTable::earthquakes, "earthquake.usgs.gov", 0 },
    { FeedTable::sunPhoto, "sdo.gsfc.nasa.gov", 0 },
    { FeedTable::globalRain, "gibs.earthdata.nasa.gov", 0 },
    { FeedTable::updates, "meridane.example", 0 },
};

// The scheme, host and port that the network library, given the address,
// would connect to; false when it takes the address for none.
struct Target
{
    juce::String scheme, host;
    long port = 0;
};

bool connectionTarget (const juce::String& address, Target& target)
{
    std::unique_ptr<CURLU, decltype (&curl_url_cleanup)> url (curl_url(), curl_url_cleanup);

    // The flags the library's transfers parse their address with.
    if (url == nullptr || curl_url_set (url.get(), CURLUPART_URL, address.toRawUTF8(), CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return false;

    const auto part = [&] (CURLUPart which, unsigned int flags, juce::String& into)
    {
        char* text = nullptr;
        if (curl_url_get (url.get(), which, &text, flags) != CURLUE_OK)
            return false;
        into = juce::String::fromUTF8 (text);
        curl_free (text);
        return true;
    };

    juce::String port;
    if (! part (CURLUPART_SCHEME, 0, target.scheme) || ! part (CURLUPART_HOST, 0, target.host)
        || ! part (CURLUPART_PORT, CURLU_DEFAULT_PORT, port))
        return false;

    target.scheme = target.scheme.toLowerCase();
    target.host = target.host.toLowerCase();
    if (target.host.endsWithChar ('.'))
        target.host = target.host.dropLastCharacters (1);
    target.port = port.getLargeIntValue();
    return true;
}

// An address the gate lets through to a row goes, if the network library
// makes anything of it, to that row's host over http or https (https alone
// when the address is where an https answer redirected to).
void checkGate (const juce::String& address, bool httpsOnly)
{
    const int row = feedIndexForUrl (address);
    if (row < 0)
        return;

    fuzzCheck (row <= 4 || row == FeedTable::updates, "only requesting rows take requests");

    // One the library cannot read makes no connection at all.
    Target target;
    if (! connectionTarget (address, target))
        return;

    fuzzCheck (target.scheme == "https" || (target.scheme == "http" && ! httpsOnly), "over http or https, from https only https");

    for (const auto& key : keys)
        if (key.row == row)
        {
            const juce::String host (key.host);
            fuzzCheck (target.host == host || target.host.endsWith ("." + host), "to the host of the row's key");
            fuzzCheck (key.port == 0 || target.port == key.port, "at the key's port");
        }
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    FeedTable::setEndpoint (FeedTable::weather, "http://127.0.0.1:8371");
    return 0;
}

// A redirect as a feed's server may answer: the first byte picks the address
// that answered, the rest is its "Location" header. Whatever the header, the
// redirect is refused, or it leads to an address that is https when the
// answer came over https; and whatever address the gate lets through, as
// given or as the redirect resolves it, leads the network library to the
// host and port of the feed it belongs to, and over https when an https
// answer redirected to it.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;

    const juce::String from (answering[data[0] % std::size (answering)]);
    // The header's text as the framework hands it over: the bytes up to the
    // first zero, one character each. (The framework reads one byte past the
    // count it is given, so the bytes get their zero first.)
    const std::string header (reinterpret_cast<const char*> (data + 1), size - 1);
    const juce::String location (header.c_str(), header.size());

    checkGate (location, false);

    const auto next = resolveRedirect (from, location);
    if (next.isEmpty())
        return 0;

    const bool fromHttps = from.startsWith ("https:");
    fuzzCheck (! fromHttps || next.startsWithIgnoreCase ("https:"), "from https only to https");
    checkGate (next, fromHttps);
    return 0;
}
