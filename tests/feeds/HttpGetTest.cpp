/*
 * Runs httpGet against loopback servers and checks which requests go out, what comes back and when
 * a request gives up. A feed row is pointed at a local server so that the gate takes its address
 * for that feed, and the feed mask then allows or refuses it. A refused or failed request shows as
 * an empty block, so the tests also read the server's record to tell a request that was never sent
 * from one that got nothing back. Mask and endpoints are process-wide, and the fixtures restore
 * them around each test. Redirects are tested both as plain address resolution and over real
 * connections.
 */
#include "tests/feeds/FeedTestSupport.h"
#include "world/HttpGet.h"

#include <atomic>
#include <climits>
#include <utility>

namespace
{
class HttpGetTest : public FeedSettingsGuard {};

TEST_F (HttpGetTest, FeedTableTextsAndOutOfRangeRows)
{
    const struct { int row; const char* name; const char* description; } rows[] = {
        { 0, "Space weather", "NOAA solar wind, Kp, sunspots, X-ray flux" },
        { 1, "Weather",       "MET Norway local weather (hourly forecast, cached)" },
        { 2, "Earthquakes",   "USGS quakes (map ripples, rumble, thumps)" },
        { 3, "Sun photo",     "NASA SDO latest solar image for the wheel" },
        { 4, "Global rain",   "NASA GIBS precipitation layer for the map" },
        { 5, "Local radar",   "Retired: the map's rain is NASA's alone, no requests" },
        { 6, "Place names",   "Retired: names come from the built-in GeoNames atlas (CC BY 4.0), no requests" },
        { 7, "Updates",       "Reads the release version once a day" },
    };

    for (auto& r : rows)
    {
        EXPECT_STREQ (feedName (r.row), r.name);
        EXPECT_STREQ (feedDescription (r.row), r.description);
        EXPECT_STREQ (FeedTable::row (r.row).name, r.name);
    }

    EXPECT_STREQ (feedHost (5), "(retired)");
    EXPECT_STREQ (feedHost (6), "(offline)");

    // 8 is the first row past the table. The two integer extremes would overflow in a range check
    // that did arithmetic on the row first. The answer is a printable text, not a null pointer.
    for (int outside : { 8, -1, INT_MIN, INT_MAX })
    {
        EXPECT_STREQ (feedName (outside), "?");
        EXPECT_STREQ (feedHost (outside), "?");
        EXPECT_STREQ (feedDescription (outside), "?");
    }
}

TEST_F (HttpGetTest, EveryRequestingRowOwnsItsOwnAddressesAndRetiredRowsOwnNone)
{
    // Rows 5 and 6 are left out because they have no address; the end of the test checks that.
    for (int row : { 0, 1, 2, 3, 4, 7 })
    {
        const auto base = FeedTable::baseAddress (row);
        EXPECT_TRUE (base.startsWith ("https://")) << row;
        // A round trip: the address a row hands out, with a path and query added, must lead back
        // to the same row.
        EXPECT_EQ (feedIndexForUrl (base + "/some/path?x=1"), row) << base;
        EXPECT_STREQ (feedHost (row), base.fromFirstOccurrenceOf ("://", false, false).toRawUTF8());
    }

    EXPECT_TRUE (FeedTable::baseAddress (5).isEmpty());
    EXPECT_TRUE (FeedTable::baseAddress (6).isEmpty());
}

// The gate reads the host of the address; a service's name elsewhere in the
// address (its path, its query, a longer host that merely starts with it)
// does not make a request belong to that service.
TEST_F (HttpGetTest, GateDecidesByTheParsedHost)
{
    const struct { const char* url; int row; } cases[] = {
        { "https://services.swpc.noaa.gov/json/rtsw/rtsw_wind_1m.json", 0 },
        { "https://www.swpc.noaa.gov/", 0 },                     // subdomain of the row's domain
        { "https://api.met.no/weatherapi/locationforecast/2.0/compact?lat=1.00&lon=2.00", 1 },
        { "HTTPS://API.MET.NO/", 1 },
        { "https://api.met.no./", 1 },
        { "https://earthquake.usgs.gov:443/feed", 2 },
        { "https://sdo.gsfc.nasa.gov/assets/img/latest/latest_512_0171.jpg", 3 },
        { "https://gibs.earthdata.nasa.gov/wmts/epsg4326/best", 4 },
        { "https://www.meridane.example/version.json", 7 },
        { "https://example.net/?via=api.met.no", -1 },
        { "https://example.net/services.swpc.noaa.gov/json", -1 },
        { "https://api.met.no.example.net/", -1 },
        { "https://gibs.earthdata.nasa.example.net/", -1 },
        { "https://evilswpc.noaa.gov/", -1 },
        { "https://noaa.gov/", -1 },
        { "https://api.met.no@example.net/", -1 },
        { "https://example.net\\@api.met.no/", -1 },
        { "https://api%2emet.no/", -1 },
        { "https://api.met.no:99999/", -1 },
        { "ftp://api.met.no/", -1 },
        { "file:///etc/passwd", -1 },
        { "api.met.no/weatherapi", -1 },
        { " https://api.met.no/", -1 },
        { "", -1 },
    };

    for (auto& c : cases)
        EXPECT_EQ (feedIndexForUrl (c.url), c.row) << c.url;
}

TEST_F (HttpGetTest, SendsExactlyTheProductsUserAgent)
{
    LoopbackHttpServer server;
    pointAt (FeedTable::weather, server);
    server.serve ("/doc", "{}");

    EXPECT_EQ (textOf (httpGet (server.baseAddress() + "/doc", 5000)), "{}");

    const auto requests = server.requests();
    // This has to stop the test on failure, since the next lines index the first request.
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].method, "GET");
    // Spelled out instead of taken from FeedTable::userAgent(), so that a change to the text sent
    // fails here. The redirect tests compare with the function.
    EXPECT_EQ (requests[0].headers["User-Agent"], "Meridane/1.0.0 (+https://www.meridane.example/)");
}

