#include "tests/process/ChildRun.h"
#include "tests/support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

// Two processors of the standalone program made at the same moment on two
// threads, and a third after them, in a fresh process: exactly one of the
// two sets the process up and the third does not; the log gets one opening
// block, the crash handler is in place, and one update check asks the site,
// nine seconds after the processors came.
TEST (Processor, ProcessSetUpRunsOncePerProcess)
{
    LoopbackHttpServer server;
    ASSERT_TRUE (server.isRunning());
    server.serve ("/meridane/latest.json", R"({"version": "1.4.0"})");

    ScratchHome home (true);
    auto environment = home.environment();
    const auto logs = home.home().getChildFile ("logs");
    environment["CORVANE_LOG_DIR"] = logs.getFullPathName().toStdString();

    const auto run = runChild ({ "at-once", server.baseAddress().toStdString(), std::to_string (updateCheckPatienceMs) },
                               environment, updateCheckPatienceMs + 60000);
    ASSERT_TRUE (run.exitedCleanly()) << run.output;

    EXPECT_TRUE (run.output.contains ("owners=1 third-owns=0 ")) << run.output;
    EXPECT_TRUE (run.output.contains ("handler-installed=1 ")) << run.output;

    const auto log = logs.getChildFile ("meridane.log").loadFileAsString();
    EXPECT_EQ (log.indexOf ("Log started: "), log.lastIndexOf ("Log started: ")) << log;
    EXPECT_TRUE (log.contains ("Log started: ")) << log;

    EXPECT_TRUE (run.output.contains ("state=2 ")) << run.output;
    EXPECT_GE (run.output.fromFirstOccurrenceOf ("after=", false, false).getIntValue(), 9000) << run.output;
    EXPECT_EQ (server.requestCount ("/meridane/latest.json"), 1);
}
