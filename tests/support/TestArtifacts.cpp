/*
 * Takes the artifacts folder from MERIDANE_TEST_ARTIFACTS, or a fixed name under the temp
 * directory when that is unset or empty, and creates it.
 */
#include "tests/support/TestArtifacts.h"

#include <cstdlib>

juce::File getTestArtifactsFolder()
{
    juce::File folder;
    if (const char* path = std::getenv ("MERIDANE_TEST_ARTIFACTS"); path != nullptr && *path != 0)
        folder = juce::File (juce::String::fromUTF8 (path));
    else
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("meridane-test-artifacts");

    folder.createDirectory();
    return folder;
}
