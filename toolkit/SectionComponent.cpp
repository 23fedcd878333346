#include "toolkit/SectionComponent.h"

#include "toolkit/SoftwareBlit.h"

#include <cmath>

#include "toolkit/FontCompat.h"
#include "toolkit/FormatCompactValue.h"
#include "toolkit/OverlayHost.h"
#include "toolkit/Theme.h"

namespace
{

constexpr float pi = juce::MathConstants<float>::pi;
constexpr int refreshMs = 83;
constexpr float dimmedAlpha = 0.38f;

float radians (float degrees) { return degrees * pi / 180.0f; }

// A point at angle a (radians, 0 at twelve o'clock, clockwise) and radius rho.
juce::Point<float> polar (juce::Point<float> centre, float a, float rho)
{
    return { centre.x + rho * std::sin (a), centre.y - rho * std::cos (a) };
}

// Bounds whose width or height came out negative are laid out as empty.
void place (juce::Component& c, int x, int y, int w, int h)
{
    c.setBounds (x, y, juce::jmax (w, 0), juce::jmax (h, 0));
}

juce::Font titleFont (float kerning)
{
    return makeCapsFont (13.0f).withExtraKerningFactor (kerning);
}

// Shares of a length by weight, walked item by item; the last item takes
// what is left, so the shares always add up to the length.
struct WeightedShares
{
    int remaining;
    float weight;

    int next (float itemWeight, bool last)
    {
        int share = remaining;

        if (! last)
            share = weight > 0.0f ? juce::jmin ((int) ((float) remaining * itemWeight / weight), remaining) : 0;

        remaining -= share;
        weight -= itemWeight;
        return share;
    }
};

} // namespace

SectionComponent::SectionComponent (juce::AudioProcessorValueTreeState& s, const juce::String& t)
    : juce::Component (t), state (s), title (t)
{
}

SectionComponent::~SectionComponent()
{
    stopTimer();
}

//==============================================================================
SectionComponent::Item& SectionComponent::addItem (std::unique_ptr<juce::Component> control, Kind kind,
                                                   const juce::String& captionText, float rowWeight)
{
    auto caption = std::make_unique<juce::Label>();
    caption->setText (captionText.toLowerCase(), juce::dontSendNotification);
    caption->setJustificationType (juce::Justification::centred);
    applyCaptionStyle (*caption);

    addAndMakeVisible (*control);
    addAndMakeVisible (*caption);

    Item item;
    item.control = std::move (control);
    item.caption = std::move (caption);
    item.rowWeight = rowWeight;
    item.kind = kind;
    items.push_back (std::move (item));
    return items.back();
}

void SectionComponent::applyCaptionStyle (juce::Label& caption) const
{
    caption.setFont (ringMode ? makeCapsFont (12.5f).withExtraKerningFactor (0.12f)
                              : makeCapsFont (11.5f).withExtraKerningFactor (0.06f));
    caption.setColour (juce::Label::textColourId, getPalette()[ringMode ? 3 : 4]);
}

void SectionComponent::applyKnobMode (PhoneSlider& knob)
{
    if (ringMode)
    {
        knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        knob.setPopupDisplayEnabled (true, true, &findOverlayHost (*this), 2000);
    }
    else
    {
        knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 58, 16);
        knob.setPopupDisplayEnabled (false, false, nullptr);
    }
}

