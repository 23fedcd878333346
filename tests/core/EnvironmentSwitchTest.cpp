// "CORVANE_NO_FX" and "CORVANE_NO_WORLD": read once per process, from their
// existence alone. Each case runs in a process of its own.
#include "core/CorvaneProcessor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace
{
const char* childFlag = "MERIDANE_SWITCH_CHILD";

void renderOneBlock (CorvaneProcessor& p)
{
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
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

TEST (EnvironmentSwitches, ReadOncePerProcessFromTheirExistence)
{
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    struct Case { juce::StringArray variables; const char* report; };
    const Case cases[] {
        { {}, "switches 0 0 then 0 0" },
        { { "CORVANE_NO_FX=0" }, "switches 1 0 then 1 0" },
        { { "CORVANE_NO_WORLD=" }, "switches 0 1 then 0 1" },
        { { "CORVANE_NO_FX=yes", "CORVANE_NO_WORLD=1" }, "switches 1 1 then 1 1" },
    };

    for (const auto& c : cases)
    {
        juce::StringArray command { "/usr/bin/env", "-u", "CORVANE_NO_FX", "-u", "CORVANE_NO_WORLD", juce::String (childFlag) + "=1" };
        command.addArray (c.variables);
        command.addArray ({ self, "--gtest_filter=EnvironmentSwitches.ChildReport" });

        juce::ChildProcess child;
        ASSERT_TRUE (child.start (command));
        const auto output = child.readAllProcessOutput();
        child.waitForProcessToFinish (60000);
        EXPECT_EQ (child.getExitCode(), 0u) << output;

        const auto line = output.fromFirstOccurrenceOf ("switches ", true, false).upToFirstOccurrenceOf ("\n", false, false);
        EXPECT_EQ (line, c.report) << c.variables.joinIntoString (" ");
    }
}
