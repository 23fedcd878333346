// "CORVANE_NO_FX" and "CORVANE_NO_WORLD": read once per process, from their
// existence alone. Each case runs in a process of its own.
#include "core/CorvaneProcessor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
const char* childFlag = "MERIDANE_SWITCH_CHILD";

void renderOneBlock (CorvaneProcessor& p)
{
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
}

// Runs the child test of that name in a process of its own, in an
// environment without either switch but for the given variables; the line
// it reports, or what went wrong.
juce::String childReport (const char* flagValue, const char* childTest, const juce::StringArray& variables)
{
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    juce::StringArray command { "/usr/bin/env", "-u", "CORVANE_NO_FX", "-u", "CORVANE_NO_WORLD", juce::String (childFlag) + "=" + flagValue };
    command.addArray (variables);
    command.addArray ({ self, juce::String ("--gtest_filter=EnvironmentSwitches.") + childTest });

    juce::ChildProcess child;
    if (! child.start (command))
        return "the child did not start";
    const auto output = child.readAllProcessOutput();
    child.waitForProcessToFinish (60000);
    if (child.getExitCode() != 0)
        return "the child failed: " + output;
    return output.fromFirstOccurrenceOf ("switches ", true, false).upToFirstOccurrenceOf ("\n", false, false);
}
} // namespace

// The child: reports the switches after a first block, then again after the
// environment changed.
TEST (EnvironmentSwitches, ChildReport)
{
    if (std::getenv (childFlag) == nullptr)
        GTEST_SKIP() << "runs as a child of EnvironmentSwitches.ReadOncePerProcessFromTheirExistence";

    CorvaneProcessor p;
    p.prepareToPlay (48000.0, 256);
    renderOneBlock (p);
    const bool fx = CorvaneProcessor::effectsSwitchedOff(), world = CorvaneProcessor::worldSwitchedOff();

    setenv ("CORVANE_NO_FX", "1", 1);
    unsetenv ("CORVANE_NO_WORLD");
    renderOneBlock (p);
    std::printf ("switches %d %d then %d %d\n", fx ? 1 : 0, world ? 1 : 0,
                 CorvaneProcessor::effectsSwitchedOff() ? 1 : 0, CorvaneProcessor::worldSwitchedOff() ? 1 : 0);
}

// The child of a preparation: the environment changes after the processor is
// prepared and before its first block; it reports what the block plays by.
TEST (EnvironmentSwitches, ChildReportAfterAPreparation)
{
    if (std::getenv (childFlag) == nullptr || std::strcmp (std::getenv (childFlag), "prepared") != 0)
        GTEST_SKIP() << "runs as a child of EnvironmentSwitches.ReadByThePreparationBeforeAnyBlock";

    CorvaneProcessor p;
    p.prepareToPlay (48000.0, 256);
    if (std::getenv ("CORVANE_NO_WORLD") != nullptr)
        unsetenv ("CORVANE_NO_WORLD");
    else
        setenv ("CORVANE_NO_WORLD", "1", 1);
    renderOneBlock (p);
    std::printf ("switches %d %d\n", CorvaneProcessor::effectsSwitchedOff() ? 1 : 0, CorvaneProcessor::worldSwitchedOff() ? 1 : 0);
}

TEST (EnvironmentSwitches, ReadByThePreparationBeforeAnyBlock)
{
    // The audio thread makes no look-up in the environment: the switches
    // are those of the environment the first processor was prepared in.
    struct Case { juce::StringArray variables; const char* report; };
    const Case cases[] {
        { {}, "switches 0 0" },
        { { "CORVANE_NO_WORLD=1" }, "switches 0 1" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (childReport ("prepared", "ChildReportAfterAPreparation", c.variables), c.report) << c.variables.joinIntoString (" ");
}

TEST (EnvironmentSwitches, ReadOncePerProcessFromTheirExistence)
{
    struct Case { juce::StringArray variables; const char* report; };
    const Case cases[] {
        { {}, "switches 0 0 then 0 0" },
        { { "CORVANE_NO_FX=0" }, "switches 1 0 then 1 0" },
        { { "CORVANE_NO_WORLD=" }, "switches 0 1 then 0 1" },
        { { "CORVANE_NO_FX=yes", "CORVANE_NO_WORLD=1" }, "switches 1 1 then 1 1" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (childReport ("1", "ChildReport", c.variables), c.report) << c.variables.joinIntoString (" ");
}