TEST_F (HttpGetTest, SwitchedOffFeedOrUnknownHostMakesNoConnection)
{
    LoopbackHttpServer server;
    // The document has a body, so an empty result below cannot come from the document itself.
    server.serve ("/doc", "[1]");

    // Each row switched off on its own, and everything off at once.
    for (int row : { 0, 1, 2, 3, 4, 7 })
    {
        // Without this reset the row of the previous round would still point at the server. In the
        // round for row 1, row 0 would then own the address, be allowed by mask 253, and let the
        // request through.
        FeedTable::resetEndpoints();
        pointAt (row, server);

        for (int mask : { 255 & ~(1 << row), 0 })
        {
            setFeedMask (mask);
            EXPECT_EQ (httpGet (server.baseAddress() + "/doc", 5000).getSize(), 0u) << row << " " << mask;
        }
    }

    // Allowed everything, but the server is no feed's host; nor does naming a
    // feed's host in the query let the request through.
    FeedTable::resetEndpoints();
    LoopbackHttpServer feedServer;
    pointAt (FeedTable::spaceWeather, feedServer);
    // The loop above ends with mask 0, which would refuse these requests for the wrong reason.
    setFeedMask (255);
    EXPECT_EQ (httpGet (server.baseAddress() + "/doc", 5000).getSize(), 0u);
    EXPECT_EQ (httpGet (server.baseAddress() + "/doc?via=" + feedServer.authority(), 5000).getSize(), 0u);
    EXPECT_EQ (httpGet (server.baseAddress() + "/" + feedServer.authority() + "/doc", 5000).getSize(), 0u);

    // Connections are counted, not requests: a refusal must come before a socket is opened.
    EXPECT_EQ (server.connectionCount(), 0);
    EXPECT_EQ (feedServer.connectionCount(), 0);
}

TEST_F (HttpGetTest, RetiredBitsChangeNothing)
{
    LoopbackHttpServer server;
    pointAt (FeedTable::earthquakes, server);
    server.serve ("/doc", "[1]");

    // Bit n stands for row n, so 4 is earthquakes and 32 and 64 are the retired rows 5 and 6. The
    // earthquake bit is set in all three masks, and only the retired bits vary around it.
    for (int mask : { 4, 4 | 32 | 64, 255 & ~32 & ~64 })
    {
        setFeedMask (mask);
        EXPECT_EQ (textOf (httpGet (server.baseAddress() + "/doc", 5000)), "[1]") << mask;
    }
}

