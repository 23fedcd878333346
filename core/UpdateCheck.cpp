/*
 * Asks the update site for the latest release, compares its version with the one built in, and
 * keeps the answer in process-wide storage. A timer launches runUpdateCheck on a thread of its
 * own, polls until that thread has ended, and then begins the wait for the next check. The check
 * fills the record under its spin lock before it raises the state, so a reader that sees
 * updateAvailable finds the release's texts already there. A failed check changes the state but
 * leaves the record of an earlier one.
 */
#include "core/UpdateCheck.h"

#include "world/FeedTable.h"
#include "world/HttpGet.h"
#include "world/JsonDocument.h"
#include "world/JsonMember.h"
#include "world/Utf8Text.h"

#include <juce_events/juce_events.h>

namespace
{
constexpr int requestTimeoutMs = 5000;
// How often the message thread looks whether a running check has ended.
constexpr int watchIntervalMs = 250;

juce::String fetchText (const juce::String& url)
{
    return utf8Text (httpGet (url, requestTimeoutMs));
}

// The release document names the page the editor later opens in the user's
// browser: only an https address is taken from it.
bool isSafePageAddress (const juce::String& address)
{
    if (! address.startsWithIgnoreCase ("https://") || address.length() <= 8)
        return false;

    // Refuses the space, everything below it and DEL; characters beyond ASCII pass.
    for (auto c : address)
        if (c <= ' ' || c == 0x7f)
            return false;

    return true;
}

// The product page on the update site.
juce::String productPageAddress()
{
    return FeedTable::baseAddress (FeedTable::updates) + "/meridane/";
}

// Skips white space, takes one sign, then reads digits up to the first other character: "3-beta"
// gives 3 and "beta" gives 0.
juce::int64 versionPart (const juce::String& part)
{
    auto p = part.getCharPointer();
    while (p.isWhitespace())
        ++p;

    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = (p.getAndAdvance() == '-');

    juce::int64 value = 0;
    while (p.isDigit())
    {
        // Saturates: a longer run of digits than any real version has.
        value = juce::jmin ((juce::int64) 1000000000000000, value * 10 + (p.getAndAdvance() - '0'));
    }
    return negative ? -value : value;
}

// Fills the parts that are not there with 0 and ignores a fourth: "1.2" becomes 1, 2, 0.
void versionTriple (const juce::String& version, juce::int64 (&triple)[3])
{
    juce::StringArray parts;
    parts.addTokens (version, ".", {});
    for (int i = 0; i < 3; ++i)
        triple[i] = i < parts.size() ? versionPart (parts[i]) : 0;
}

// Launches each check on a thread of its own from the message thread and
// re-arms the next one once it has ended. Torn down with the framework, so a
// plug-in being unloaded leaves no timer pending and no check running.
class UpdateCheckScheduler : private juce::Timer,
                             private juce::Thread,
                             public juce::DeletedAtShutdown
{
public:
    // The system keeps at most 15 characters of a thread name.
    UpdateCheckScheduler() : juce::Thread ("Meridane update") {}

    ~UpdateCheckScheduler() override
    {
        // The timer stops first, so that no later tick can start the thread again after it was
        // joined.
        stopTimer();
        signalThreadShouldExit();
        // Waits without a time limit; the exit signal lets runUpdateCheck skip its second request.
        waitForThreadToExit (-1);
        // Clears the static pointer, so that getInstanceWithoutCreating does not return a deleted
        // object.
        clearSingletonInstance();
    }

    // Replaces whatever delay was pending. If a check is still running when the timer fires, the
    // next one starts as soon as a poll finds the thread ended, because watching was cleared here.
    void schedule (int delayMs)
    {
        const juce::ScopedLock sl (lock);
        watching = false;
        // At least 1 ms, since a stored delay of 0 would read as nothing pending.
        startCheckTimer (juce::jmax (1, delayMs));
    }

    int pendingDelayMs() const { return pendingDelay.load(); }

    JUCE_DECLARE_SINGLETON (UpdateCheckScheduler, false)

private:
    // Tells three cases apart, in this order: a check is running, so look again later; a watched
    // check has ended, so begin the long wait; a delay has run out, so launch.
    void timerCallback() override
    {
        const juce::ScopedLock sl (lock);

        if (isThreadRunning())
        {
            startTimer (watchIntervalMs);
            return;
        }

        if (watching)
        {
            // The 24 hours count from the poll that notices the end, up to one watch interval
            // after it.
            watching = false;
            startCheckTimer (updateCheckIntervalMs);
            return;
        }

        // Set before the launch, so that the first tick after the thread ends is read as its end
        // and not as a new request.
        watching = true;
        pendingDelay.store (0);
        startThread();
        startTimer (watchIntervalMs);
    }

    void startCheckTimer (int delayMs)
    {
        pendingDelay.store (delayMs);
        startTimer (delayMs);
    }

    void run() override { runUpdateCheck(); }

    // Keeps watching and the timer's interval in step, as schedule may be called from any thread
    // while a tick is being handled.
    juce::CriticalSection lock;
    bool watching = false;
    // Atomic so that pendingDelayMs can read it without taking the lock.
    std::atomic<int> pendingDelay { 0 };
};

JUCE_IMPLEMENT_SINGLETON (UpdateCheckScheduler)

void setState (UpdateStateValue value)
{
    getUpdateState().store (value);
}
} // namespace

