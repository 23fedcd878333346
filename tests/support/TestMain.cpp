#include "tests/support/DisplayGiven.h"
#include "tests/support/TestArtifacts.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>

// Every test program runs with the framework initialised once for the whole
// run (message manager, GUI singletons), so that objects which start timers or
// post messages behave as they do in the instrument. Fixtures may hold their
// own initialiser as well; the framework counts them.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // The first processor of a test program opens the instrument's log: it
    // goes with the other artifacts, not into the documents folder of whoever
    // runs the tests.
    ::setenv ("CORVANE_LOG_DIR", getTestArtifactsFolder().getChildFile ("logs").getFullPathName().toRawUTF8(), 0);
    testdisplay::keepOffUnnamedDisplays();

    juce::ScopedJuceInitialiser_GUI framework;
    return RUN_ALL_TESTS();
}