// Two rows on one host: the first row in the order 0, 1, 2, 3, 4, 7 owns it.
TEST_F (HttpGetTest, AddressOfTwoRowsBelongsToTheFirst)
{
    LoopbackHttpServer server;
    pointAt (FeedTable::spaceWeather, server);
    pointAt (FeedTable::weather, server);
    server.serve ("/doc", "[2]");
    const auto url = server.baseAddress() + "/doc";

    EXPECT_EQ (feedIndexForUrl (url), 0);

    // Weather is off, but the address counts as row 0's, so the request passes.
    setFeedMask (255 & ~2);
    EXPECT_EQ (textOf (httpGet (url, 5000)), "[2]");

    // Now the owner is off. Weather is allowed and points at the same server, yet it is not tried
    // as a second choice.
    setFeedMask (255 & ~1);
    EXPECT_EQ (httpGet (url, 5000).getSize(), 0u);
    // Only the first of the two requests may have arrived.
    EXPECT_EQ (server.requestCount(), 1);
}

TEST_F (HttpGetTest, ErrorPageBodyComesBackUnchanged)
{
    LoopbackHttpServer server;
    pointAt (FeedTable::weather, server);
    const juce::String page ("<html><body><h1>503</h1>Service down, try later.</body></html>\r\n");
    server.serve ("/busy", page, 503, "text/html");

    // The status is not turned into a failure: a 503 page comes back just as a good document
    // would, so a caller has to judge the content itself.
    EXPECT_EQ (textOf (httpGet (server.baseAddress() + "/busy", 5000)), page);
    EXPECT_TRUE (textOf (httpGet (server.baseAddress() + "/missing", 5000)).contains ("404"));
}

TEST_F (HttpGetTest, EmptyBodyAndUnreachableServerGiveAnEmptyBlock)
{
    LoopbackHttpServer server;
    pointAt (FeedTable::weather, server);
    server.serve ("/empty", "");
    EXPECT_EQ (httpGet (server.baseAddress() + "/empty", 5000).getSize(), 0u);
    // Shows that the empty block was a real answer and not a refused request, which would look the
    // same.
    EXPECT_EQ (server.requestCount(), 1);

    const auto gone = server.baseAddress();
    server.stop();
    // The row still points at the stopped server, so the gate lets the request through and it is
    // the connection that fails.
    EXPECT_EQ (httpGet (gone + "/empty", 5000).getSize(), 0u);
}

// A server that never answers gives an empty block once the time-out has
// passed; one that keeps sending a little, never finishing, cannot hold the
// request past its deadline, and what arrived before is not passed off as an
// answer. Either way the client is the one that ends the exchange.
TEST_F (HttpGetTest, ServerThatNeverFinishesGivesAnEmptyAnswer)
{
    LoopbackHttpServer server;
    pointAt (FeedTable::weather, server);
    server.silent ("/silent", 20000);
    server.dribble ("/trickle", 400, 100, 20000);

    for (auto* path : { "/silent", "/trickle" })
    {
        // Drops the previous path's request, so that the first entry read below belongs to this
        // one.
        server.clearRecord();
        EXPECT_EQ (httpGet (server.baseAddress() + path, 1000).getSize(), 0u) << path;

        // The server keeps its record on its own side of the connection, so the test waits for the
        // entry before it indexes it.
        ASSERT_TRUE (server.waitForRequests (1)) << path;
        EXPECT_TRUE (server.requests()[0].clientHungUp) << path;
    }
}

// A framework thread that makes one request, as the world-data thread does.
class FetchThread : public juce::Thread
{
public:
    explicit FetchThread (juce::String address, bool askedToExitFirst = false)
        : juce::Thread ("fetch"), url (std::move (address)), exitFirst (askedToExitFirst) {}

    // run() uses the members, so the thread has to end before they are destroyed. 40 s is longer
    // than the 30 s a request with a 15 s time-out can last.
    ~FetchThread() override { stopThread (40000); }

