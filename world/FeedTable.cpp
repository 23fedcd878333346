/*
 * Holds the addresses, gate keys and host texts of the feed rows and decides which row a request
 * address belongs to. Setters copy the current configuration, edit the copy and publish it as a
 * new set through an atomic pointer, so readers take no lock. feedIndexForUrl splits an address
 * into scheme, host and port and tests these against the published keys in row order. The allow
 * mask is a separate atomic that is only stored and returned here; the row lookup does not consult
 * it.
 */
#include "world/FeedTable.h"

#include <deque>
#include <memory>
#include <mutex>

std::atomic<int> netAllowMask { 255 };

namespace
{
// The eight rows in bit order: what the network panel shows, and for the
// rows that make requests, the public service's base address and gate key.
// A row without a base address shows its host text instead.
struct ServiceRow
{
    const char* name;
    const char* description;
    const char* base;
    const char* key;
    const char* hostText;
};

const ServiceRow services[FeedTable::numRows] = {
    { "Space weather", "NOAA solar wind, Kp, sunspots, X-ray flux",
      "https://services.swpc.noaa.gov", "swpc.noaa.gov", nullptr },
    { "Weather", "MET Norway local weather (hourly forecast, cached)",
      "https://api.met.no", "api.met.no", nullptr },
    { "Earthquakes", "USGS quakes (map ripples, rumble, thumps)",
      "https://earthquake.usgs.gov", "earthquake.usgs.gov", nullptr },
    { "Sun photo", "NASA SDO latest solar image for the wheel",
      "https://sdo.gsfc.nasa.gov", "sdo.gsfc.nasa.gov", nullptr },
    { "Global rain", "NASA GIBS precipitation layer for the map",
      "https://gibs.earthdata.nasa.gov", "gibs.earthdata.nasa.gov", nullptr },
    { "Local radar", "Retired: the map's rain is NASA's alone, no requests",
      nullptr, nullptr, "(retired)" },
    { "Place names", "Retired: names come from the built-in GeoNames atlas (CC BY 4.0), no requests",
      nullptr, nullptr, "(offline)" },
    // A neutral placeholder until the product has a site of its own.
    { "Updates", "Reads the release version once a day",
      "https://www.meridane.example", "meridane.example", nullptr },
};

bool isRequestingRow (int row)
{
    // A negative index turns into a huge unsigned number, so one comparison covers both ends of
    // the range, and it must come before the array is read.
    return (unsigned int) row < (unsigned int) FeedTable::numRows && services[row].base != nullptr;
}

// The scheme, host and port of an http or https address. Anything the gate
// cannot read unambiguously (user information, escapes, odd characters in the
// authority, a bad port) is refused rather than guessed at.
struct Authority
{
    juce::String scheme, host;
    int port = 0;         // the explicit port, or the scheme's default
    bool hasPort = false;
};

bool isHostChar (juce::juce_wchar c)
{
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

bool parseHostAndPort (const juce::String& text, Authority& out)
{
    juce::String host = text, portText;

    // A bracketed IPv6 address has colons of its own, so a port is looked for only behind the
    // closing bracket: "[::1]:8080" gives host "[::1]" and port text "8080". The brackets stay
    // part of the host.
    if (text.startsWithChar ('['))
    {
        const int close = text.indexOfChar (']');

        if (close < 0)
            return false;

        host = text.substring (0, close + 1);
        const auto rest = text.substring (close + 1);

        if (rest.isNotEmpty())
        {
            if (! rest.startsWithChar (':'))
                return false;

            portText = rest.substring (1);
            out.hasPort = true;
        }

        for (auto c : host.substring (1, host.length() - 1))
            if (! (juce::CharacterFunctions::getHexDigitValue (c) >= 0 || c == ':' || c == '.'))
                return false;
    }
    else
    {
        // The text is split at the first colon. A second colon ends up in the port text and fails
        // the digit test below, so an IPv6 address without brackets is refused.
        const int colon = text.indexOfChar (':');

        if (colon >= 0)
        {
            host = text.substring (0, colon);
            portText = text.substring (colon + 1);
            out.hasPort = true;
        }

        // A name may be written with a closing root dot; dropping it lets "api.met.no." match the
        // same key as "api.met.no".
        if (host.endsWithChar ('.'))
            host = host.dropLastCharacters (1);

        if (host.isEmpty())
            return false;

        for (auto c : host)
            if (! isHostChar (c))
                return false;
    }

    if (out.hasPort)
    {
        // At most five digits keeps the number within an int (99999 at the largest); the range
        // test after it then refuses 0 and anything above 65535.
        if (portText.isEmpty() || portText.length() > 5 || ! portText.containsOnly ("0123456789"))
            return false;

        out.port = portText.getIntValue();

        if (out.port <= 0 || out.port > 65535)
            return false;
    }

    out.host = host;
    return true;
}

bool parseAuthority (const juce::String& url, Authority& out)
{
    const int schemeEnd = url.indexOf ("://");

    if (schemeEnd <= 0)
        return false;

    out.scheme = url.substring (0, schemeEnd).toLowerCase();

    if (out.scheme != "http" && out.scheme != "https")
        return false;

    const auto rest = url.substring (schemeEnd + 3);
    int end = rest.length();

    for (auto stop : { '/', '?', '#' })
    {
        const int at = rest.indexOfChar (stop);

        if (at >= 0 && at < end)
            end = at;
    }

    const auto authority = rest.substring (0, end).toLowerCase();

    // Text before an "@" is user information that can look like a host, and a backslash or an
    // escape can be read differently by different parsers.
    if (authority.isEmpty() || authority.containsAnyOf ("@\\%"))
        return false;

    for (auto c : authority)
        if (c <= ' ' || c >= 0x7f)
            return false;

    if (! parseHostAndPort (authority, out))
        return false;

    // With the default filled in, a key that names port 443 also admits an https address that
    // leaves its port out.
    if (! out.hasPort)
        out.port = out.scheme == "https" ? 443 : 80;

    return true;
}

// The gate key: a host or domain, with an optional port that must match too.
bool keyAdmits (const juce::String& key, const Authority& request)
{
    Authority k;

    // The key is lowercased because the request's host already is, and isHostChar accepts
    // lowercase letters only. An empty or unreadable key admits nothing.
    if (key.isEmpty() || ! parseHostAndPort (key.toLowerCase(), k))
        return false;

    if (k.hasPort && k.port != request.port)
        return false;

    // The added dot keeps the match on a label boundary: key "met.no" admits "api.met.no" but not
    // "xmet.no".
    return request.host == k.host || request.host.endsWith ("." + k.host);
}

juce::String authorityOf (const juce::String& baseAddress)
{
    return baseAddress.fromFirstOccurrenceOf ("://", false, false)
                      .upToFirstOccurrenceOf ("/", false, false);
}

// An immutable set of configuration values. Replaced as a whole when a value
// changes; earlier sets are kept until the process ends, so the texts handed
// out as plain pointers stay valid.
struct Config
{
    juce::String base[FeedTable::numRows];
    juce::String key[FeedTable::numRows];
    juce::String hostText[FeedTable::numRows];
    juce::String productPage;
};

Config makeDefaults()
{
    Config c;

    for (int row = 0; row < FeedTable::numRows; ++row)
    {
        const auto& service = services[row];

        if (service.base != nullptr)
        {
            c.base[row] = service.base;
            c.key[row] = service.key;
            c.hostText[row] = authorityOf (service.base);
        }
        else
        {
            c.hostText[row] = service.hostText;
        }
    }

    c.productPage = "https://www.meridane.example/";
    return c;
}

struct ConfigStore
{
    std::mutex writeLock;
    std::deque<std::unique_ptr<const Config>> kept;
    std::atomic<const Config*> current { nullptr };

    // Publishing the defaults here means current is never null for a reader. No lock is needed,
    // since the store is a function-local static that one thread constructs while others wait.
    ConfigStore() { publish (makeDefaults()); }

    void publish (Config c)
    {
        // The set is owned by the deque before its pointer becomes visible. The release store
        // pairs with the acquire load in config(), so a reader that sees the pointer also sees the
        // finished contents.
        kept.push_back (std::make_unique<const Config> (std::move (c)));
        current.store (kept.back().get(), std::memory_order_release);
    }

    template <typename Change>
    void change (Change&& edit)
    {
        // The lock spans the copy, the edit and the publishing; otherwise two changes at once
        // could start from the same set and one would be lost.
        std::lock_guard<std::mutex> g (writeLock);
        Config c = *current.load (std::memory_order_acquire);
        edit (c);
        publish (std::move (c));
    }
};

ConfigStore& store()
{
    static ConfigStore s;
    return s;
}

// The reference stays valid after later changes but goes on showing the set it was taken from.
// Code that needs several values to agree should call this once and keep the reference.
const Config& config()
{
    return *store().current.load (std::memory_order_acquire);
}

bool inRange (int row)
{
    return (unsigned int) row < (unsigned int) FeedTable::numRows;
}
} // namespace

FeedRow FeedTable::row (int index)
{
    return { feedName (index), feedHost (index), feedDescription (index) };
}

juce::String FeedTable::baseAddress (int row)
{
    return inRange (row) ? config().base[row] : juce::String();
}

juce::String FeedTable::hostKey (int row)
{
    return inRange (row) ? config().key[row] : juce::String();
}

void FeedTable::setEndpoint (int row, const juce::String& base, const juce::String& key)
{
    if (! isRequestingRow (row))
        return;

    auto trimmed = base.trim();

    while (trimmed.endsWithChar ('/'))
        trimmed = trimmed.dropLastCharacters (1);

    store().change ([&] (Config& c)
    {
        c.base[row] = trimmed;
        c.hostText[row] = authorityOf (trimmed);
        c.key[row] = key.isNotEmpty() ? key : authorityOf (trimmed);
    });
}

void FeedTable::resetEndpoints()
{
    store().change ([] (Config& c)
    {
        // Only the rows go back to their defaults; the product page is saved before the whole set
        // is overwritten and then put back.
        const auto page = c.productPage;
        c = makeDefaults();
        c.productPage = page;
    });
}

juce::String FeedTable::productPage()
{
    return config().productPage;
}

void FeedTable::setProductPage (const juce::String& address)
{
    store().change ([&] (Config& c) { c.productPage = address; });
}

juce::String FeedTable::userAgent()
{
    return "Meridane/1.0.0 (+" + productPage() + ")";
}

int FeedTable::maxBodyBytes (int row)
{
    // Any other index, even one outside the table, gets the document limit.
    if (row == updates)
        return maxUpdateBytes;
    return (row == sunPhoto || row == globalRain) ? maxImageBytes : maxDocumentBytes;
}

int feedIndexForUrl (const juce::String& url)
{
    Authority request;

    if (! parseAuthority (url, request))
        return -1;

    const auto& c = config();

    // The first matching row wins: if rows 1 and 2 are both pointed at the same server and port,
    // its requests count as row 1.
    for (int row = 0; row < FeedTable::numRows; ++row)
        if (isRequestingRow (row) && keyAdmits (c.key[row], request))
            return row;

    return -1;
}

const char* feedName (int row)
{
    return inRange (row) ? services[row].name : "?";
}

const char* feedHost (int row)
{
    // The pointer leads into a string of a kept set, so it outlives a later setEndpoint, though it
    // still shows the earlier host.
    return inRange (row) ? config().hostText[row].toRawUTF8() : "?";
}

const char* feedDescription (int row)
{
    return inRange (row) ? services[row].description : "?";
}

int getFeedMask()
{
    return netAllowMask.load();
}

void setFeedMask (int mask)
{
    // The value is stored as given, so getFeedMask also returns any bits above the low eight.
    netAllowMask.exchange (mask);
}
