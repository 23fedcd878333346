#include "tests/editor/EditorHarness.h"
#include "tests/worldlayers/WorldLayersTestSupport.h"

using editorharness::EditorTest;

// The buttons of the top bar and of the WORLD MIX group that act on the
// processor: STRIKE, AUX... and what they report on the sky page's status
// line.

namespace
{
juce::Button& worldMixButton (SectionComponent& group, const juce::String& text)
{
    for (auto* b : widgetharness::childrenOfType<juce::TextButton> (group))
        if (b->getButtonText() == text)
            return *b;

    ADD_FAILURE() << "no " << text << " in " << group.getName();
    static juce::TextButton none;
    return none;
}

int pendingStrikes (CorvaneProcessor& p)
{
    int n = 0;
    for (auto& slot : p.strikeRequests)
        n += slot.flag.load() != 0 ? 1 : 0;
    return n;
}
} // namespace

TEST_F (EditorTest, FiveStrikesInOneBlockQueueFourAndTheFifthFindsTheSkyBusy)
{
    auto& page = *findOnCanvas<AstroPanel>();
    auto& strike = worldMixButton (*group ("WORLD MIX"), "STRIKE");
    editor->showPage (worldPage);

    // The button's own click runs the message loop, in which the sky page's
    // refresh may put the engine's status back: the status line is read
    // after the action alone.
    widgetharness::click (strike);
    EXPECT_EQ (pendingStrikes (processor), 1);
    processor.strikeRequests[0].flag.store (0);

    for (int click = 1; click <= 4; ++click)
    {
        editor->triggerTestLightning();
        EXPECT_EQ (pendingStrikes (processor), click);

        const auto& slot = processor.strikeRequests[click - 1];
        const float distance = slot.distance.load();
        EXPECT_EQ (page.getStatusText(), "lightning " + juce::String (distance, 1) + " km off - the crack, then the roll");
        EXPECT_GE (slot.strength.load(), 0.85f);
        EXPECT_LT (slot.strength.load(), 1.0f);

        const float bearing = slot.bearing.load();
        EXPECT_EQ (bearing, std::floor (bearing)) << "whole degrees";
        EXPECT_GE (bearing, 0.0f);
        EXPECT_LE (bearing, 359.0f);
    }

    editor->triggerTestLightning();
    EXPECT_EQ (pendingStrikes (processor), 4) << "nothing more is queued";
    EXPECT_EQ (page.getStatusText(), "the sky is busy - four strikes are still on their way");

    // The audio thread's next block takes the four; a strike fits again.
    processor.setPlayConfigDetails (0, 2, 48000.0, 512);
    processor.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    EXPECT_EQ (pendingStrikes (processor), 0);

    editor->triggerTestLightning();
    EXPECT_EQ (pendingStrikes (processor), 1);
    EXPECT_TRUE (page.getStatusText().startsWith ("lightning "));
    processor.releaseResources();
}

TEST_F (EditorTest, AStrikeIsAlwaysBetweenPointEightAndThreePointFourKilometresOff)
{
    auto& page = *findOnCanvas<AstroPanel>();
    float nearest = 10.0f, farthest = 0.0f;

    for (int i = 0; i < 400; ++i)
    {
        editor->triggerTestLightning();
        auto& slot = processor.strikeRequests[0];
        const float d = slot.distance.load();
        nearest = std::min (nearest, d);
        farthest = std::max (farthest, d);

        const auto reported = page.getStatusText().fromFirstOccurrenceOf ("lightning ", false, false)
                                                  .upToFirstOccurrenceOf (" km", false, false);
        EXPECT_EQ (reported, juce::String (d, 1));
        slot.flag.store (0);
    }

    EXPECT_GE (nearest, 0.8f);
    EXPECT_LE (farthest, 3.4f);
    EXPECT_LT (nearest, 1.0f) << "the draws spread over the range";
    EXPECT_GT (farthest, 3.2f);
}

TEST_F (EditorTest, AnAuxTextureReportsItsNameAndAFileThatFailsSaysSo)
{
    auto& page = *findOnCanvas<AstroPanel>();
    ScratchFolder scratch;

    const auto whale = WorldLayersTest::writeWav (scratch / "whale.song.wav", 48000.0, 1, 4800, 0.3f);
    editor->loadAuxTextureFrom (whale);
    EXPECT_EQ (page.getStatusText(), "aux texture: whale.song (raise the AUX fader to hear it)");
    EXPECT_EQ (processor.auxDisplayName, "whale.song");

    // No sound in it, or too little: the earlier texture stays and is not
    // reported as loaded.
    const auto text = scratch / "notes.wav";
    text.replaceWithText ("not a sound");
    const auto blip = WorldLayersTest::writeWav (scratch / "blip.wav", 48000.0, 1, 200, 0.3f);

    for (const auto& bad : { text, blip })
    {
        editor->loadAuxTextureFrom (bad);
        EXPECT_EQ (page.getStatusText(), "aux texture: could not load " + bad.getFileName());
        EXPECT_EQ (processor.auxDisplayName, "whale.song");
        EXPECT_EQ (processor.parameters.state.getProperty ("auxTexturePath").toString(), whale.getFullPathName());
    }
}
