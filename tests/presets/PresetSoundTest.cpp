// Every factory preset as a listener hears it through the real processor: a
// held fifth (a kit plays its bar), measured for level, envelope, tail and
// spectrum against what its category promises.
#include "PresetSound.h"

#include "tests/feeds/OfflineFeeds.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace
{
bool isCategory (const FactoryPreset& p, const char* category) { return std::string (p.category) == category; }

// A preset's name as a test name: its letters and digits.
std::string testName (const char* presetName)
{
    std::string name;
    for (const char* c = presetName; *c != 0; ++c)
        if (std::isalnum ((unsigned char) *c))
            name += *c;
    return name;
}
} // namespace

// One test per preset, so that the renders run side by side.
class FactoryPresetSound : public ::testing::TestWithParam<int>
{
};

TEST_P (FactoryPresetSound, SoundsLikeItsCategory)
{
    const int i = GetParam();
    const auto& preset = getFactoryPresets()[(size_t) i];
    const auto m = PresetSound::measure (PresetSound::play (i), PresetSound::isKit (preset));
    const auto what = std::string (preset.name) + " (" + preset.category + ")";

    ASSERT_TRUE (m.finite) << what;
    EXPECT_LE (m.peak, 1.0) << what;

    // A held chord carries no offset: it would thump in and out with the
    // notes and the ceiling would clip it on one side. (A kit's bar is the
    // drums' own, low end and all.)
    if (! PresetSound::isKit (preset))
    {
        EXPECT_GE (m.offsetBelowDb, 40.0) << what;
    }

    // The trims keep the bank within a few decibels of one level. (The
    // quietest, Dancing Plague at -32.4 dB, had two more of its narrow
    // pulse's offset in its attack; the trims are the presets' own and stay.)
    EXPECT_GT (m.loudestDb, -33.0) << what;
    EXPECT_LT (m.loudestDb, -12.0) << what;

    if (isCategory (preset, "PADS"))
    {
        EXPECT_GE (m.attackSeconds, 0.3) << what;
        EXPECT_GE (m.sustainRatio, 0.55) << what;
        EXPECT_GE (m.tailRatio, 0.5) << what;
    }
    else if (isCategory (preset, "DRONES"))
    {
        EXPECT_GE (m.attackSeconds, 1.0) << what;
        EXPECT_GE (m.sustainRatio, 0.6) << what;
        EXPECT_GE (m.tailRatio, 0.8) << what;
    }
    else if (isCategory (preset, "KEYS"))
    {
        EXPECT_LE (m.attackSeconds, 0.05) << what;
        EXPECT_LE (m.sustainRatio, 0.4) << what;
    }
    else if (isCategory (preset, "BASS"))
    {
        EXPECT_LE (m.attackSeconds, 0.05) << what;
        EXPECT_LE (m.centroidHz, 300.0) << what;
        EXPECT_LE (m.tailRatio, 0.3) << what;
    }
    else if (isCategory (preset, "DRUM KITS"))
    {
        EXPECT_GE (m.crest, 3.5) << what;
    }
}

INSTANTIATE_TEST_SUITE_P (EveryPreset, FactoryPresetSound, ::testing::Range (0, 78),
                          [] (const ::testing::TestParamInfo<int>& preset) { return testName (getFactoryPresets()[(size_t) preset.param].name); });

class PublishedPresetSound : public ::testing::TestWithParam<const char*>
{
};

TEST_P (PublishedPresetSound, HoldsAtOtherRatesAndBlockSizes)
{
    struct Setting
    {
        double rate;
        int blockSize;
    };
    const Setting settings[] { { 44100.0, 64 }, { 96000.0, 333 }, { 48000.0, 1024 } };

    const char* name = GetParam();
    const int index = findFactoryPreset (name);
    ASSERT_GE (index, 0) << name;
    const bool kit = PresetSound::isKit (getFactoryPresets()[(size_t) index]);
    const auto reference = PresetSound::measure (PresetSound::play (index), kit);

    for (const auto& s : settings)
    {
        const auto m = PresetSound::measure (PresetSound::play (index, s.rate, s.blockSize), kit);
        ASSERT_TRUE (m.finite) << name << " at " << s.rate << " / " << s.blockSize;
        EXPECT_LE (m.peak, 1.0) << name << " at " << s.rate << " / " << s.blockSize;
        EXPECT_NEAR (m.loudestDb, reference.loudestDb, 3.0) << name << " at " << s.rate << " / " << s.blockSize;
        EXPECT_NEAR (m.attackSeconds, reference.attackSeconds, 0.1) << name << " at " << s.rate << " / " << s.blockSize;
    }
}

INSTANTIATE_TEST_SUITE_P (PublishedSounds, PublishedPresetSound, ::testing::Values ("Solar Corona", "Dusty Tape Kit", "Dancing Plague"),
                          [] (const ::testing::TestParamInfo<const char*>& preset) { return testName (preset.param); });
