/*
 * Runs the update check against a loopback server and tests what it leaves behind: the state, the
 * stored record and the requests the server counted. The tests in this process set the shared
 * state and record first, call runUpdateCheck, and read the results as soon as it returns.
 * Scheduling and shut-down need a process of their own, so those tests start a child program and
 * read the figures it prints. Version comparison and the choice of the download page are tested
 * without a server.
 */
#include "core/UpdateCheck.h"
#include "tests/feeds/FeedTestSupport.h"
#include "tests/process/ChildRun.h"

#include <optional>

namespace
{
// Gives each test a server of its own, with the updates feed pointed at it, so request counts
// start from nothing.
class UpdateCheckTest : public FeedSettingsGuard
{
protected:
    void SetUp() override
    {
        // This override hides the base's SetUp, which gtest then no longer calls by itself.
        FeedSettingsGuard::SetUp();
        // A fatal failure in SetUp keeps gtest from running the test body, so no test goes on
        // without its server.
        ASSERT_TRUE (server.isRunning());
        pointAt (FeedTable::updates, server);
        productPage = server.baseAddress() + "/meridane/";
    }

    static void setRecord (const UpdateInfo& record)
    {
        // Held for the assignment only: juce::SpinLock is not re-entrant, so a thread that still
        // held it could not take it again.
        const juce::SpinLock::ScopedLockType sl (getUpdateInfoLock());
        getUpdateInfo() = record;
    }

    LoopbackHttpServer server;
    juce::String productPage;
};

bool sameRecord (const UpdateInfo& a, const UpdateInfo& b)
{
    return a.version == b.version && a.notes == b.notes && a.url == b.url;
}

std::string describe (const UpdateInfo& r)
{
    return ("{" + r.version + " | " + r.notes + " | " + r.url + "}").toStdString();
}
} // namespace