    void run() override
    {
        // Raised from inside the thread, so the flag is sure to be set when httpGet begins,
        // whatever starting the thread does to it.
        if (exitFirst)
            signalThreadShouldExit();

        // The size is stored before the finished flag, so whoever sees the flag set also reads the
        // final size.
        bodySize = (int) httpGet (url, 15000).getSize();
        finished = true;
    }

    const juce::String url;
    const bool exitFirst;
    // -1 means that no request has returned yet; 0 is an empty answer.
    std::atomic<int> bodySize { -1 };
    std::atomic<bool> finished { false };
};

// A request waits for a silent server for up to twice its time-out (30 s
// here); once the thread that made it is asked to exit it gives up at once, so
// that stopping the thread never waits out the deadline.
TEST_F (HttpGetTest, RequestEndsWhenItsThreadIsAskedToExit)
{
    LoopbackHttpServer server;
    pointAt (FeedTable::weather, server);
    server.silent ("/silent", 40000);

    // Declared after the server and so destroyed before it: the thread is stopped while the server
    // still exists, even when an ASSERT leaves the test early.
    FetchThread fetch (server.baseAddress() + "/silent");
    fetch.startThread();

    // Bounds the wait, so that a request which never arrives fails the test instead of hanging it.
    const auto giveUp = juce::Time::getMillisecondCounterHiRes() + 60000.0;
    while (server.requestCount() == 0 && juce::Time::getMillisecondCounterHiRes() < giveUp)
        juce::Thread::sleep (10);

    ASSERT_EQ (server.requestCount(), 1) << "the request never reached the server";
    // Gives the request time to end by itself. If it is still running after this pause, the exit
    // signal below is what ends it.
    juce::Thread::sleep (200);
    EXPECT_FALSE (fetch.finished.load());

    fetch.signalThreadShouldExit();
    // The limit of 10 s lies below the request's 15 s time-out, so a request that ignored the
    // signal could not pass by timing out.
    ASSERT_TRUE (fetch.waitForThreadToExit (10000));
    EXPECT_TRUE (fetch.finished.load());
    EXPECT_EQ (fetch.bodySize.load(), 0);

    ASSERT_TRUE (server.waitForRequests (1));
    EXPECT_TRUE (server.requests()[0].clientHungUp);
}

TEST_F (HttpGetTest, ThreadAlreadyAskedToExitSendsNothing)
{
    LoopbackHttpServer server;
    pointAt (FeedTable::weather, server);
    server.serve ("/doc.json", "[1]");

    FetchThread fetch (server.baseAddress() + "/doc.json", true);
    fetch.startThread();
    ASSERT_TRUE (fetch.waitForThreadToExit (10000));

    // 0 and not -1: httpGet was called and returned an empty block.
    EXPECT_EQ (fetch.bodySize.load(), 0);
    EXPECT_EQ (server.connectionCount(), 0);

    // The same request from a thread that goes on is answered.
    FetchThread control (server.baseAddress() + "/doc.json");
    control.startThread();
    ASSERT_TRUE (control.waitForThreadToExit (10000));
    // The three bytes of "[1]" show that the address is served and allowed, so the empty result
    // above was due to the exit flag.
    EXPECT_EQ (control.bodySize.load(), 3);
}

TEST_F (HttpGetTest, OversizedAnswersAreRefusedWhole)
{
    LoopbackHttpServer server;
    pointAt (FeedTable::weather, server);

    // The size limit depends on the row that owns the address, so documents and images need a
    // server each.
    LoopbackHttpServer imageServer;
    pointAt (FeedTable::sunPhoto, imageServer);

    // One byte over the document limit. The same block is refused from the weather row and
    // accepted whole from the photo row, whose limit is higher.
    const auto bigDocument = (size_t) FeedTable::maxDocumentBytes + 1;
    juce::MemoryBlock big (bigDocument, true);
    server.serveBytes ("/big.json", big);
    imageServer.serveBytes ("/big.jpg", big, 200, "image/jpeg");

    juce::MemoryBlock huge ((size_t) FeedTable::maxImageBytes + 1, true);
    imageServer.serveBytes ("/huge.jpg", huge, 200, "image/jpeg");

    const struct { LoopbackHttpServer& at; const char* path; size_t expected; } cases[] = {
        { server,      "/big.json", 0 },
        { imageServer, "/big.jpg",  bigDocument },
        { imageServer, "/huge.jpg", 0 },
    };

    // The size is either complete or 0; an answer cut off at the limit would fail here.
    for (auto& c : cases)
        EXPECT_EQ (httpGet (c.at.baseAddress() + c.path, 5000).getSize(), c.expected) << c.path;
}

