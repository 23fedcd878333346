// Text typed into the value boxes of the editor's knobs and sliders, on a
// real processor and its editor: text that is no number leaves the value as
// it was, a number beyond the range is held to its end, the box shows the
// value the sound uses, and the control goes on working, typed or dragged.

#include "tests/editor/EditorHarness.h"
#include "tests/support/HeadlessWindow.h"

#include "toolkit/PhoneSlider.h"
#include "views/AstroPanel.h"

#include <cmath>

using editorharness::EditorTest;

namespace
{
// Types the text into the slider's value box and leaves it, as a user does
// after a click on it; the box takes the text then, as it does on Return.
void typeInto (juce::Slider& slider, const juce::String& text)
{
    auto labels = widgetharness::childrenOfType<juce::Label> (slider);
    ASSERT_EQ (labels.size(), 1u) << slider.getComponentID();
    auto& box = *labels.front();

    box.showEditor();
    auto* editor = box.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr) << slider.getComponentID();
    editor->setText (text, false);
    box.hideEditor (false);
    ASSERT_EQ (box.getCurrentTextEditor(), nullptr) << "the box never took " << text;
}

juce::String boxText (juce::Slider& slider)
{
    return widgetharness::childrenOfType<juce::Label> (slider).front()->getText();
}

// A drag upwards, the way a knob or a vertical slider is turned up (a
// horizontal slider is dragged to the right).
void dragUp (juce::Slider& slider)
{
    const auto centre = slider.getLocalBounds().getCentre().toFloat();
    const bool horizontal = slider.getSliderStyle() == juce::Slider::LinearHorizontal;
    const auto end = centre + (horizontal ? juce::Point<float> (30.0f, 0.0f) : juce::Point<float> (0.0f, -30.0f));

    slider.mouseDown (widgetharness::mouseEventAt (slider, centre));
    slider.mouseDrag (widgetharness::mouseEventAt (slider, end));
    slider.mouseUp (widgetharness::mouseEventAt (slider, end));
}

// The editor in a window, so that a value box's editor takes the keyboard
// focus as it does for a user.
class ValueBoxTest : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        window = std::make_unique<HeadlessWindow> (*editor);
    }

    void TearDown() override
    {
        window.reset();
        EditorTest::TearDown();
    }

    // The slider of the editor bound to the parameter.
    juce::Slider* sliderFor (const juce::String& id)
    {
        for (auto* s : editorharness::descendantsOfType<PhoneSlider> (canvas()))
            if (s->getComponentID() == id)
                return s;

        // The sky page's SKY slider carries no ID of its own.
        if (id == "astro_influence")
            if (auto* page = findOnCanvas<AstroPanel>())
                if (auto sliders = editorharness::descendantsOfType<PhoneSlider> (*page); sliders.size() == 1)
                    return sliders.front();

        return nullptr;
    }

    float plain (const juce::String& id) { return processor.parameters.getRawParameterValue (id)->load(); }

    std::unique_ptr<HeadlessWindow> window;
};
} // namespace

// TEMPO, SWING, the SKY slider and a knob, a vertical slider and a count of
// the control groups, each given the texts a user may type by mistake.
TEST_F (ValueBoxTest, TextThatIsNoNumberIsRefusedAndANumberBeyondTheRangeIsHeldToIt)
{
    struct Control
    {
        const char* id;
        int page;               // where it shows
        const char* good;       // a value inside the range, typed first
        float goodPlain;
    };
    const Control controls[] {
        { "seq_bpm", 2, "96", 96.0f },
        { "seq_swing", 2, "0.2", 0.2f },
        { "astro_influence", 0, "0.4", 0.4f },
        { "filt_cutoff", 0, "900", 900.0f },
        { "rain_level", 4, "0.3", 0.3f },
        { "uni_voices", 0, "3", 3.0f },
    };

    // What each text leaves: the value as it was, or the range's end.
    enum Leaves { unchanged, maximum, minimum };
    const struct { const char* text; Leaves leaves; } texts[] {
        { "nan", unchanged },
        { "NaN", unchanged },
        { "-nan", unchanged },
        { "inf", unchanged },
        { "-inf", unchanged },
        { "fast", unchanged },
        { "", unchanged },
        { "   ", unchanged },
        { "-", unchanged },
        { "99999999", maximum },
        { "-99999999", minimum },
    };

    for (const auto& c : controls)
    {
        SCOPED_TRACE (c.id);
        editor->showPage (c.page);
        auto* found = sliderFor (c.id);
        ASSERT_NE (found, nullptr);
        auto& slider = *found;
        ASSERT_TRUE (slider.isShowing());
        auto& p = parameter (c.id);
        const auto range = p.getNormalisableRange();

        typeInto (slider, c.good);
        ASSERT_NEAR (plain (c.id), c.goodPlain, 1.0e-4f);

        for (const auto& t : texts)
        {
            SCOPED_TRACE (juce::String ("typed \"") + t.text + "\"");
            typeInto (slider, c.good);
            typeInto (slider, t.text);

            // (A slider left at no number would send itself value changes
            // for ever, so this is checked before anything else runs.)
            ASSERT_TRUE (std::isfinite (slider.getValue())) << slider.getValue();
            widgetharness::deliverMessages (5);

            const float expected = t.leaves == unchanged ? c.goodPlain
                                 : t.leaves == maximum ? range.end : range.start;
            const float sound = plain (c.id);
            ASSERT_TRUE (std::isfinite (sound));
            EXPECT_NEAR (sound, range.snapToLegalValue (expected), 1.0e-4f * std::max (1.0f, std::abs (expected)));
            EXPECT_NEAR (slider.getValue(), sound, 1.0e-4 * std::max (1.0, std::abs ((double) sound)));
            EXPECT_EQ (boxText (slider), slider.getTextFromValue (sound)) << "the box shows the value the sound uses";
        }

        // The control still works: typed, then dragged.
        typeInto (slider, "nan");
        typeInto (slider, c.good);
        EXPECT_NEAR (plain (c.id), c.goodPlain, 1.0e-4f);
        typeInto (slider, "nan");
        ASSERT_TRUE (std::isfinite (slider.getValue()));
        const float before = plain (c.id);
        dragUp (slider);
        EXPECT_GT (plain (c.id), before) << "a drag after a refused text moves the control";
        EXPECT_TRUE (std::isfinite (slider.getValue()));
    }
}
