// Every text the editor places fits its room: the captions of its buttons,
// switches, boxes and labels on every page, in both layouts and both themes
// (the theme button's own caption changes with them), measured in the faces
// and with the narrowing the look and feel draws them with; and the texts it
// paints itself, glyph by glyph, at scale 1 and 2.

#include "tests/editor/EditorHarness.h"
#include "tests/toolkit/GlyphProbe.h"
#include "toolkit/FontCompat.h"

using editorharness::EditorTest;

namespace
{
// The look and feel narrows a caption down to this (and the framework a
// label's text, unless the label says otherwise) before it would cut it.
constexpr float narrowest = 0.7f;

bool shows (juce::Component& c, juce::Component& root)
{
    for (auto* p = &c; p != nullptr && p != &root; p = p->getParentComponent())
        if (! p->isVisible())
            return false;
    return true;
}

float widestLine (const juce::Font& font, const juce::String& text)
{
    float widest = 0.0f;
    for (const auto& line : juce::StringArray::fromLines (text))
        widest = juce::jmax (widest, fontcompat::getStringWidth (font, line));
    return widest;
}

// What does not fit: "where: text (needed > room)" for each text too wide
// for its room at the narrowest.
juce::StringArray misfitsOn (juce::Component& root, CorvaneLookAndFeel& laf, const juce::String& where, int& checked)
{
    juce::StringArray misfits;
    const auto check = [&] (const juce::String& text, float natural, float scale, float room)
    {
        ++checked;
        if (natural * scale > room + 0.5f)
            misfits.add (where + ": \"" + text + "\" (" + juce::String (natural * scale, 1) + " > " + juce::String (room, 1) + ")");
    };

    editorharness::forEachDescendant (root, [&] (juce::Component& c)
    {
        if (! shows (c, root))
            return;

        if (auto* button = dynamic_cast<juce::TextButton*> (&c))
        {
            auto text = button->getButtonText();
            if (text.length() > 1)
                text = text.toLowerCase();
            check (text, fontcompat::getStringWidth (laf.getTextButtonFont (*button, button->getHeight()), text), narrowest,
                   (float) (button->getWidth() - 4));
        }
        else if (auto* label = dynamic_cast<juce::Label*> (&c))
        {
            // Lines of figures narrow each line themselves, down to 0.6.
            const bool readout = label->getComponentID() == CorvaneLookAndFeel::readoutId;
            const auto font = label->getFont();
            const auto area = label->getBorderSize().subtractedFrom (label->getLocalBounds());
            const bool oneLine = (float) area.getHeight() < 2.0f * font.getHeight();

            if (label->getText().isNotEmpty() && (oneLine || readout) && ! label->isBeingEdited())
                check (label->getText(), widestLine (font, label->getText()),
                       readout ? 0.6f : (label->getMinimumHorizontalScale() > 0.0f ? label->getMinimumHorizontalScale() : narrowest),
                       (float) area.getWidth());
        }
    });

    return misfits;
}
} // namespace

TEST_F (EditorTest, EveryCaptionFitsItsRoomOnEveryPageInBothLayoutsAndThemes)
{
    auto& laf = dynamic_cast<CorvaneLookAndFeel&> (editor->getLookAndFeel());
    juce::StringArray misfits;
    int checked = 0;

    for (bool night : { true, false })
    {
        editor->applyTheme (night);

        for (bool orrery : { false, true })
        {
            editor->setOrreryView (orrery);

            for (int page : { synthPage, drumsPage, sequencerPage, matrixPage, worldPage, fxPage, loopsPage, orbitPage })
            {
                editor->showPage (page);
                misfits.addArray (misfitsOn (canvas(), laf, juce::String (night ? "night" : "day") + (orrery ? " orrery" : "")
                                                              + " page " + juce::String (page), checked));
            }
        }

        // The tour's card, on each of its steps.
        editor->setOrreryView (false);
        editor->toggleTour();
        for (int step = 0; step < editor->getTour().getNumSteps(); ++step)
        {
            editor->getTour().showStep (step);
            misfits.addArray (misfitsOn (editor->getTour(), laf, "tour step " + juce::String (step + 1), checked));
        }
        editor->toggleTour();
    }

    misfits.removeDuplicates (false);
    EXPECT_GT (checked, 1000) << "the captions were not found";
    EXPECT_TRUE (misfits.isEmpty()) << misfits.joinIntoString ("\n");
}

// The subtitle of the top bar ends before the SYNTH button beside it, whole
// (every letter drawn, no ellipsis), at scale 1 and 2.
TEST_F (EditorTest, TheSubtitleEndsBeforeTheSynthButton)
{
    const auto synth = topBarButton ("SYNTH")->getBounds();

    for (float scale : { 1.0f, 2.0f })
    {
        // The plate as it is drawn into the image the canvas shows.
        const auto glyphs = glyphprobe::glyphsOf (1300, 960, scale, [this] (juce::Graphics& g)
        {
            dynamic_cast<CorvaneEditor::Backdrop&> (canvas()).drawPlate (g);
        });
        const auto subtitle = glyphprobe::within (glyphs, juce::Rectangle<float> (240.0f, 8.0f, 200.0f, 32.0f) * scale);

        EXPECT_EQ (subtitle.size(), juce::String ("attunedtothesky").length()) << scale;
        EXPECT_LE (glyphprobe::extentOf (subtitle).getRight(), (float) synth.getX() * scale) << scale;
        EXPECT_GE (glyphprobe::extentOf (subtitle).getX(), 246.0f * scale) << scale;
    }
}

// The body names of the ORBIT page's list, "mercury" and "neptune" the
// longest, stand whole in their column, at scale 1 and 2.
TEST_F (EditorTest, TheBodyNamesStandWholeInTheirColumn)
{
    editor->showPage (orbitPage);
    auto& panel = *findOnCanvas<OrbitPanel>();
    const auto bodies = panel.getBodiesArea();
    const juce::Rectangle<float> column ((float) bodies.getX() + 30.0f, (float) bodies.getY() + 30.0f, 44.0f,
                                         (float) bodies.getHeight() - 30.0f);
    int letters = 0;
    for (auto* name : { "sun", "moon", "mercury", "venus", "mars", "jupiter", "saturn", "uranus", "neptune" })
        letters += juce::String (name).length();

    for (float scale : { 1.0f, 2.0f })
    {
        // The cards as they are drawn into the image the panel shows.
        const auto glyphs = glyphprobe::glyphsOf (panel.getWidth(), panel.getHeight(), scale, [&panel] (juce::Graphics& g)
        {
            if (panel.isDirty())
                panel.recompute();
            panel.paintCards (g);
        });
        const auto names = glyphprobe::within (glyphs, column * scale);

        EXPECT_EQ ((int) names.size(), letters) << scale;
        EXPECT_LE (glyphprobe::extentOf (names).getRight(), column.getRight() * scale + 0.5f) << scale;
    }
}