class HttpGetRedirectTest : public FeedSettingsGuard
{
protected:
    // Two servers belong to feed rows. The third is never pointed at, so the gate does not know
    // its host.
    LoopbackHttpServer weatherServer, spaceServer, strangerServer;

    void SetUp() override
    {
        // Has to come first: it resets the endpoints and would undo the two lines that follow.
        FeedSettingsGuard::SetUp();
        pointAt (FeedTable::weather, weatherServer);
        pointAt (FeedTable::spaceWeather, spaceServer);
        // Each server answers the same path with a different body, so the body tells where a
        // redirect ended.
        weatherServer.serve ("/doc.json", "[\"weather\"]");
        spaceServer.serve ("/doc.json", "[\"space\"]");
        strangerServer.serve ("/doc.json", "[\"stranger\"]");
    }
};

TEST_F (HttpGetRedirectTest, RedirectsWithinAllowedFeedsAreFollowed)
{
    const auto w = weatherServer.baseAddress();
    weatherServer.redirect ("/absolute", w + "/doc.json");
    weatherServer.redirect ("/rooted", "/doc.json", 301);
    // The relative location starts from the directory /dir/, and ".." leads up from there to
    // /doc.json at the root.
    weatherServer.redirect ("/dir/relative", "../doc.json", 307);
    weatherServer.redirect ("/elsewhere", spaceServer.baseAddress() + "/doc.json", 303);

    const struct { const char* path; const char* body; } cases[] = {
        { "/absolute", "[\"weather\"]" },
        { "/rooted", "[\"weather\"]" },
        { "/dir/relative", "[\"weather\"]" },
        { "/elsewhere", "[\"space\"]" },
    };

    for (auto& c : cases)
        EXPECT_EQ (textOf (httpGet (w + c.path, 5000)), c.body) << c.path;

    // Covers the redirecting requests as well as the ones that follow them, so the header must be
    // repeated on each hop.
    for (auto& r : weatherServer.requests())
        EXPECT_EQ (r.headers["User-Agent"], FeedTable::userAgent());

    // at() throws if the space server was never reached, where a plain index would be undefined.
    EXPECT_EQ (spaceServer.requests().at (0).headers["User-Agent"], FeedTable::userAgent());
}

// A switched-off service cannot be reached by way of an allowed one.
TEST_F (HttpGetRedirectTest, RedirectToASwitchedOffOrUnknownHostIsNotFollowed)
{
    const auto w = weatherServer.baseAddress();
    weatherServer.redirect ("/to-space", spaceServer.baseAddress() + "/doc.json");
    weatherServer.redirect ("/to-stranger", strangerServer.baseAddress() + "/doc.json");
    weatherServer.redirect ("/to-file", "file:///etc/passwd");
    weatherServer.redirect ("/to-stranger-with-key",
                            strangerServer.baseAddress() + "/doc.json?via=" + spaceServer.authority());

    // Weather stays on, so the first request of each pair goes out and only its target is in
    // question.
    setFeedMask (255 & ~1);   // space weather off

    for (auto* path : { "/to-space", "/to-stranger", "/to-file", "/to-stranger-with-key" })
        EXPECT_EQ (httpGet (w + path, 5000).getSize(), 0u) << path;

    // One request for each path: the redirects were received and then not followed, which tells
    // these empty results from a refusal at the start.
    EXPECT_EQ (weatherServer.requestCount(), 4);
    EXPECT_EQ (spaceServer.connectionCount(), 0);
    EXPECT_EQ (strangerServer.connectionCount(), 0);
}

