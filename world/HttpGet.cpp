#include "world/HttpGet.h"

#include "world/FeedTable.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace
{
constexpr int maxRedirects = 5;

// Cancels the stream in flight once the whole request has run out of time,
// or as soon as the framework thread that makes the request is asked to exit.
// The framework's stream only bounds connecting and stalls; a server that
// keeps trickling bytes would otherwise hold the fetch thread for as long as
// it likes, and a thread that is being stopped would sit out the whole
// deadline before it could see its exit flag.
class RequestDeadline : private juce::Thread::Listener
{
public:
    explicit RequestDeadline (int budgetMs)
        : caller (juce::Thread::getCurrentThread())
    {
        if (caller != nullptr)
        {
            caller->addListener (this);

            // Asked to exit before the listener was in place.
            if (caller->threadShouldExit())
                exitSignalSent();
        }

        watcher = std::thread ([this, budgetMs]
        {
            std::unique_lock<std::mutex> g (lock);

            wake.wait_for (g, std::chrono::milliseconds (budgetMs), [this] { return done || exitRequested; });

            if (! done)
            {
                expired = true;

                if (stream != nullptr)
                    stream->cancel();
            }
        });
    }

    ~RequestDeadline() override
    {
        // Off the caller's list before anything else: its exit signal calls
        // back with that list locked.
        if (caller != nullptr)
            caller->removeListener (this);

        {
            std::lock_guard<std::mutex> g (lock);
            done = true;
        }

        wake.notify_all();
        watcher.join();
    }

    // Returns false when the time is already up; the stream is then not
    // watched, since the caller is about to drop it.
    bool watch (juce::WebInputStream* s)
    {
        std::lock_guard<std::mutex> g (lock);

        if (expired || exitRequested)
            return false;

        stream = s;
        return true;
    }

    void unwatch()
    {
        std::lock_guard<std::mutex> g (lock);
        stream = nullptr;
    }

    bool hasExpired()
    {
        std::lock_guard<std::mutex> g (lock);
        return expired || exitRequested;
    }

    // Whether the stream has failed, asked under the lock the watcher holds
    // while it cancels. The framework's stream checks its handle for an
    // error without its own lock, while a cancel clears that handle under it.
    bool hasFailed (const juce::WebInputStream& s)
    {
        std::lock_guard<std::mutex> g (lock);
        return s.isError();
    }

private:
    void exitSignalSent() override
    {
        {
            std::lock_guard<std::mutex> g (lock);
            exitRequested = true;
        }

        wake.notify_all();
    }

    juce::Thread* const caller;
    std::mutex lock;
    std::condition_variable wake;
    bool done = false, expired = false, exitRequested = false;
    juce::WebInputStream* stream = nullptr;
    std::thread watcher;
};

bool isRedirect (int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

enum class Hop { body, redirect, failed };

// One GET without following redirects: the body, or the next address.
Hop fetchOnce (const juce::String& address, int timeoutMs, int maxBytes,
               RequestDeadline& deadline, juce::MemoryBlock& body, juce::String& next)
{
    juce::WebInputStream stream (juce::URL::createWithoutParsing (address), false);
    stream.withExtraHeaders ("User-Agent: " + FeedTable::userAgent())
          .withConnectionTimeout (timeoutMs)
          .withNumRedirectsToFollow (0);

    struct Unwatch
    {
        RequestDeadline& d;
        ~Unwatch() { d.unwatch(); }
    };

    if (! deadline.watch (&stream))
        return Hop::failed;

    Unwatch unwatch { deadline };

    if (! stream.connect (nullptr) || deadline.hasFailed (stream))
        return Hop::failed;

    const int status = stream.getStatusCode();

    if (isRedirect (status))
    {
        const auto location = stream.getResponseHeaders()["Location"];

        if (location.isEmpty())
            return Hop::failed;

        next = resolveRedirect (address, location);
        return next.isEmpty() ? Hop::failed : Hop::redirect;
    }

    const auto announced = stream.getTotalLength();

    if (announced > maxBytes)
        return Hop::failed;

    juce::MemoryOutputStream out (body, false);
    char buffer[16384];

    for (;;)
    {
        const int got = stream.read (buffer, (int) sizeof (buffer));

        if (got <= 0)
            break;

        if ((juce::int64) out.getDataSize() + got > maxBytes)
            return Hop::failed;

        out.write (buffer, (size_t) got);
    }

    out.flush();

    // A cut-off transfer (time-out, cancel, connection lost) is no answer.
    if (deadline.hasFailed (stream) || deadline.hasExpired()
        || (announced >= 0 && (juce::int64) body.getSize() != announced))
        return Hop::failed;

    return Hop::body;
}
// The scheme of an absolute reference ("https" of "https://a/b"), or empty
// for a relative one. A reference is absolute when it starts with a scheme
// name (a letter, then letters, digits, "+", "-" or ".") and a colon; a colon
// that comes after a "/", "?" or "#" belongs to a relative reference.
juce::String schemeOf (const juce::String& reference)
{
    for (int i = 0; i < reference.length(); ++i)
    {
        const auto c = reference[i];

        if (c == ':')
            return i > 0 ? reference.substring (0, i).toLowerCase() : juce::String();

        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';

        if (! (letter || (i > 0 && other)))
            return {};
    }

    return {};
}
} // namespace

juce::String resolveRedirect (const juce::String& from, const juce::String& location)
{
    const auto target = location.trim();
    const auto fromScheme = schemeOf (from);

    if (target.isEmpty() || fromScheme.isEmpty())
        return {};

    juce::String resolved;

    if (schemeOf (target).isNotEmpty())
    {
        resolved = target;
    }
    else
    {
        const auto afterScheme = from.substring (fromScheme.length() + 1);
        const auto withoutFragment = from.upToFirstOccurrenceOf ("#", false, false);

        if (target.startsWith ("//"))
        {
            resolved = fromScheme + ":" + target;
        }
        else
        {
            // The origin is the scheme and the authority; the path runs from
            // the authority to the query or the fragment.
            const auto hierarchy = afterScheme.fromFirstOccurrenceOf ("//", false, false);
            int authorityEnd = hierarchy.length();

            for (auto stop : { '/', '?', '#' })
            {
                const int at = hierarchy.indexOfChar (stop);

                if (at >= 0 && at < authorityEnd)
                    authorityEnd = at;
            }

            const auto origin = fromScheme + "://" + hierarchy.substring (0, authorityEnd);
            const auto path = hierarchy.substring (authorityEnd)
                                       .upToFirstOccurrenceOf ("?", false, false)
                                       .upToFirstOccurrenceOf ("#", false, false);

            if (target.startsWithChar ('#'))
                resolved = withoutFragment + target;
            else if (target.startsWithChar ('/'))
                resolved = origin + target;
            else if (target.startsWithChar ('?'))
                resolved = origin + (path.isEmpty() ? "/" : path) + target;
            else
                resolved = origin + (path.isEmpty() ? "/" : path.upToLastOccurrenceOf ("/", true, false)) + target;
        }
    }

    // What was asked for over an encrypted connection is never handed over in
    // the clear.
    if (fromScheme == "https" && schemeOf (resolved) != "https")
        return {};

    return resolved;
}

juce::MemoryBlock httpGet (const juce::String& url, int timeoutMs)
{
    if (timeoutMs <= 0)
        timeoutMs = 15000;

    juce::String address = url;
    // Started at the first hop that passes the gate, so that a refused request
    // costs nothing but the gate's tests.
    std::optional<RequestDeadline> deadline;

    for (int hop = 0; hop <= maxRedirects; ++hop)
    {
        // A thread that is being stopped starts nothing new.
        if (juce::Thread::currentThreadShouldExit())
            return {};

        // Every hop passes the gate: its host must belong to a feed whose bit
        // is set, read afresh so that a change governs the next hop too.
        const int row = feedIndexForUrl (address);

        if (row < 0 || (netAllowMask.load() & (1 << row)) == 0)
            return {};

        if (! deadline)
            deadline.emplace (timeoutMs * 2);

        juce::MemoryBlock body;
        juce::String next;

        switch (fetchOnce (address, timeoutMs, FeedTable::maxBodyBytes (row), *deadline, body, next))
        {
            case Hop::body:     return body;
            case Hop::failed:   return {};
            case Hop::redirect: address = next; break;
        }
    }

    return {};
}
