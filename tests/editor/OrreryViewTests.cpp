#include "tests/editor/EditorHarness.h"

using editorharness::EditorTest;

namespace
{
const char* const innerRing[] { "OSC 1", "OSC 2", "UNISON" };
const char* const outerRing[] { "FILTER", "AMP ENV", "FILTER ENV", "DRIFT / VOICE" };

class OrreryTest : public EditorTest
{
protected:
    // Opens the editor again on the state as it is, with or without the
    // view's property.
    void reopen (const juce::var& orreryView)
    {
        closeEditor();
        if (orreryView.isVoid())
            processor.parameters.state.removeProperty ("orreryView", nullptr);
        else
            processor.setStateProperty ("orreryView", orreryView);
        openEditor();
    }

    std::vector<SectionComponent*> ring (const char* const (&titles)[3]) { return { group (titles[0]), group (titles[1]), group (titles[2]) }; }
    std::vector<SectionComponent*> ring (const char* const (&titles)[4])
    {
        return { group (titles[0]), group (titles[1]), group (titles[2]), group (titles[3]) };
    }

    juce::Button& orreryButton() { return *topBarButton ("ORRERY"); }

    bool showsTheOrrery()
    {
        for (auto* title : { "OSC 1", "OSC 2", "UNISON", "FILTER", "AMP ENV", "FILTER ENV", "DRIFT / VOICE" })
            if (! group (title)->isRingMode() || group (title)->getBounds() != juce::Rectangle<int> (0, 0, 1300, 960))
                return false;

        auto* sky = findOnCanvas<AstroPanel>();
        return sky->isOrreryLayout() && sky->getBounds() == juce::Rectangle<int> (0, 40, 1300, 846)
               && keyboard().getBounds() == juce::Rectangle<int> (8, 886, 1284, 66)
               && group ("CONSTELLATION")->getBounds() == juce::Rectangle<int> (62, 336, 150, 352)
               && findOnCanvas<MapStrip>()->getBounds() == juce::Rectangle<int> (14, 700, 246, 150);
    }

    bool showsTheNormalLayout()
    {
        for (auto* title : { "OSC 1", "OSC 2", "UNISON", "FILTER", "AMP ENV", "FILTER ENV", "DRIFT / VOICE" })
            if (group (title)->isRingMode())
                return false;

        auto* sky = findOnCanvas<AstroPanel>();
        bool selfClicks = false, childClicks = false;
        sky->getInterceptsMouseClicks (selfClicks, childClicks);
        return ! sky->isOrreryLayout() && selfClicks && childClicks && sky->getBounds() == juce::Rectangle<int> (732, 40, 560, 547)
               && group ("OSC 1")->getBounds() == juce::Rectangle<int> (8, 104, 359, 260)
               && keyboard().getBounds() == juce::Rectangle<int> (8, 892, 718, 60);
    }

    bool storedView() { return processor.parameters.state.getProperty ("orreryView"); }
};

// Each group's arc and the gaps between them: equal gaps of 0.9 units, 0.55
// units from the offset to the first group, and all of it one full turn.
void expectRingFillsTheCircle (const std::vector<SectionComponent*>& groups, float offset)
{
    float weights = 0.0f;
    for (auto* g : groups)
        weights += g->getTotalRingWeight();

    const float unit = 360.0f / (weights + 0.9f * (float) groups.size());
    float total = 0.0f;

    EXPECT_NEAR (groups.front()->getRingStart(), 0.55f * unit - 90.0f + offset, 1.0e-3f);

    for (size_t i = 0; i < groups.size(); ++i)
    {
        const auto* g = groups[i];
        const auto* next = groups[(i + 1) % groups.size()];
        EXPECT_NEAR (g->getRingSpan(), g->getTotalRingWeight() * unit, 1.0e-3f) << g->getName();

        const float gap = std::fmod (next->getRingStart() - (g->getRingStart() + g->getRingSpan()) + 720.0f, 360.0f);
        EXPECT_NEAR (gap, 0.9f * unit, 1.0e-3f) << "after " << g->getName();
        total += g->getRingSpan() + gap;
    }

    EXPECT_NEAR (total, 360.0f, 1.0e-3f);
}

// Where a control or caption draws: a caption's text centred in its box, a
// knob without a value box its round dial (the square inside it), anything
// else its bounds.
juce::Rectangle<int> inkArea (juce::Component& c)
{
    if (auto* caption = dynamic_cast<juce::Label*> (&c))
    {
        const auto width = (int) std::ceil (caption->getLookAndFeel().getLabelFont (*caption).getStringWidthFloat (caption->getText()));
        return caption->getBounds().withSizeKeepingCentre (juce::jmin (width, caption->getWidth()), caption->getHeight());
    }

    if (auto* knob = dynamic_cast<juce::Slider*> (&c); knob != nullptr && knob->getTextBoxPosition() == juce::Slider::NoTextBox
                                                        && knob->isRotary())
    {
        const auto side = (int) ((float) juce::jmin (knob->getWidth(), knob->getHeight()) / std::sqrt (2.0f));
        return knob->getBounds().withSizeKeepingCentre (side, side);
    }

    return c.getBounds();
}

// Two components of the canvas lying over each other, in canvas units.
::testing::AssertionResult noneOverlap (const std::vector<std::pair<juce::String, juce::Rectangle<int>>>& parts)
{
    for (size_t i = 0; i < parts.size(); ++i)
        for (size_t j = i + 1; j < parts.size(); ++j)
            if (parts[i].second.intersects (parts[j].second))
                return ::testing::AssertionFailure() << parts[i].first << " " << parts[i].second.toString() << " overlaps "
                                                     << parts[j].first << " " << parts[j].second.toString();
    return ::testing::AssertionSuccess();
}
} // namespace