void SectionComponent::addKnob (const juce::String& parameterId, const juce::String& captionText,
                                LiveValueGetter liveValue, float rowWeight, EnableCondition enabledWhen)
{
    auto knob = std::make_unique<PhoneSlider> (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
    knob->setTextBoxStyle (juce::Slider::TextBoxBelow, false, 58, 16);
    knob->setRotaryParameters (1.25f * pi, 2.75f * pi, true);
    knob->setComponentID (parameterId);
    sliderAttachments.push_back (std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (state, parameterId, *knob));

    // After the attachment, which installs the parameter's own text.
    knob->textFromValueFunction = [] (double v) { return formatCompactValue (v); };
    knob->updateText();

    auto* knobPointer = knob.get();
    auto& item = addItem (std::move (knob), Kind::knob, captionText, rowWeight);
    item.knob = knobPointer;
    item.liveValue = std::move (liveValue);
    item.enabledWhen = std::move (enabledWhen);

    if (ringMode)
        applyKnobMode (*knobPointer);

    // Shown dimmed from the first paint on, not from the first tick.
    showEnabledState (item);

    if ((item.liveValue || item.enabledWhen) && ! isTimerRunning())
        startTimer (refreshMs);
}

void SectionComponent::addVSlider (const juce::String& parameterId, const juce::String& captionText)
{
    auto slider = std::make_unique<PhoneSlider> (juce::Slider::LinearVertical, juce::Slider::TextBoxBelow);
    slider->setTextBoxStyle (juce::Slider::TextBoxBelow, false, 44, 13);
    slider->setComponentID (parameterId);
    sliderAttachments.push_back (std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (state, parameterId, *slider));
    slider->textFromValueFunction = [] (double v) { return juce::String (v, 2); };
    slider->updateText();

    addItem (std::move (slider), Kind::verticalSlider, captionText, 0.9f);
}

void SectionComponent::addChoice (const juce::String& parameterId, const juce::String& captionText, float rowWeight)
{
    auto box = std::make_unique<PhoneComboBox>();
    box->setComponentID (parameterId);

    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (state.getParameter (parameterId)))
        box->addItemList (choice->choices, 1);

    comboBoxAttachments.push_back (std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (state, parameterId, *box));

    auto& item = addItem (std::move (box), Kind::choice, captionText, rowWeight);
    item.ringWeight = 1.3f;
}

void SectionComponent::addToggle (const juce::String& parameterId, const juce::String& captionText)
{
    auto toggle = std::make_unique<juce::ToggleButton>();
    toggle->setComponentID (parameterId);
    buttonAttachments.push_back (std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (state, parameterId, *toggle));

    addItem (std::move (toggle), Kind::toggle, captionText, 0.6f);
}

void SectionComponent::addButton (const juce::String& buttonTitle, std::function<void()> onClick,
                                  const juce::String& componentId, float rowWeight)
{
    auto button = std::make_unique<juce::TextButton> (buttonTitle);
    button->setName (buttonTitle);
    button->onClick = std::move (onClick);

    if (componentId.isNotEmpty())
        button->setComponentID (componentId);

    addItem (std::move (button), Kind::button, {}, rowWeight);
}

void SectionComponent::setRingWeights (const juce::StringArray& parameterIds, float weight)
{
    for (auto& item : items)
        if (parameterIds.contains (item.control->getComponentID()))
            item.ringWeight = weight;

    if (ringMode)
        resized();
}

void SectionComponent::setStackedLayout()
{
    stacked = true;
    resized();
}

void SectionComponent::setRingMode (bool on, juce::Point<float> centre, float radius,
                                    float startAngle, float span, bool inside)
{
    ringMode = on;
    ringCentre = centre;
    ringRadius = radius;
    ringStart = startAngle;
    ringSpan = span;
    titleInside = inside;

    for (auto& item : items)
    {
        if (item.knob != nullptr)
            applyKnobMode (*item.knob);

        applyCaptionStyle (*item.caption);
    }

    setInterceptsMouseClicks (! on, true);
    setOpaque (false);
    resized();
    repaint();
}

void SectionComponent::parentHierarchyChanged()
{
    // Value boxes are made by the look and feel: when the group has moved
    // under another one (into the editor), they are made again by it.
    if (wornLookAndFeel != &getLookAndFeel())
        sendLookAndFeelChange();

    // The value pop-ups follow the group to the window it now sits in.
    if (ringMode)
        for (auto& item : items)
            if (item.knob != nullptr)
                applyKnobMode (*item.knob);
}

int SectionComponent::getPreferredHeight() const
{
    int height = 28;

    for (const auto& item : items)
        height += (item.kind == Kind::knob || item.kind == Kind::verticalSlider) ? 54 : 50;

    return height;
}

//==============================================================================
void SectionComponent::resized()
{
    if (items.empty())
        return;

    if (ringMode)
        layOutRing();
    else if (stacked)
        layOutStacked();
    else
        layOutRow();

    // The marks where the knobs now stand, so that the next tick repaints
    // only what moves after this.
    for (auto& item : items)
        showLiveMark (item);
}

