/*
 * Answers HTTP requests on a loopback port with prepared responses, from one background thread
 * that takes one connection at a time. The test fills a map from path to response; the thread
 * reads a request head, copies the matching response, records the request, answers in the
 * response's mode and closes the connection. The map and the record share one lock, and
 * waitForRequests sleeps on a condition that is signalled as an answered connection ends. The
 * thread waits on sockets in slices of 50 ms at most, so that it keeps noticing the stopping flag.
 */
#include "tests/support/LoopbackHttpServer.h"

#include "tests/support/LoopbackSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace
{
using Clock = std::chrono::steady_clock;

constexpr int maxHeadBytes = 64 * 1024;

// Waits up to timeoutMs for the socket to become readable (or to be closed by
// the peer). True when a read will not block.
bool waitReadable (int fd, int timeoutMs)
{
    pollfd p { fd, POLLIN, 0 };
    return ::poll (&p, 1, timeoutMs) > 0;
}

bool sendAll (int fd, const void* data, size_t size)
{
    auto* bytes = static_cast<const char*> (data);

    // send may take only part of the data, so the rest is offered again. MSG_NOSIGNAL turns a
    // write to a closed connection into an error return; the signal raised otherwise would end the
    // test program. An empty body counts as sent.
    while (size > 0)
    {
        const auto sent = ::send (fd, bytes, size, MSG_NOSIGNAL);

        if (sent <= 0)
            return false;

        bytes += sent;
        size -= (size_t) sent;
    }

    return true;
}

// True when the peer has closed its end (a read returns 0 or fails).
bool peerClosed (int fd)
{
    // Nothing to read means the connection is still open. Bytes the client did send are read and
    // thrown away, up to 512 a call.
    if (! waitReadable (fd, 0))
        return false;

    char scratch[512];
    return ::recv (fd, scratch, sizeof (scratch), MSG_DONTWAIT) <= 0;
}

juce::String reasonFor (int status)
{
    switch (status)
    {
        case 200: return "OK";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 303: return "See Other";
        case 307: return "Temporary Redirect";
        case 308: return "Permanent Redirect";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        case 503: return "Service Unavailable";
        default:  return "Status";
    }
}
} // namespace