TEST_F (OrreryTest, AStateWithoutTheViewOpensInItAndKeepsIt)
{
    reopen ({});

    EXPECT_TRUE (editor->isOrreryView());
    EXPECT_TRUE (processor.parameters.state.hasProperty ("orreryView"));
    EXPECT_TRUE (storedView());
    EXPECT_TRUE (orreryButton().getToggleState());
    EXPECT_TRUE (showsTheOrrery());
    EXPECT_FALSE (processor.undoManager.canUndo()) << "the view is no undo step";

    // The tabs stand in a column; the ORBIT tab keeps its place.
    for (int j = 0; j < 7; ++j)
        EXPECT_EQ (tab (juce::StringArray { "SYNTH", "DRUMS", "SEQUENCER", "MATRIX", "WORLD", "FX", "LOOPS" }[j])->getBounds(),
                   juce::Rectangle<int> (14, 66 + 26 * j, 110, 24));
    EXPECT_EQ (tab ("ORBIT")->getBounds(), juce::Rectangle<int> (78, 40, 66, 28));
    EXPECT_EQ (orreryButton().getBounds(), juce::Rectangle<int> (14, 296, 90, 24));
    EXPECT_EQ (topBarButton ("TOUR")->getBounds(), juce::Rectangle<int> (112, 296, 70, 24));

    // The sky page lies in front of the rings, the map in front of it.
    auto& children = canvas().getChildren();
    const int sky = children.indexOf (findOnCanvas<AstroPanel>()), map = children.indexOf (findOnCanvas<MapStrip>());
    EXPECT_GT (sky, children.indexOf (group ("FILTER")));
    EXPECT_GT (map, sky);

    // The drum pads wait at their place under the rings; in Drums mode an
    // editor opened in the orrery shows them at once.
    EXPECT_EQ (findOnCanvas<DrumPads>()->getBounds(), juce::Rectangle<int> (8, 892, 718, 60));
    processor.setParameterValue ("engine_mode", 1.0f);
    reopen ({});
    EXPECT_TRUE (findOnCanvas<DrumPads>()->isVisible());
    EXPECT_FALSE (keyboard().isVisible());
    processor.setParameterValue ("engine_mode", 0.0f);

    reopen (false);
    EXPECT_FALSE (editor->isOrreryView());
    EXPECT_FALSE (storedView());
    EXPECT_TRUE (showsTheNormalLayout());
}

TEST_F (OrreryTest, OnlyTheSynthPageIsAnOrrery)
{
    reopen (true);

    editor->showPage (fxPage);
    EXPECT_TRUE (showsTheNormalLayout());
    EXPECT_FALSE (orreryButton().getToggleState());
    EXPECT_TRUE (editor->isOrreryView()) << "the choice stays";

    editor->showPage (synthPage);
    EXPECT_TRUE (showsTheOrrery());
    EXPECT_TRUE (orreryButton().getToggleState());
}

TEST_F (OrreryTest, TheButtonTurnsTheViewOnAndOffAndTheStateFollows)
{
    editor->showPage (matrixPage);

    orreryButton().triggerClick();
    widgetharness::deliverMessages();
    EXPECT_EQ (editor->getCurrentPage(), synthPage) << "turning it on elsewhere goes to SYNTH";
    EXPECT_TRUE (tab ("SYNTH")->getToggleState());
    EXPECT_TRUE (showsTheOrrery());
    EXPECT_TRUE (storedView());

    orreryButton().triggerClick();
    widgetharness::deliverMessages();
    EXPECT_FALSE (editor->isOrreryView());
    EXPECT_FALSE (storedView());
    EXPECT_TRUE (showsTheNormalLayout());
    EXPECT_EQ (editor->getCurrentPage(), synthPage);

    editor->showPage (worldPage);
    editor->setOrreryView (false);
    EXPECT_EQ (editor->getCurrentPage(), worldPage) << "turning it off stays on the page";
}