void SectionComponent::layOutRow()
{
    const int innerW = juce::jmax (getWidth() - 20, 0);
    const int H0 = juce::jmax (getHeight() - 16, 0);
    const int hs = juce::jmin (H0, 14);
    const int avail = H0 - hs;
    const int n = (int) items.size();

    int knobs = 0, sliders = 0;
    float totalWeight = 0.0f;

    for (const auto& item : items)
    {
        knobs += item.kind == Kind::knob ? 1 : 0;
        sliders += item.kind == Kind::verticalSlider ? 1 : 0;
        totalWeight += item.rowWeight;
    }

    int s = juce::jmin ((avail - 72) / 2, 132);

    if (n > 1)
        s = juce::jmin (s, (2 * innerW - 6 * n + 6) / (n + 1));

    // Knobs alternate between two rows when one row would leave them smaller
    // than a staggered pair of rows does.
    const int D = innerW / n;
    const int T = avail - 32 < D - 4 ? avail - 24 : D + 4;

    if (knobs >= 3 && sliders == 0 && n > 1 && s >= 40 && s >= T)
    {
        const int step = juce::jmax ((innerW - s) / (n - 1), 1);
        const int labelWidth = juce::jmin (2 * step - 6, 136);
        const int shownWidth = juce::jmin (innerW, labelWidth);
        const int off = juce::jmax ((avail - 2 * s - 72) / 2, 0);

        auto clampX = [innerW] (int x, int width) { return juce::jlimit (10, juce::jmax (innerW - width + 10, 10), x); };

        for (int i = 0; i < n; ++i)
        {
            auto& item = items[(size_t) i];
            auto& control = *item.control;
            const int y = i % 2 == 0 ? hs + 8 + off : hs + 47 + off + s;
            const int cx = 10 + i * step + s / 2;

            switch (item.kind)
            {
                case Kind::knob:
                    place (control, clampX (10 + i * step, s), y, juce::jmin (s, innerW), s + 16);
                    break;

                case Kind::toggle:
                {
                    const int c = juce::jlimit (26, 38, s / 3);
                    const int t = juce::jmin (juce::roundToInt (2.3f * (float) c), labelWidth);
                    place (control, clampX (cx - t / 2, t), y + (s - c + 16) / 2, juce::jmin (t, innerW), c);
                    break;
                }

                case Kind::choice:
                case Kind::verticalSlider:
                case Kind::button:
                {
                    const int c = item.kind == Kind::choice ? juce::jlimit (28, 42, s / 3) : juce::jlimit (26, 36, s / 4);
                    place (control, clampX (cx - labelWidth / 2, labelWidth), y + (s - c + 16) / 2, shownWidth, c);
                    break;
                }
            }

            place (*item.caption, clampX (cx - labelWidth / 2, labelWidth), y + s + 19, shownWidth, 14);
        }

        return;
    }

    const int H1 = juce::jmax (avail - 4, 0);
    const int yT = hs + 10;
    WeightedShares shares { innerW, totalWeight };
    int x = 12;

    for (int i = 0; i < n; ++i)
    {
        auto& item = items[(size_t) i];
        auto& control = *item.control;
        auto& caption = *item.caption;
        const int share = shares.next (item.rowWeight, i == n - 1);
        const int c = juce::jmax (share - 4, 0);

        if (item.kind == Kind::verticalSlider)
        {
            const int e = juce::jmin (H1, 14);
            place (control, x, yT, c, H1 - e);
            place (caption, x, yT + H1 - e, c, e);
        }
        else
        {
            // Block height: the control above its 14-px caption.
            int b = juce::jmin (H1, 42); // choice box, switch

            if (item.kind == Kind::knob)
                b = juce::jmin (juce::jmin (avail <= 4 ? -32 : avail - 36, c) + 34, H1);
            else if (item.kind == Kind::button)
                b = juce::jmin (H1, 44);

            const int yb = yT + (H1 - b) / 2;

            if (item.kind == Kind::toggle)
            {
                const int t = juce::jmin (c, 28);
                place (control, x + 2 + (c - t) / 2, yb, t, b - 14);
            }
            else
            {
                place (control, x, yb, c, b - 14);
            }

            place (caption, x, yb + b - 14, c, 14);
        }

        x += share;
    }
}

