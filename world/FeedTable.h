#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

// One row of the feed table: what the network panel shows for one outside
// service. The texts live as long as the process.
struct FeedRow
{
    const char* name;
    const char* host;
    const char* description;
};

// The eight outside services the instrument may contact, each owning one bit
// of the process-wide network allow mask (row i owns bit 1 << i).
//
// Where the requesting rows (0-4 and 7) live is configuration: each has a base
// address (scheme and authority, no trailing slash, e.g. "https://api.met.no")
// that its fetcher builds requests from, and a gate key, the host (or domain)
// whose requests belong to it. A request belongs to a row when its parsed host
// equals the key's host or is a subdomain of it, and, when the key names a
// port, when its port is that port. Tests point the rows at local servers:
//     FeedTable::setEndpoint (FeedTable::weather, server.baseAddress());
class FeedTable
{
public:
    enum Row
    {
        spaceWeather = 0,
        weather      = 1,
        earthquakes  = 2,
        sunPhoto     = 3,
        globalRain   = 4,
        localRadar   = 5,
        placeNames   = 6,
        updates      = 7,
        numRows      = 8
    };

    // The row's texts; an index outside 0..7 gives "?" for each text.
    static FeedRow row (int index);

    // Base address of a requesting row ("" for rows 5 and 6 and outside 0..7).
    static juce::String baseAddress (int row);
    // The key the gate tests a request's host against ("" where no request maps).
    static juce::String hostKey (int row);

    // Points a requesting row at another server. An empty key means the
    // authority (host and port) of the base address. Rows 5 and 6 and indices
    // outside 0..7 are left alone.
    static void setEndpoint (int row, const juce::String& baseAddress, const juce::String& hostKey = {});
    // Back to the public services.
    static void resetEndpoints();

    // The product's web page, named in every request's user agent.
    static juce::String productPage();
    static void setProductPage (const juce::String& address);

    // "Meridane/1.0.0 (+<product page>)"
    static juce::String userAgent();

    // The most a row's answer may hold; larger answers are refused whole.
    static constexpr int maxDocumentBytes = 4 * 1024 * 1024;
    static constexpr int maxImageBytes    = 8 * 1024 * 1024;
    // The release documents hold a version, a few lines of notes and an address.
    static constexpr int maxUpdateBytes   = 64 * 1024;
    static int maxBodyBytes (int row);
};

// Process-wide: every processor in the process shares it. Starts at 255
// (every feed allowed); only the low eight bits mean anything.
extern std::atomic<int> netAllowMask;

// The row a request address belongs to, tested in the order 0, 1, 2, 3, 4, 7,
// or -1. Only http and https addresses with a plain host can belong to a row;
// an address with user information ("user@host") belongs to none.
int feedIndexForUrl (const juce::String& url);

const char* feedName (int row);
const char* feedHost (int row);
const char* feedDescription (int row);

int getFeedMask();
// Changes the mask for the next request; nothing is persisted here.
void setFeedMask (int mask);