// On failure the port stays 0, the descriptor -1 and no thread runs. The thread starts last
// because run() uses the listening socket at once.
LoopbackHttpServer::LoopbackHttpServer()
{
    listenFd = ::socket (AF_INET, SOCK_STREAM, 0);

    if (listenFd < 0)
        return;

    const int yes = 1;
    ::setsockopt (listenFd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof (yes));

    boundPort = bindToFreeLoopbackPort (listenFd);

    if (boundPort == 0 || ::listen (listenFd, 16) != 0)
    {
        ::close (listenFd);
        listenFd = -1;
        boundPort = 0;
        return;
    }

    thread = std::thread ([this] { run(); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    stop();
}

void LoopbackHttpServer::stop()
{
    // The thread is joined before the socket is closed, since it may still be polling that
    // descriptor. A second call, such as the destructor's after an explicit stop, finds nothing
    // left to do.
    stopping = true;

    if (thread.joinable())
        thread.join();

    if (listenFd >= 0)
    {
        ::close (listenFd);
        listenFd = -1;
    }
}

void LoopbackHttpServer::addResponse (const juce::String& path, Response r)
{
    std::lock_guard<std::mutex> g (lock);
    // A later response for the same path replaces the earlier one; a request already being
    // answered keeps its own copy.
    responses[path] = std::move (r);
}

void LoopbackHttpServer::serve (const juce::String& path, const juce::String& body,
                                int status, const juce::String& contentType)
{
    // The length is counted in UTF-8 bytes, not characters, as Content-Length must be: "é" counts
    // as 2.
    serveBytes (path, juce::MemoryBlock (body.toRawUTF8(), body.getNumBytesAsUTF8()), status, contentType);
}

void LoopbackHttpServer::serveBytes (const juce::String& path, const juce::MemoryBlock& body,
                                     int status, const juce::String& contentType)
{
    Response r;
    r.status = status;
    r.body = body;
    r.headers.set ("Content-Type", contentType);
    addResponse (path, std::move (r));
}

void LoopbackHttpServer::redirect (const juce::String& path, const juce::String& location, int status)
{
    Response r;
    r.status = status;
    // A server header first: the client's header parsing is then tested with
    // the location in an ordinary position.
    r.headers.set ("Server", "loopback");
    r.headers.set ("Location", location);
    r.headers.set ("Content-Type", "text/html");
    const juce::String page ("<html><body>moved</body></html>");
    r.body = juce::MemoryBlock (page.toRawUTF8(), page.getNumBytesAsUTF8());
    addResponse (path, std::move (r));
}

void LoopbackHttpServer::silent (const juce::String& path, int holdMs)
{
    Response r;
    r.mode = Mode::silent;
    r.holdMs = holdMs;
    addResponse (path, std::move (r));
}

// Sends a head without a length, then chunkBytes spaces every intervalMs until holdMs is over or
// the client leaves. With 1, 100 and 1000 that is about ten bytes in a second, all of them blanks
// to a JSON parser.
void LoopbackHttpServer::dribble (const juce::String& path, int chunkBytes, int intervalMs, int holdMs)
{
    Response r;
    r.mode = Mode::dribble;
    r.chunkBytes = chunkBytes;
    r.intervalMs = intervalMs;
    r.holdMs = holdMs;
    r.headers.set ("Content-Type", "application/json");
    addResponse (path, std::move (r));
}

std::vector<LoopbackHttpServer::Request> LoopbackHttpServer::requests() const
{
    std::lock_guard<std::mutex> g (lock);
    return record;
}

int LoopbackHttpServer::requestCount() const
{
    std::lock_guard<std::mutex> g (lock);
    return (int) record.size();
}

int LoopbackHttpServer::requestCount (const juce::String& path) const
{
    std::lock_guard<std::mutex> g (lock);
    int n = 0;

    for (auto& r : record)
        if (r.path == path)
            ++n;

    return n;
}

// Waits for the connections to finish as well as for the requests to be recorded, so that
// clientHungUp is settled when this returns true. Both counts start again at clearRecord; false
// means the time ran out.
bool LoopbackHttpServer::waitForRequests (int n, int timeoutMs) const
{
    std::unique_lock<std::mutex> g (lock);
    return recorded.wait_for (g, std::chrono::milliseconds (timeoutMs),
                              [&] { return (int) record.size() >= n && finishedConnections >= n; });
}

void LoopbackHttpServer::clearRecord()
{
    std::lock_guard<std::mutex> g (lock);
    record.clear();
    finishedConnections = 0;
    accepted = 0;
}

void LoopbackHttpServer::run()
{
    while (! stopping)
    {
        if (! waitReadable (listenFd, 50))
            continue;

        const int fd = ::accept (listenFd, nullptr, nullptr);

        if (fd < 0)
            continue;

        ++accepted;
        // The next connection waits in the listen queue until this one is done, so a silent or
        // dribbling response holds up those behind it.
        handleConnection (fd);
        ::close (fd);
    }
}

void LoopbackHttpServer::handleConnection (int fd)
{
    // Read the request head (this server ignores request bodies).
    std::string head;
    // The limit covers the whole head, so a client sending a byte now and then cannot extend it. A
    // connection given up while reading the head is neither recorded nor counted as finished.
    const auto headDeadline = Clock::now() + std::chrono::seconds (5);

    while (head.find ("\r\n\r\n") == std::string::npos && head.size() < (size_t) maxHeadBytes)
    {
        if (stopping || Clock::now() > headDeadline || ! waitReadable (fd, 50))
        {
            if (stopping || Clock::now() > headDeadline)
                return;
            continue;
        }

        char buffer[4096];
        const auto got = ::recv (fd, buffer, sizeof (buffer), 0);

        if (got <= 0)
            return;

        head.append (buffer, (size_t) got);
    }

    auto lines = juce::StringArray::fromLines (juce::String::fromUTF8 (head.data(), (int) head.size()));
    Request request;
    // "GET /a?x=1 HTTP/1.1" gives the method GET, the target /a?x=1 and the path /a, so responses
    // are found whatever the query. Missing parts come out as empty strings.
    auto requestLine = juce::StringArray::fromTokens (lines[0], " ", {});
    request.method = requestLine[0];
    request.target = requestLine[1];
    request.path = request.target.upToFirstOccurrenceOf ("?", false, false);

    for (int i = 1; i < lines.size(); ++i)
        if (lines[i].containsChar (':'))
            request.headers.set (lines[i].upToFirstOccurrenceOf (":", false, false).trim(),
                                 lines[i].fromFirstOccurrenceOf (":", false, false).trim());

    Response response;
    size_t index = 0;
    {
        // The response is copied so that the lock is free during the slow sending, and tests can
        // read the record or add responses meanwhile.
        std::lock_guard<std::mutex> g (lock);
        auto found = responses.find (request.path);

        if (found != responses.end())
        {
            response = found->second;
        }
        else
        {
            const juce::String page ("<html><body>404 not found</body></html>");
            response.status = 404;
            response.headers.set ("Content-Type", "text/html");
            response.body = juce::MemoryBlock (page.toRawUTF8(), page.getNumBytesAsUTF8());
        }

        record.push_back (request);
        index = record.size() - 1;
    }
    bool hungUp = false;

    auto headText = [&] (bool withLength)
    {
        juce::String text ("HTTP/1.1 " + juce::String (response.status) + " " + reasonFor (response.status) + "\r\n");

        for (auto& key : response.headers.getAllKeys())
            text << key << ": " << response.headers[key] << "\r\n";

        // Without a length, the client can tell the end of the body only from the connection
        // closing.
        if (withLength)
            text << "Content-Length: " << juce::String ((juce::int64) response.body.getSize()) << "\r\n";

        text << "Connection: close\r\n\r\n";
        return text.toStdString();
    };

    // The hold time runs from here, after the request was read, and matters only to the silent and
    // dribble modes.
    const auto holdEnd = Clock::now() + std::chrono::milliseconds (response.holdMs);

    switch (response.mode)
    {
        case Mode::body:
        {
            const auto text = headText (true);
            // A failed head skips the body, and either failure counts as the client hanging up.
            hungUp = ! sendAll (fd, text.data(), text.size())
                     || ! sendAll (fd, response.body.getData(), response.body.getSize());
            break;
        }

        case Mode::silent:
            while (! stopping && Clock::now() < holdEnd && ! hungUp)
            {
                if (waitReadable (fd, 20))
                    hungUp = peerClosed (fd);
            }
            break;

        case Mode::dribble:
        {
            const auto text = headText (false);
            hungUp = ! sendAll (fd, text.data(), text.size());
            const std::string chunk ((size_t) response.chunkBytes, ' ');

            while (! hungUp && ! stopping && Clock::now() < holdEnd)
            {
                hungUp = ! sendAll (fd, chunk.data(), chunk.size()) || peerClosed (fd);

                if (! hungUp)
                    std::this_thread::sleep_for (std::chrono::milliseconds (response.intervalMs));
            }
            break;
        }
    }

    // A client that closes during this wait has had its whole answer, so hungUp stays false. One
    // that keeps its end open delays the server by two seconds at most.
    if (response.mode == Mode::body && ! hungUp)
    {
        // Let the client read to the end before the socket goes away.
        ::shutdown (fd, SHUT_WR);
        const auto lingerEnd = Clock::now() + std::chrono::seconds (2);

        while (Clock::now() < lingerEnd && ! stopping)
            if (waitReadable (fd, 20) && peerClosed (fd))
                break;
    }

    {
        std::lock_guard<std::mutex> g (lock);
        // clearRecord may have emptied the record while this connection was being answered, which
        // leaves the index past its end.
        if (index < record.size())
            record[index].clientHungUp = hungUp;

        ++finishedConnections;
    }

    recorded.notify_all();
}