void SectionComponent::layOutStacked()
{
    const int w = getWidth();
    const int H0 = juce::jmax (getHeight() - 16, 0);
    const int hs = juce::jmin (H0, 14);
    const int avail = H0 - hs;
    const int columnWidth = w > 20 ? juce::jmax (w - 28, 0) : 0;

    float totalWeight = 0.0f;

    for (const auto& item : items)
        totalWeight += item.rowWeight;

    WeightedShares shares { avail, totalWeight };
    int y = hs + 8;
    const int n = (int) items.size();

    for (int i = 0; i < n; ++i)
    {
        auto& item = items[(size_t) i];
        const int bandHeight = shares.next (item.rowWeight, i == n - 1);
        const int y0 = y;
        y += bandHeight;

        const int q = juce::jmax (bandHeight - 6, 0);
        const int e = juce::jmin (q, 14);
        const int ch = q - e;
        place (*item.caption, 14, bandHeight > 6 ? y0 + bandHeight - 3 - e : y0 + 3, columnWidth, e);

        if (item.kind == Kind::verticalSlider)
        {
            place (*item.control, 14, y0 + 3, columnWidth, ch);
            continue;
        }

        int kw, kh;

        if (item.kind == Kind::knob)
        {
            kw = juce::jmax (juce::jmin (ch - 16, columnWidth), 24);
            kh = kw + 16;
        }
        else
        {
            kw = juce::jmin (columnWidth, 220);
            kh = juce::jmin (ch, 34);
        }

        place (*item.control, 14 + (columnWidth - kw) / 2, y0 + 3 + (ch - kh) / 2, kw, kh);
    }
}

juce::Point<float> SectionComponent::localRingCentre() const
{
    return ringCentre - getPosition().toFloat();
}

float SectionComponent::getTotalRingWeight() const
{
    float total = 0.0f;

    for (const auto& item : items)
        total += item.ringWeight;

    return total;
}

void SectionComponent::layOutRing()
{
    const auto centre = localRingCentre();
    const float total = juce::jmax (getTotalRingWeight(), 0.001f);
    float before = 0.0f;

    for (auto& item : items)
    {
        const float a = radians (ringStart + (before + item.ringWeight * 0.5f) * ringSpan / total);
        before += item.ringWeight;
        const auto anchor = polar (centre, a, ringRadius);
        const int px = juce::roundToInt (anchor.x);
        const int py = juce::roundToInt (anchor.y);
        auto& control = *item.control;
        auto& caption = *item.caption;

        switch (item.kind)
        {
            case Kind::choice:
                place (control, px - 42, py - 24, 84, 24);
                place (caption, px - 42, py + 4, 84, 14);
                break;

            case Kind::toggle:
            case Kind::button:
                place (control, px - 30, py - 24, 60, 24);
                place (caption, px - 30, py + 4, 60, 14);
                break;

            case Kind::knob:
            {
                const int r = juce::roundToInt (25.0f * item.ringWeight);
                place (control, px - r, py - r, 2 * r, 2 * r);
                const int u = (int) std::ceil (fontcompat::getStringWidth (caption.getFont(), caption.getText()) * 0.5f);
                place (caption, px - juce::jmax (u + 2, 12), py + r, u + 2 > 12 ? 2 * u + 4 : 24, 14);
                break;
            }

            case Kind::verticalSlider:
                place (control, px - 22, py - 70, 44, 126);
                place (caption, px - 30, py + 58, 60, 14);
                break;
        }
    }
}

//==============================================================================
namespace
{
// Whether any part of the arc of radius f from one angle to the other (in
// degrees), widened by the margin on each side, meets the clip region: the
// chord of each 2 degrees lies within f (1 - cos 1 degree) of the arc.
bool arcMeetsClip (juce::Graphics& g, juce::Point<float> centre, float f, float from, float to, float margin)
{
    if (to < from)
        std::swap (from, to);

    auto last = polar (centre, radians (from), f);

    for (float a = from; a < to;)
    {
        a = juce::jmin (a + 2.0f, to);
        const auto next = polar (centre, radians (a), f);
        const auto piece = juce::Rectangle<float> (last, next).expanded (margin).getSmallestIntegerContainer();

        if (g.clipRegionIntersects (piece))
            return true;

        last = next;
    }

    return false;
}
} // namespace

