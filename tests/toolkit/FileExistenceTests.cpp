#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include "tests/toolkit/ManualClock.h"
#include "toolkit/FileExistence.h"

namespace
{
struct ScratchFile
{
    juce::TemporaryFile temporary { ".wav" };
    const juce::File& file() const { return temporary.getFile(); }
    void write() const { ASSERT_TRUE (file().replaceWithText ("take")); }
};
} // namespace

// The answer is kept between ticks and asked of the disk again for another
// file, after forget, and once it is older than it may be kept.
TEST (FileExistence, AsksTheDiskOnlyForAnotherFileAForgetOrAnOldAnswer)
{
    ManualClock clock;
    ScratchFile take, other;
    take.write();
    other.write();

    FileExistence existence;
    EXPECT_FALSE (existence.existsAsFile (juce::File()));
    EXPECT_TRUE (existence.existsAsFile (take.file()));

    // Gone behind its back: still the kept answer on the next ticks ...
    ASSERT_TRUE (take.file().deleteFile());
    clock.advance (50.0);
    EXPECT_TRUE (existence.existsAsFile (take.file()));
    clock.advance (FileExistence::keptMs - 100.0);
    EXPECT_TRUE (existence.existsAsFile (take.file()));

    // ... until the answer is old enough.
    clock.advance (100.0);
    EXPECT_FALSE (existence.existsAsFile (take.file()));

    // Another file is asked about at once, and so is the first one again.
    EXPECT_TRUE (existence.existsAsFile (other.file()));
    EXPECT_FALSE (existence.existsAsFile (take.file()));

    // Written again: seen at once after a forget.
    take.write();
    EXPECT_FALSE (existence.existsAsFile (take.file()));
    existence.forget();
    EXPECT_TRUE (existence.existsAsFile (take.file()));

    // A clock that went back does not keep an answer for ever.
    ASSERT_TRUE (take.file().deleteFile());
    clock.advance (-10000.0);
    EXPECT_FALSE (existence.existsAsFile (take.file()));
}

// A folder of that name is not a file.
TEST (FileExistence, AFolderIsNoFile)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory);
    FileExistence existence;
    EXPECT_FALSE (existence.existsAsFile (folder));
}
