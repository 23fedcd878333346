#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

// A small HTTP/1.1 server on 127.0.0.1 for tests that exercise network code
// without leaving the machine. It listens on an ephemeral port, answers each
// connection from a table of canned responses keyed by path (the query is not
// part of the key), records every request it receives and closes each
// connection after one answer.
//
// It runs until it is stopped or destroyed, however long the test takes on a
// busy machine; a silent or dribbling answer gives up after its hold time.
// (A test that goes wrong is ended by its CTest time-out.)
//
//     LoopbackHttpServer server;
//     server.serve ("/doc.json", R"([{"a": 1}])");
//     server.redirect ("/old", server.baseAddress() + "/doc.json");
//     ... request server.baseAddress() + "/doc.json" ...
//     EXPECT_EQ (server.requestCount(), 1);
class LoopbackHttpServer
{
public:
    struct Request
    {
        juce::String method;
        juce::String target;            // path and query as sent
        juce::String path;              // target without the query
        juce::StringPairArray headers;  // names compared ignoring case
        bool clientHungUp = false;      // the client closed before the answer was complete
    };

    LoopbackHttpServer();
    ~LoopbackHttpServer();

    // False when no socket could be bound (the tests then fail loudly).
    bool isRunning() const { return listenFd >= 0; }

    int port() const { return boundPort; }
    juce::String authority() const { return "127.0.0.1:" + juce::String (boundPort); }
    juce::String baseAddress() const { return "http://" + authority(); }

    // Canned answers. A later call for the same path replaces the earlier one.
    void serve (const juce::String& path, const juce::String& body,
                int status = 200, const juce::String& contentType = "application/json");
    void serveBytes (const juce::String& path, const juce::MemoryBlock& body,
                     int status = 200, const juce::String& contentType = "application/octet-stream");
    void redirect (const juce::String& path, const juce::String& location, int status = 302);
    // Reads the request and never answers; holds the connection until the
    // client hangs up or holdMs passes.
    void silent (const juce::String& path, int holdMs = 10000);
    // Sends the head (no length) and then chunkBytes every intervalMs until the
    // client hangs up or holdMs passes.
    void dribble (const juce::String& path, int chunkBytes, int intervalMs, int holdMs = 10000);

    // Paths with no canned answer get 404 with a short HTML page.

    std::vector<Request> requests() const;
    // Connections accepted, with or without a request on them.
    int connectionCount() const { return accepted.load(); }
    int requestCount() const;
    int requestCount (const juce::String& path) const;
    // Blocks until at least n requests are recorded and their connections are
    // done, or timeoutMs passes.
    bool waitForRequests (int n, int timeoutMs = 30000) const;
    void clearRecord();

    void stop();

private:
    enum class Mode { body, silent, dribble };

    struct Response
    {
        Mode mode = Mode::body;
        int status = 200;
        juce::StringPairArray headers;
        juce::MemoryBlock body;
        int chunkBytes = 0, intervalMs = 0, holdMs = 0;
    };

    void run();
    void handleConnection (int fd);
    void addResponse (const juce::String& path, Response r);

    int listenFd = -1;
    int boundPort = 0;

    mutable std::mutex lock;
    mutable std::condition_variable recorded;
    std::map<juce::String, Response> responses;
    std::vector<Request> record;
    int finishedConnections = 0;

    std::atomic<int> accepted { 0 };
    std::atomic<bool> stopping { false };
    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE (LoopbackHttpServer)
};