void SectionComponent::paint (juce::Graphics& g)
{
    if (ringMode)
    {
        // The group lies over the whole canvas; most repaints there are
        // nowhere near its title.
        if (g.getClipBounds().intersects (ringTitleArea()) && ringTitleMeetsClip (g))
            paintRingTitle (g);

        return;
    }

    drawTitledFrame (g, (float) getWidth(), (float) getHeight(), title);
}

void SectionComponent::paintRingTitle (juce::Graphics& g)
{
    const float f = titleInside ? ringRadius - 50.0f : ringRadius + 54.0f;

    if (f <= 0.0f)
        return;

    const auto& p = getPalette();
    const auto centre = localRingCentre();
    const auto font = titleFont (0.18f);
    const auto text = title.toLowerCase();
    const float mid = ringStart + ringSpan * 0.5f;
    const float halfWidth = fontcompat::getStringWidth (font, text) * 0.5f;
    const float gap = (halfWidth + 8.0f) / f * (180.0f / pi);
    const float wing = 0.45f * ringSpan / juce::jmax (getTotalRingWeight(), 1.0f);

    // Two arcs along the title's radius with a gap where the title stands.
    // They lie apart, the title between them, so each stroked on its own
    // covers the pixels it covers when both are stroked as one path (to the
    // bit); one whose stroke, with its antialiasing well within 4 units of
    // the arc, meets no part of the clip is not stroked at all (in the orrery
    // the wheel's frames repaint pieces of the inner rings' titles).
    const float arcEnds[2][2] { { ringStart - wing, mid - gap }, { mid + gap, ringStart + ringSpan + wing } };
    g.setColour (p[3]);

    // (The arcs, the letters and their tables are kept while the title and
    // where it lies stay the same: a repaint of the wheel beside them in the
    // orrery fills them again from what was made for the frame before.)
    const float strokeAccuracy = g.getInternalContext().getPhysicalPixelScaleFactor();
    const std::array<float, 8> arcsKey { arcEnds[0][0], arcEnds[0][1], arcEnds[1][0], arcEnds[1][1], f, centre.x, centre.y,
                                         strokeAccuracy };

    if (arcsKey != titleArcsKey)
    {
        titleArcsKey = arcsKey;

        for (size_t k = 0; k < titleArcs.size(); ++k)
        {
            // As Graphics::strokePath strokes it.
            juce::Path arc;
            arc.addCentredArc (centre.x, centre.y, f, f, 0.0f, radians (arcEnds[k][0]), radians (arcEnds[k][1]), true);
            titleArcs[k].stroke.clear();
            juce::PathStrokeType (0.7f).createStrokedPath (titleArcs[k].stroke, arc, {}, strokeAccuracy);
        }
    }

    for (size_t k = 0; k < titleArcs.size(); ++k)
    {
        if (! arcMeetsClip (g, centre, f, arcEnds[k][0], arcEnds[k][1], 4.0f))
            continue;

        fillPathWithinItsBounds (g, titleArcs[k].stroke, titleArcs[k].table);
    }

    // The letters one by one along the arc; on the lower half of the ring
    // the text runs the other way round so that it still reads left to right.
    const float normalised = std::fmod (std::fmod (mid, 360.0f) + 360.0f, 360.0f);
    const bool flip = normalised > 90.0f && normalised < 270.0f;

    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    g.setColour (p[6]);
    g.setFont (font);
    titleLetters.resize ((size_t) glyphs.getNumGlyphs());

    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
    {
        const auto& glyph = glyphs.getGlyph (i);

        if (glyph.isWhitespace())
            continue;

        const float x = (glyph.getLeft() + glyph.getRight()) * 0.5f - halfWidth;
        const float degrees = x / f * (180.0f / pi);
        const float S = flip ? mid - degrees : mid + degrees;
        const auto at = polar (centre, radians (S), f);

        // A letter whose turned box lies outside the clip draws nothing there.
        if (! g.clipRegionIntersects (juce::Rectangle<float> (28.0f, 28.0f).withCentre (at).getSmallestIntegerContainer()))
            continue;

        juce::Graphics::ScopedSaveState saved (g);
        g.addTransform (juce::AffineTransform::rotation (radians (flip ? S + 180.0f : S), at.x, at.y));

        // As Graphics::drawText sets the letter in its box and draws it.
        const auto box = juce::Rectangle<float> (20.0f, 16.0f).withCentre (at);

        if (! g.clipRegionIntersects (box.getSmallestIntegerContainer()))
            continue;

        const auto letter = juce::String::charToString (glyph.getCharacter());
        juce::GlyphArrangement set;
        set.addCurtailedLineOfText (font, letter, 0.0f, 0.0f, box.getWidth(), false);
        set.justifyGlyphs (0, set.getNumGlyphs(), box.getX(), box.getY(), box.getWidth(), box.getHeight(),
                           juce::Justification::centred);

        juce::Array<int> glyphNumbers;
        juce::Array<float> offsets;
        font.getGlyphPositions (letter, glyphNumbers, offsets);

        if (set.getNumGlyphs() != 1 || glyphNumbers.size() != 1)
        {
            set.draw (g);
            continue;
        }

        const auto& placed = set.getGlyph (0);

        if (! placed.isWhitespace())
            drawGlyphWithin (g, font, glyphNumbers[0], { placed.getLeft(), placed.getBaselineY() }, titleLetters[(size_t) i]);
    }
}