// Locations are told apart by their syntax: a scheme and a colon make one
// absolute, whatever the query holds; an https answer may not send the
// request on in the clear.
TEST (ResolveRedirect, ReadsTheLocationBySyntaxAndRefusesADowngrade)
{
    // An empty result means refused. A location without a scheme is completed from the address it
    // came from: "page" replaces the last segment, so /dir/doc becomes /dir/page; "?..." keeps the
    // path and replaces the query; "#..." replaces only the fragment; "//host" keeps the scheme.
    // An address without a path gets "/" before the query. Spaces around the location are dropped,
    // and the scheme is compared without regard to case but returned as written.
    const struct { const char* from; const char* location; const char* expected; } cases[] = {
        { "http://a.example/dir/doc?x=1", "https://b.example/new", "https://b.example/new" },
        { "http://a.example/dir/doc", "/other?next=https://b.example/x", "http://a.example/other?next=https://b.example/x" },
        { "http://a.example/dir/doc", "page?back=http://a.example/", "http://a.example/dir/page?back=http://a.example/" },
        { "http://a.example/dir/doc", "?since=ftp://x", "http://a.example/dir/doc?since=ftp://x" },
        { "http://a.example", "?q=1", "http://a.example/?q=1" },
        { "http://a.example:8080", "doc", "http://a.example:8080/doc" },
        { "https://a.example/dir/doc", "//b.example/x?y=z://", "https://b.example/x?y=z://" },
        { "https://a.example/dir/doc#top", "#end", "https://a.example/dir/doc#end" },
        { "http://a.example/dir/doc", "  HTTPS://b.example/  ", "HTTPS://b.example/" },
        { "https://a.example/doc", "https://a.example/moved", "https://a.example/moved" },
        { "http://a.example/doc", "http://a.example/moved", "http://a.example/moved" },
        { "http://a.example/doc", "https://a.example/moved", "https://a.example/moved" },
        // Refused: from https to plain http (same host or not), to another
        // scheme, or nowhere at all.
        { "https://a.example/doc", "http://a.example/moved", "" },
        { "https://a.example/doc", "HTTP://a.example/moved", "" },
        { "https://a.example/doc", "http://b.example/moved", "" },
        { "https://a.example/doc", "file:///etc/passwd", "" },
        { "https://a.example/doc", "   ", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (resolveRedirect (c.from, c.location), juce::String (c.expected)) << c.from << " -> " << c.location;
}

TEST_F (HttpGetRedirectTest, RelativeRedirectWithAnAddressInItsQueryIsFollowed)
{
    const auto w = weatherServer.baseAddress();
    // The "://" in the query must not make this location absolute. If it did, the request would
    // not come back to this server.
    weatherServer.redirect ("/search", "/doc.json?from=https://api.met.no/elsewhere");
    weatherServer.redirect ("/dir/page", "doc.json?back=" + w + "/dir/page", 307);
    weatherServer.serve ("/dir/doc.json", "[\"dir\"]");

    EXPECT_EQ (textOf (httpGet (w + "/search", 5000)), "[\"weather\"]");
    EXPECT_EQ (textOf (httpGet (w + "/dir/page", 5000)), "[\"dir\"]");
    // Requests are counted by path without their query, so one here and one below show that each
    // redirect led to its own document.
    EXPECT_EQ (weatherServer.requestCount ("/doc.json"), 1);
    EXPECT_EQ (weatherServer.requestCount ("/dir/doc.json"), 1);
}

TEST_F (HttpGetRedirectTest, AtMostFiveRedirectsAreFollowed)
{
    // Builds a chain from /hop0 to /hop6 in which each address leads to the next, so the starting
    // point sets the number of redirects.
    for (int i = 0; i < 6; ++i)
        weatherServer.redirect ("/hop" + juce::String (i), "/hop" + juce::String (i + 1));

    weatherServer.serve ("/hop6", "[\"end\"]");
    const auto w = weatherServer.baseAddress();

    EXPECT_EQ (textOf (httpGet (w + "/hop1", 5000)), "[\"end\"]");   // five redirects
    // Past the limit the result is empty; neither the last redirect's own answer nor the final
    // document is handed back.
    EXPECT_EQ (httpGet (w + "/hop0", 5000).getSize(), 0u);           // six
}
} // namespace