void scheduleUpdateCheck (int delayMs)
{
    UpdateCheckScheduler::getInstance()->schedule (delayMs);
}

int scheduledUpdateCheckDelayMs()
{
    // A query must not bring the scheduler into being; without one, nothing is pending.
    if (auto* scheduler = UpdateCheckScheduler::getInstanceWithoutCreating())
        return scheduler->pendingDelayMs();
    return 0;
}

void runUpdateCheck()
{
    const auto site = FeedTable::baseAddress (FeedTable::updates);
    const auto productPage = productPageAddress();

    auto [version, notes, url] = readReleaseDocument (fetchText (site + "/meridane/latest.json"), productPage);

    if (version.isEmpty())
    {
        // A thread being stopped (the framework is closing) asks for nothing more.
        if (juce::Thread::currentThreadShouldExit())
            return;

        // The second request is made only when the document gave no version. Notes the document
        // may have held are kept.
        version = fetchText (site + "/meridane/version.txt").trim();
        url = productPage;
    }

    // Text without a dot is not taken for a version.
    if (version.isEmpty() || ! version.containsChar ('.'))
    {
        setState (updateNotNewer);
        return;
    }

    {
        // The spin lock covers three string assignments and no network work, so readers spin
        // briefly at most.
        const juce::SpinLock::ScopedLockType sl (getUpdateInfoLock());
        auto& info = getUpdateInfo();
        info.version = version;
        info.notes = notes;
        info.url = url;
    }

    // Comes after the record is stored: the state is what tells readers to look at it.
    setState (isNewerVersion (version, JucePlugin_VersionString) ? updateAvailable : updateNotNewer);
}

UpdateInfo readReleaseDocument (const juce::String& text, const juce::String& productPage)
{
    const auto document = parseJsonDocument (text);
    if (! isJsonObject (document))
        return {};

    UpdateInfo info { jsonMember (document, "version").toString().trim(),
                      jsonMember (document, "notes").toString().trim(),
                      jsonMember (document, "url").toString().trim() };
    if (! isSafePageAddress (info.url))
        info.url = productPage;
    return info;
}

bool isNewerVersion (const juce::String& candidate, const juce::String& current)
{
    juce::int64 a[3], b[3];
    versionTriple (candidate, a);
    versionTriple (current, b);
    for (int i = 0; i < 3; ++i)
        if (a[i] != b[i])
            return a[i] > b[i];
    return false;
}

// Tests the stored address again at the moment of use and adds the host test. Before any check the
// stored address is empty, which leads to the product page.
juce::String getDownloadPageAddress()
{
    const auto address = getUpdateUrl();

    if (isSafePageAddress (address) && feedIndexForUrl (address) == FeedTable::updates)
        return address;

    return productPageAddress();
}

UpdateInfo& getUpdateInfo()
{
    static UpdateInfo info;
    return info;
}

juce::SpinLock& getUpdateInfoLock()
{
    static juce::SpinLock lock;
    return lock;
}

std::atomic<int>& getUpdateState()
{
    static std::atomic<int> state { updateNotChecked };
    return state;
}

// Each getter locks for itself, so two calls in a row may straddle a check's store; callers that
// need matching texts hold the lock across both copies.
juce::String getUpdateVersion()
{
    const juce::SpinLock::ScopedLockType sl (getUpdateInfoLock());
    return getUpdateInfo().version;
}

juce::String getUpdateNotes()
{
    const juce::SpinLock::ScopedLockType sl (getUpdateInfoLock());
    return getUpdateInfo().notes;
}

juce::String getUpdateUrl()
{
    const juce::SpinLock::ScopedLockType sl (getUpdateInfoLock());
    return getUpdateInfo().url;
}

bool isUpdateAvailable()
{
    return getUpdateState().load() == updateAvailable;
}