bool SectionComponent::ringTitleMeetsClip (juce::Graphics& g) const
{
    const float f = titleInside ? ringRadius - 50.0f : ringRadius + 54.0f;

    if (f <= 0.0f)
        return false;

    // As ringTitleArea, piece by piece; the letters reach 14 from the arc.
    const float wing = 0.45f * ringSpan / juce::jmax (getTotalRingWeight(), 1.0f);
    return arcMeetsClip (g, localRingCentre(), f, ringStart - wing, ringStart + ringSpan + wing, 14.0f);
}

juce::Rectangle<int> SectionComponent::ringTitleArea() const
{
    const float f = titleInside ? ringRadius - 50.0f : ringRadius + 54.0f;

    if (f <= 0.0f)
        return {};

    // The arcs reach a wing beyond the group's span; the letters stand in
    // 20 x 16 boxes turned about their centres on the arc.
    const auto centre = localRingCentre();
    const float wing = 0.45f * ringSpan / juce::jmax (getTotalRingWeight(), 1.0f);
    const float from = ringStart - wing, to = ringStart + ringSpan + wing;
    const auto start = polar (centre, radians (from), f);
    float left = start.x, right = start.x, top = start.y, bottom = start.y;

    for (float a = from;; a = juce::jmin (a + 2.0f, to))
    {
        const auto p = polar (centre, radians (a), f);
        left = juce::jmin (left, p.x);
        right = juce::jmax (right, p.x);
        top = juce::jmin (top, p.y);
        bottom = juce::jmax (bottom, p.y);

        if (a >= to)
            break;
    }

    return juce::Rectangle<float>::leftTopRightBottom (left, top, right, bottom).expanded (14.0f).getSmallestIntegerContainer();
}