// One check against the release document and its plain-text fallback, as the
// site answers them. "page" in an expected url stands for the product page.
TEST_F (UpdateCheckTest, ReleaseDocumentFallbackAndVersionComparison)
{
    // All three members are filled, so a check that should store nothing but clears or replaces
    // just one of them is noticed.
    const UpdateInfo before { "0.0.1", "earlier notes", "https://before.example/" };

    struct Case
    {
        const char* what;
        std::optional<juce::String> document, fallback; // nullopt: the site has no such file
        int state;
        std::optional<UpdateInfo> stored;               // nullopt: the record keeps what it had
        bool asksFallback;
    };

    // The expected states fit a running version of 1.0.0: "1.0" counts as equal, "0.9.9" is below,
    // and "1.0.10" is above because 10 is more than 0. A version that is not newer is still
    // stored; only "2" and the case without any answer leave the record alone.
    const Case cases[] {
        { "newer, every member trimmed",
          R"({"version": " 1.2.0 ", "notes": "  Faster sky.\n", "url": " https://www.meridane.example/get "})", std::nullopt,
          updateAvailable, UpdateInfo { "1.2.0", "Faster sky.", "https://www.meridane.example/get" }, false },
        { "the same version", R"({"version": "1.0.0", "notes": "n"})", std::nullopt,
          updateNotNewer, UpdateInfo { "1.0.0", "n", "page" }, false },
        { "two parts read as a third of 0", R"({"version": "1.0"})", std::nullopt,
          updateNotNewer, UpdateInfo { "1.0", "", "page" }, false },
        { "older", R"({"version": "0.9.9"})", std::nullopt,
          updateNotNewer, UpdateInfo { "0.9.9", "", "page" }, false },
        { "parts compare as numbers", R"({"version": "1.0.10"})", std::nullopt,
          updateAvailable, UpdateInfo { "1.0.10", "", "page" }, false },
        { "a major version alone stores nothing", R"({"version": "2"})", std::nullopt,
          updateNotNewer, std::nullopt, false },
        { "no version member: the text file decides, notes stay",
          R"({"notes": "from the document"})", juce::String ("1.1.0\n"),
          updateAvailable, UpdateInfo { "1.1.0", "from the document", "page" }, true },
        { "an array is no release document", R"([{"version": "9.0.0"}])", juce::String ("1.1.0\n"),
          updateAvailable, UpdateInfo { "1.1.0", "", "page" }, true },
        { "text that is no JSON at all", juce::String ("<html>1.5.0</html>"), juce::String (" 1.0.1 "),
          updateAvailable, UpdateInfo { "1.0.1", "", "page" }, true },
        { "neither file answers", std::nullopt, std::nullopt,
          updateNotNewer, std::nullopt, true },
        // The address is opened in the user's browser later: https only.
        { "a plain http address is not taken", R"({"version": "1.3.0", "url": "http://elsewhere.example/x"})", std::nullopt,
          updateAvailable, UpdateInfo { "1.3.0", "", "page" }, false },
        { "nor a script address", R"j({"version": "1.3.0", "url": "javascript:alert(1)"})j", std::nullopt,
          updateAvailable, UpdateInfo { "1.3.0", "", "page" }, false },
        { "nor one with spaces inside", R"({"version": "1.3.0", "url": "https://a.example/x y"})", std::nullopt,
          updateAvailable, UpdateInfo { "1.3.0", "", "page" }, false },
        // The framework's reader would descend once per bracket and overflow
        // the stack of the check's thread.
        { "a document nested deeper than any release document is not read",
          "{\"version\": \"5.0.0\", \"x\": " + juce::String::repeatedString ("[", 60000) + "}", juce::String ("1.0.2"),
          updateAvailable, UpdateInfo { "1.0.2", "", "page" }, true },
        { "a document too large to be a release document is not read",
          "{\"version\": \"5.0.0\", \"notes\": \"" + juce::String::repeatedString ("n", 70000) + "\"}", juce::String ("1.0.2"),
          updateAvailable, UpdateInfo { "1.0.2", "", "page" }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // One server answers all the cases, so the counts of the case before must go or the exact
        // counts below would add up.
        server.clearRecord();
        const juce::String missing ("<html><body>404 not found</body></html>");
        server.serve ("/meridane/latest.json", c.document.value_or (missing), c.document ? 200 : 404);
        server.serve ("/meridane/version.txt", c.fallback.value_or (missing), c.fallback ? 200 : 404, "text/plain");

        // State and record outlive a case. Three cases in a row expect version 1.3.0, so without
        // this reset a check that did nothing could pass on its predecessor's result.
        setRecord (before);
        getUpdateState().store (updateNotChecked);
        runUpdateCheck();

        EXPECT_EQ (getUpdateState().load(), c.state);
        EXPECT_EQ (isUpdateAvailable(), c.state == updateAvailable);

        // For "2" nothing is stored, so the 0.0.1 record is expected back whole, with its own url
        // rather than the product page.
        auto expected = c.stored.value_or (before);
        if (expected.url == "page")
            expected.url = productPage;
        const UpdateInfo got { getUpdateVersion(), getUpdateNotes(), getUpdateUrl() };
        EXPECT_TRUE (sameRecord (got, expected)) << describe (got) << " instead of " << describe (expected);

        // The document is asked for once even when it is missing, malformed or too large. The text
        // file is asked for only when the document gives no version; "2" is one, though too short
        // to be stored, and does not lead there.
        EXPECT_EQ (server.requestCount ("/meridane/latest.json"), 1);
        EXPECT_EQ (server.requestCount ("/meridane/version.txt"), c.asksFallback ? 1 : 0);
    }
}

TEST_F (UpdateCheckTest, WithTheUpdatesFeedOffNoConnectionIsMade)
{
    // A newer version is on offer, so a check that ignored the mask would end in updateAvailable.
    server.serve ("/meridane/latest.json", R"({"version": "1.2.0"})");
    // Gives 127: the low eight bits without the one for updates.
    setFeedMask (255 & ~128);
    getUpdateState().store (updateNotChecked);
    runUpdateCheck();
    EXPECT_EQ (getUpdateState().load(), updateNotNewer);
    // Connections are counted rather than requests, so one opened without asking for anything
    // would show as well.
    EXPECT_EQ (server.connectionCount(), 0);

    // The other feeds' bits do not govern it.
    setFeedMask (128);
    // The state still says updateNotNewer from the first run; the check has to replace it.
    runUpdateCheck();
    EXPECT_EQ (getUpdateState().load(), updateAvailable);
}

// UPDATE hands the stored address to the system's browser: only an https page
// of the update site goes, whatever the record holds.
TEST_F (FeedSettingsGuard, TheDownloadPageIsAnHttpsPageOfTheUpdateSiteOrTheProductPage)
{
    FeedTable::setEndpoint (FeedTable::updates, "https://updates.meridane.test");
    const juce::String productPage ("https://updates.meridane.test/meridane/");

    // A null opened address means the product page is expected instead. The site's own host and
    // its subdomains pass unchanged, with the scheme in either case. A host that merely starts
    // with the site's name does not, nor does one where that name stands before an @, since the
    // host is what follows it.
    const struct { const char* stored; const char* opened; } cases[] {
        { "https://updates.meridane.test/get/1.2.0", "https://updates.meridane.test/get/1.2.0" },
        { "https://dl.updates.meridane.test/x.zip", "https://dl.updates.meridane.test/x.zip" },
        { "HTTPS://updates.meridane.test/get", "HTTPS://updates.meridane.test/get" },
        { "http://updates.meridane.test/get", nullptr },
        { "file:///etc/passwd", nullptr },
        { "file://updates.meridane.test/etc/passwd", nullptr },
        { "javascript:alert(1)", nullptr },
        { "smb://updates.meridane.test/share", nullptr },
        { "https://elsewhere.example/get", nullptr },
        { "https://updates.meridane.test.elsewhere.example/get", nullptr },
        { "https://updates.meridane.test@elsewhere.example/get", nullptr },
        { "https://updates.meridane.test/get me", nullptr },
        { "https://updates.meridane.test/get\n--flag", nullptr },
        { "/meridane/get", nullptr },
        { "", nullptr },
    };

    for (const auto& c : cases)
    {
        const auto stored = juce::String (c.stored).replace ("\\n", "\n");
        {
            const juce::SpinLock::ScopedLockType sl (getUpdateInfoLock());
            getUpdateInfo().url = stored;
        }
        EXPECT_EQ (getDownloadPageAddress(), c.opened != nullptr ? juce::String (c.opened) : productPage) << c.stored;
    }

    // The record belongs to the whole process, so it is emptied for the tests that come after.
    const juce::SpinLock::ScopedLockType sl (getUpdateInfoLock());
    getUpdateInfo() = {};
}

TEST (UpdateVersions, TriplesCompareNumericallyPartByPart)
{
    // Missing parts count as 0 and a fourth is ignored. Digits before other text count, so
    // "1.0.3beta" is newer, while "1.0.beta" and "v2.0.0" are not. A part too long for an integer
    // must still come out as newer.
    const struct { const char* candidate; bool newer; } cases[] {
        { "1.0.1", true }, { "1.1", true }, { "2.0.0", true }, { "1.0.10", true },
        { "1.0.0", false }, { "1.0", false }, { "1", false }, { "0.9.9", false }, { "1.0.0.7", false },
        { " 1. 0. 1", true }, { "1.0.-1", false }, { "1.0.+2", true }, { "1.0.3beta", true },
        { "1.0.beta", false }, { "v2.0.0", false }, { "1.0.99999999999999999999999", true },
    };
    for (const auto& c : cases)
        EXPECT_EQ (isNewerVersion (c.candidate, "1.0.0"), c.newer) << c.candidate;
}

// The first processor of a process schedules the first check 9 s after it was
// made, not at once and not a day later, and the check comes no sooner; the
// second processor schedules none of its own, and once the check has ended
// the next is a day away. The child waits for the check as long as a busy
// machine may take to serve it.
TEST_F (UpdateCheckTest, FirstCheckComesNineSecondsAfterTheFirstProcessor)
{
    server.serve ("/meridane/latest.json", R"({"version": "1.4.0"})");
    ScratchHome home (true);

    // The child may use up the whole patience before it prints, so the run is given a minute more.
    auto run = runChild ({ "update", server.baseAddress().toStdString(), std::to_string (updateCheckPatienceMs) },
                         home.environment(), updateCheckPatienceMs + 60000);
    ASSERT_TRUE (run.exitedCleanly()) << run.output;
    ASSERT_FALSE (run.output.contains ("state=0 ")) << "no check came within " << updateCheckPatienceMs / 1000
                                                    << " s of the first processor: " << run.output;

    EXPECT_TRUE (run.output.contains ("state=2 ")) << run.output;
    EXPECT_TRUE (run.output.contains ("version=1.4.0")) << run.output;
    // The child starts its clock before it makes the first processor, so the figure cannot be
    // shorter than the real delay. There is no upper bound, as that depends on the machine.
    const int after = run.output.fromFirstOccurrenceOf ("after=", false, false).getIntValue();
    EXPECT_GE (after, 9000);
    // The child goes on handling messages for a second after the check, which gives a second one
    // time to arrive and be counted.
    EXPECT_EQ (server.requestCount ("/meridane/latest.json"), 1);

    const auto figure = [&run] (const char* name) { return run.output.fromFirstOccurrenceOf (name, false, false).getIntValue(); };
    EXPECT_EQ (figure (" scheduled="), 9000) << run.output;
    // 24 * 60 * 60 * 1000 ms, which still fits an int.
    EXPECT_EQ (figure (" rearmed="), 86400000) << run.output;
}

// Framework shut-down (a plug-in being unloaded) waits for a running check
// instead of leaving its thread behind in a module about to go.
TEST_F (UpdateCheckTest, ShutDownJoinsARunningCheck)
{
    // The child takes the framework down about 200 ms after it sees the check's thread, so with 4
    // s of silence the request is still open then.
    server.silent ("/meridane/latest.json", 4000);
    ScratchHome home (true);

    auto run = runChild ({ "shutdown-during-check", server.baseAddress().toStdString() }, home.environment());
    ASSERT_TRUE (run.exitedCleanly()) << run.output;
    // Without this, a check that never started would also leave no threads and pass.
    EXPECT_TRUE (run.output.contains ("worker-started=1")) << run.output;
    EXPECT_TRUE (run.output.contains ("threads-left=0\n")) << run.output;
    EXPECT_EQ (server.requestCount ("/meridane/latest.json"), 1);
}