TEST_F (OrreryTest, EachRingIsDividedByItsGroupsWeightsAndGaps)
{
    reopen (true);

    expectRingFillsTheCircle (ring (innerRing), 38.0f);
    expectRingFillsTheCircle (ring (outerRing), 0.0f);

    for (auto* g : ring (innerRing))
        EXPECT_TRUE (g->isRingMode());

    // A heavier control takes its share from every group of its ring.
    const float oscSpan = group ("OSC 1")->getRingSpan(), unisonSpan = group ("UNISON")->getRingSpan();
    group ("OSC 1")->setRingWeights ({ "osc1_octave" }, 3.0f);
    editor->layoutDesktop();
    expectRingFillsTheCircle (ring (innerRing), 38.0f);
    EXPECT_GT (group ("OSC 1")->getRingSpan(), oscSpan);
    EXPECT_LT (group ("UNISON")->getRingSpan(), unisonSpan);
}

// What a musician sees on the SYNTH page: no control or caption over
// another, in either layout, and every knob's value box as wide as its text
// needs.
TEST_F (OrreryTest, NoControlOrCaptionLiesOverAnother)
{
    for (bool orrery : { false, true })
    {
        SCOPED_TRACE (orrery ? "orrery" : "normal");
        editor->setOrreryView (orrery);

        std::vector<std::pair<juce::String, juce::Rectangle<int>>> parts;

        for (auto* title : { "OSC 1", "OSC 2", "UNISON", "FILTER", "AMP ENV", "FILTER ENV", "DRIFT / VOICE", "CONSTELLATION" })
        {
            auto* g = group (title);
            for (auto* child : g->getChildren())
                if (child->isVisible() && ! child->getBounds().isEmpty())
                    parts.emplace_back (juce::String (title) + "/" + (child->getComponentID().isNotEmpty() ? child->getComponentID()
                                                                                                           : child->getName()),
                                        inkArea (*child) + g->getPosition());

            for (auto* knob : widgetharness::childrenOfType<juce::Slider> (*g))
            {
                if (knob->getTextBoxPosition() == juce::Slider::NoTextBox)
                    continue;

                for (auto* box : widgetharness::childrenOfType<juce::Label> (*knob))
                {
                    const auto border = box->getBorderSize();
                    const float needed = box->getLookAndFeel().getLabelFont (*box).getStringWidthFloat (box->getText());
                    EXPECT_GE ((float) (box->getWidth() - border.getLeftAndRight()), needed)
                        << title << " " << knob->getComponentID() << " " << box->getText();
                }
            }
        }

        // Captions carry the group's name with their item's; their texts
        // differ from the controls' names.
        EXPECT_TRUE (noneOverlap (parts));
    }
}

// The synth page in both layouts and themes, for a person to look at: the
// SYNTH tab carries the accent where the layout puts it, and every knob of
// the page's groups leaves its ink where the layout puts the knob.
TEST_F (OrreryTest, SnapshotsOfTheSynthPageInBothLayoutsAndThemes)
{
    for (bool night : { true, false })
    {
        editor->applyTheme (night);
        const auto& palette = getPalette();

        for (bool orrery : { false, true })
        {
            editor->setOrreryView (orrery);
            const auto image = paintprobe::paint (*editor);
            const juce::String what = juce::String (orrery ? "orrery " : "normal ") + (night ? "night" : "day");

            auto* synthTab = tab ("SYNTH");
            ASSERT_NE (synthTab, nullptr);
            EXPECT_GT (paintprobe::countNear (image, editor->getLocalArea (synthTab, synthTab->getLocalBounds()), palette[6], 60), 20)
                << what;

            int knobs = 0;
            for (auto* title : { "OSC 1", "OSC 2", "UNISON", "FILTER", "AMP ENV", "FILTER ENV", "DRIFT / VOICE" })
                for (auto* knob : widgetharness::childrenOfType<juce::Slider> (*group (title)))
                {
                    if (! knob->isVisible() || knob->getWidth() < 20)
                        continue;
                    ++knobs;
                    const auto area = editor->getLocalArea (knob, knob->getLocalBounds());

                    // A knob without effect is shown dimmed: its ink lies
                    // over the ground at the knob's alpha, and so nearer it.
                    const float alpha = knob->getAlpha();
                    const auto ground = image.getPixelAt (area.getX(), area.getY());
                    const auto ink = ground.interpolatedWith (palette[3], alpha);
                    const int tolerance = juce::roundToInt (60.0f * alpha);
                    const auto inked = paintprobe::countPixels (image, area, [&] (juce::Colour c)
                    {
                        return paintprobe::near (c, ink, tolerance) && ! paintprobe::near (c, ground, 8);
                    });
                    EXPECT_GT (inked, 20) << what << ": " << title << " " << knob->getComponentID() << " alpha " << alpha;
                }
            EXPECT_GE (knobs, 30) << what;

            const auto name = juce::String ("editor-synth-") + (orrery ? "orrery" : "normal") + "-" + (night ? "night" : "day") + ".png";
            EXPECT_TRUE (paintprobe::saveArtifact (image, name).existsAsFile());
            EXPECT_TRUE (paintprobe::saveArtifact (paintprobe::paintScaled (*editor, 2.0f), name.replace (".png", "@2x.png")).existsAsFile());
        }
    }
}
