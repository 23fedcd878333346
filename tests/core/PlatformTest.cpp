/*
 * Checks the environment lookup, the search for the documents folder and the tick counter. The
 * folder tests steer the search through HOME and XDG_CONFIG_HOME, so the result does not depend on
 * the machine's own folders.
 */
#include "core/Platform.h"

#include "tests/support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST (Platform, UnsetAndEmptyVariablesDiffer)
{
    {
        ScopedEnv env ("CORVANE_TEST_VARIABLE", nullptr);
        EXPECT_FALSE (getEnvironmentVariable ("CORVANE_TEST_VARIABLE").has_value());
    }
    {
        ScopedEnv env ("CORVANE_TEST_VARIABLE", "");
        auto value = getEnvironmentVariable ("CORVANE_TEST_VARIABLE");
        // Stops here if there is no value, since the next line dereferences the optional.
        ASSERT_TRUE (value.has_value());
        EXPECT_TRUE (value->isEmpty());
    }
    {
        ScopedEnv env ("CORVANE_TEST_VARIABLE", "0");
        EXPECT_EQ (*getEnvironmentVariable ("CORVANE_TEST_VARIABLE"), "0");
    }
}

TEST (Platform, DocumentsFolderFollowsTheUserDirs)
{
    // Supplies only an unused path; the directory is created there by the test.
    juce::TemporaryFile tempHome;
    auto home = tempHome.getFile();
    ASSERT_TRUE (home.createDirectory());
    auto papers = home.getChildFile ("Papiers");
    ASSERT_TRUE (papers.createDirectory());
    home.getChildFile (".config").createDirectory();
    home.getChildFile (".config/user-dirs.dirs")
        .replaceWithText ("# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Papiers\"\n");

    ScopedEnv homeEnv ("HOME", home.getFullPathName().toRawUTF8());
    // Unset, so that the search falls back to .config under the temporary home.
    ScopedEnv configEnv ("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ (getDocumentsFolder(), papers);

    // Without the user-dirs entry, ~/Documents when it exists.
    home.getChildFile (".config/user-dirs.dirs").deleteFile();
    // With neither the entry nor a Documents folder, the result is an empty File.
    EXPECT_EQ (getDocumentsFolder(), juce::File());
    home.getChildFile ("Documents").createDirectory();
    EXPECT_EQ (getDocumentsFolder(), home.getChildFile ("Documents"));

    home.deleteRecursively();
}

TEST (Platform, NoHomeMeansNoDocumentsFolder)
{
    ScopedEnv homeEnv ("HOME", nullptr);
    EXPECT_EQ (getDocumentsFolder(), juce::File());
    // An empty HOME must count as no home, just like an unset one.
    ScopedEnv emptyHome ("HOME", "");
    EXPECT_EQ (getDocumentsFolder(), juce::File());
}

TEST (Platform, HighResolutionCounterMovesForward)
{
    const auto a = getHighResolutionTicks();
    // At more than 1000 ticks a second, 2 ms spans at least two ticks, so the strict comparison
    // holds.
    juce::Thread::sleep (2);
    const auto b = getHighResolutionTicks();
    EXPECT_GT (b, a);
    EXPECT_GT (getHighResolutionTicksPerSecond(), 1000);
}
