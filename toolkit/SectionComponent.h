#pragma once

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>

#include "toolkit/FrameTimer.h"
#include "toolkit/PhoneComboBox.h"
#include "toolkit/PhoneSlider.h"
#include "toolkit/SoftwareBlit.h"

// The value a knob's parameter really has in the sound engine after
// modulation, in the parameter's own units. Called on the message thread; it
// reads the settings the render path publishes for views and never blocks.
using LiveValueGetter = std::function<float()>;

// Whether a control has an effect in the current settings. Called on the
// message thread.
using EnableCondition = std::function<bool()>;

// A titled group of controls bound to parameters: rotary knobs, vertical
// sliders, choice boxes, switches and plain buttons, each with a lower-case
// caption. The group lays them out in a row (the default), a vertical stack,
// or on an arc of a ring around a centre, and draws an inset panel with a
// title tab, or in ring mode its title along the arc.
//
// A knob may carry a LiveValueGetter, drawn as a mark on the dial while the
// engine's value differs from the set one, and an EnableCondition, which dims
// the knob and its caption while it has no effect (the knob stays operable).
// A timer refreshes both every 83 ms; it runs only in groups that have such
// functions, and a tick repaints only the marks that moved (a dimmed or
// restored control repaints itself). A knob is dimmed from the moment it is
// added, and a layout takes its marks as they now stand, so that the first
// tick after the editor opens repaints nothing that has not changed.
class SectionComponent : public juce::Component,
                         public FrameTimer
{
public:
    // The title is also the group's component name.
    SectionComponent (juce::AudioProcessorValueTreeState& state, const juce::String& title);
    ~SectionComponent() override;

    // A rotary knob bound to the parameter, with an editable value box in the
    // compact value text.
    void addKnob (const juce::String& parameterId, const juce::String& title,
                  LiveValueGetter liveValue = {}, float rowWeight = 1.0f,
                  EnableCondition enabledWhen = {});

    // A vertical slider bound to the parameter, value with two decimals.
    void addVSlider (const juce::String& parameterId, const juce::String& title);

    // A box holding the choices of a choice parameter, bound to it.
    void addChoice (const juce::String& parameterId, const juce::String& title, float rowWeight = 1.0f);

    // A switch with no text of its own, bound to the parameter.
    void addToggle (const juce::String& parameterId, const juce::String& title);

    // A plain button showing the title; it has no caption.
    void addButton (const juce::String& title, std::function<void()> onClick,
                    const juce::String& componentId = {}, float rowWeight = 1.0f);

    // Sets the share of the ring of every control whose component ID (its
    // parameter ID) is in the list.
    void setRingWeights (const juce::StringArray& parameterIds, float weight);

    // Lays the controls out one under another from now on.
    void setStackedLayout();

    // Bends the group onto an arc of a ring: centre in the parent's
    // coordinates, angles in degrees from twelve o'clock, clockwise. The
    // title goes 50 px inside the ring or 54 px outside it. In ring mode the
    // group lets clicks through to what lies behind it, and its knobs show
    // their values in pop-ups instead of value boxes.
    void setRingMode (bool on, juce::Point<float> centre, float radius,
                      float startAngle, float span, bool titleInside);

    bool isRingMode() const { return ringMode; }
    float getRingStart() const noexcept { return ringStart; }
    float getRingSpan() const noexcept { return ringSpan; }

    // The sum of the ring weights of every control: the group's share of a
    // ring shared with other groups.
    float getTotalRingWeight() const;

    // 28 + 54 for each knob or slider + 50 for each other control.
    int getPreferredHeight() const;

    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void parentHierarchyChanged() override;

    // One refresh: dims or restores controls whose enable condition changed,
    // then repaints the live marks that changed, old place and new.
    void timerCallback() override;

private:
    enum class Kind { knob, verticalSlider, choice, toggle, button };

    // A knob's live mark as the group draws it: an arc from the set angle to
    // the live one just outside the dial, and a dot at the live angle.
    struct LiveMark
    {
        bool shown = false;
        juce::Point<float> centre;
        float radius = 0.0f, setAngle = 0.0f, liveAngle = 0.0f, thickness = 0.0f, dot = 0.0f;
        juce::Rectangle<int> area; // every pixel the drawing touches

        bool operator== (const LiveMark& other) const noexcept
        {
            return shown == other.shown && (! shown || (centre == other.centre && radius == other.radius
                                                         && setAngle == other.setAngle && liveAngle == other.liveAngle));
        }
    };

    struct Item
    {
        std::unique_ptr<juce::Component> control;
        std::unique_ptr<juce::Label> caption;
        float rowWeight = 1.0f;
        PhoneSlider* knob = nullptr;
        float ringWeight = 1.0f;
        LiveValueGetter liveValue;
        EnableCondition enabledWhen;
        int lastEnabled = -1;
        Kind kind = Kind::button;
        LiveMark lastMark; // as the last tick saw it
    };

    LiveMark liveMarkOf (const Item&) const;
    void showEnabledState (Item&);
    void showLiveMark (Item&);
    static void drawLiveMark (juce::Graphics&, const LiveMark&);

    // Where the ring title is drawn, in the group's coordinates.
    juce::Rectangle<int> ringTitleArea() const;
    // Whether any of the title's arc, letters included, lies in the clip:
    // its pieces of 2 degrees are looked at one by one, so that a repaint
    // within the box round the title but away from the arc draws nothing.
    bool ringTitleMeetsClip (juce::Graphics&) const;

    Item& addItem (std::unique_ptr<juce::Component> control, Kind kind, const juce::String& title, float rowWeight);
    void applyCaptionStyle (juce::Label& caption) const;
    void applyKnobMode (PhoneSlider& knob);

    void layOutRow();
    void layOutStacked();
    void layOutRing();
    void paintRingTitle (juce::Graphics&);
    juce::Point<float> localRingCentre() const;

    // The ring title's two arcs stroked, their tables, and each letter's
    // table, kept between paints; what the arcs were made for.
    struct TitleArc
    {
        juce::Path stroke;
        KeptPathTable table;
    };
    std::array<TitleArc, 2> titleArcs;
    std::array<float, 8> titleArcsKey {};
    std::vector<KeptGlyphTable> titleLetters;

    bool ringMode = false;
    bool stacked = false;
    juce::Point<float> ringCentre;
    float ringRadius = 0.0f;
    float ringStart = 0.0f;
    float ringSpan = 0.0f;
    bool titleInside = false;

    // The look and feel the group last drew its controls with: the framework
    // tells components of a new look and feel only when one is set, not when
    // they move into a parent that wears another one.
    juce::WeakReference<juce::LookAndFeel> wornLookAndFeel;

    juce::AudioProcessorValueTreeState& state;
    juce::String title;
    std::vector<Item> items;

    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>> sliderAttachments;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment>> comboBoxAttachments;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>> buttonAttachments;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SectionComponent)
};