SectionComponent::LiveMark SectionComponent::liveMarkOf (const Item& item) const
{
    LiveMark mark;

    if (item.knob == nullptr || ! item.liveValue || ! item.knob->isVisible())
        return mark;

    auto& knob = *item.knob;
    const auto live = (double) item.liveValue();

    if (! std::isfinite (live))
        return mark;

    const auto pLive = (float) knob.valueToProportionOfLength (juce::jlimit (knob.getMinimum(), knob.getMaximum(), live));
    const auto pSet = (float) knob.valueToProportionOfLength (knob.getValue());

    if (std::abs (pLive - pSet) < 0.01f)
        return mark;

    // The dial as the look and feel draws it: the knob less its value box.
    auto dial = knob.getBounds();

    if (knob.getTextBoxPosition() != juce::Slider::NoTextBox)
        dial.removeFromBottom (16);

    const float Wd = (float) juce::jmax (dial.getWidth() - 2, 0);
    const float Hd = (float) juce::jmax (dial.getHeight() - 2, 0);
    const float R = juce::jmin (Wd, Hd) * 0.5f - 1.0f;

    if (R < 8.0f)
        return mark; // the look and feel draws no dial this small

    const auto rotary = knob.getRotaryParameters();
    const auto sweep = rotary.endAngleRadians - rotary.startAngleRadians;

    mark.shown = true;
    mark.centre = { (float) dial.getX() + 1.0f + Wd * 0.5f, (float) dial.getY() + 1.0f + Hd * 0.5f };
    mark.radius = R + 1.0f;
    mark.setAngle = rotary.startAngleRadians + pSet * sweep;
    mark.liveAngle = rotary.startAngleRadians + pLive * sweep;
    mark.thickness = juce::jlimit (1.6f, 3.4f, 0.08f * R);
    mark.dot = juce::jlimit (2.4f, 4.6f, 0.06f * R);

    // The whole circle the arc lies on, its stroke and the dot's outline,
    // and a pixel for the antialiasing.
    const float reach = mark.radius + juce::jmax (mark.thickness * 0.5f, mark.dot + 0.3f) + 1.0f;
    mark.area = juce::Rectangle<float> (2.0f * reach, 2.0f * reach).withCentre (mark.centre).getSmallestIntegerContainer();
    return mark;
}

void SectionComponent::drawLiveMark (juce::Graphics& g, const LiveMark& mark)
{
    const auto& p = getPalette();
    const auto c = mark.centre;

    juce::Path arc;
    arc.addCentredArc (c.x, c.y, mark.radius, mark.radius, 0.0f, mark.setAngle, mark.liveAngle, true);
    g.setColour (p[8].withAlpha ((juce::uint8) 0xd9));
    g.strokePath (arc, juce::PathStrokeType (mark.thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    const float d = mark.dot;
    const auto dot = juce::Rectangle<float> (2.0f * d, 2.0f * d).withCentre (polar (c, mark.liveAngle, mark.radius));
    g.setColour (p[8]);
    g.fillEllipse (dot);
    g.setColour (p[3].withAlpha ((juce::uint8) 0x8c));
    g.drawEllipse (dot, 0.6f);
}

void SectionComponent::paintOverChildren (juce::Graphics& g)
{
    const auto clip = g.getClipBounds();

    for (const auto& item : items)
    {
        const auto mark = liveMarkOf (item);

        // The clip's bounds can span several far-apart pieces (the wheel's
        // frame in the orrery): a mark between them would draw nothing.
        if (mark.shown && clip.intersects (mark.area) && g.clipRegionIntersects (mark.area))
            drawLiveMark (g, mark);
    }
}

void SectionComponent::timerCallback()
{
    for (auto& item : items)
    {
        showEnabledState (item);
        showLiveMark (item);
    }
}

void SectionComponent::showEnabledState (Item& item)
{
    if (! item.enabledWhen)
        return;

    const int enabled = item.enabledWhen() ? 1 : 0;

    // Setting an alpha repaints the control and its caption.
    if (enabled != item.lastEnabled)
    {
        item.lastEnabled = enabled;
        const float alpha = enabled == 1 ? 1.0f : dimmedAlpha;
        item.control->setAlpha (alpha);
        item.caption->setAlpha (alpha);
    }
}

void SectionComponent::showLiveMark (Item& item)
{
    if (! item.liveValue)
        return;

    const auto mark = liveMarkOf (item);

    if (! (mark == item.lastMark) || mark.area != item.lastMark.area)
    {
        // Where it was and where it is now.
        const auto area = item.lastMark.shown ? (mark.shown ? mark.area.getUnion (item.lastMark.area) : item.lastMark.area)
                                              : mark.area;
        item.lastMark = mark;

        if (! area.isEmpty())
            repaint (area);
    }
}

void SectionComponent::lookAndFeelChanged()
{
    wornLookAndFeel = &getLookAndFeel();

    for (auto& item : items)
        item.caption->setColour (juce::Label::textColourId, getPalette()[ringMode ? 3 : 4]);

    repaint();
}
