/*
 * Checks the titled groups of controls on the editor's canvas, from what they contain to what they
 * do to the sound. Parameter values go in through the processor, and the groups answer with dimmed
 * controls or with the engine's current value drawn on a dial; in the other direction, controls
 * are moved and the parameters read back. Component IDs double as parameter IDs throughout, which
 * is what lets the tables and loops pair the two. The last test goes the whole way, from a knob
 * through the audio engine to the spectrum of a played note.
 */
#include "tests/editor/EditorHarness.h"

#include <utility>

#include "tests/support/SignalProbe.h"

using editorharness::EditorTest;

namespace
{
// One setting of the parameters and what a single group should look like under it. A control named
// in neither list is not checked.
struct DimCase
{
    const char* what;
    std::vector<std::pair<const char*, float>> values; // plain values
    const char* group;
    std::vector<const char*> dimmed;
    std::vector<const char*> active;
};

// The cases run in this order on one editor with nothing reset between them, so values carry over.
// A new case should set whatever its result depends on, as the PW cases do with both level and
// wave. Some cases sit close to either side of a limit: a sustain of 0.999 counts as full and
// leaves the decay nothing to fall to, while at 0.99 the decay is active again. The control that
// would bring a silent section back, such as dly_mix at 0, is expected to stay active.
const DimCase dimCases[] {
    { "OSC 2 silent", { { "osc1_level", 0.8f }, { "osc2_level", 0.0f }, { "osc2_wave", 2.0f } }, "OSC 2",
      { "osc2_octave", "osc2_semi", "osc2_fine", "osc2_pw", "osc_ring" }, { "osc2_wave", "osc2_level" } },
    { "OSC 1 silent", { { "osc1_level", 0.0f }, { "osc2_level", 0.8f }, { "osc2_wave", 2.0f } }, "OSC 2",
      { "osc_ring" }, { "osc2_octave", "osc2_semi", "osc2_fine", "osc2_pw" } },
    { "both audible", { { "osc1_level", 0.8f }, { "osc2_level", 0.8f } }, "OSC 2", {}, { "osc_ring" } },
    { "PW of a saw", { { "osc1_level", 0.8f }, { "osc1_wave", 0.0f } }, "OSC 1", { "osc1_pw" }, { "osc1_fine", "osc_noise" } },
    { "PW of a pulse", { { "osc1_level", 0.8f }, { "osc1_wave", 2.0f } }, "OSC 1", {}, { "osc1_pw" } },
    { "PW of a silent pulse", { { "osc1_level", 0.0f }, { "osc1_wave", 2.0f } }, "OSC 1", { "osc1_pw", "osc1_octave" }, { "osc1_level" } },
    { "sustain full", { { "aenv_sustain", 0.999f } }, "AMP ENV", { "aenv_decay" }, { "aenv_attack", "aenv_release" } },
    { "sustain below full", { { "aenv_sustain", 0.99f } }, "AMP ENV", {}, { "aenv_decay" } },
    { "no envelope amount", { { "filt_env_amt", 0.0f }, { "pitch_env_amt", 0.0f } }, "FILTER ENV",
      { "fenv_attack", "fenv_decay", "fenv_sustain", "fenv_release" }, { "pitch_env_amt" } },
    { "pitch envelope only", { { "filt_env_amt", 0.0f }, { "pitch_env_amt", 5.0f }, { "fenv_sustain", 0.5f } }, "FILTER ENV",
      {}, { "fenv_attack", "fenv_decay", "fenv_sustain", "fenv_release" } },
    { "filter envelope held", { { "filt_env_amt", 0.5f }, { "fenv_sustain", 1.0f } }, "FILTER ENV", { "fenv_decay" }, { "fenv_attack" } },
    { "synced delay", { { "dly_on", 1.0f }, { "dly_mix", 0.3f }, { "dly_sync", 2.0f } }, "DELAY",
      { "dly_time_l", "dly_time_r" }, { "dly_feedback", "dly_tone", "dly_mix", "dly_cross", "dly_wow" } },
    { "free delay", { { "dly_on", 1.0f }, { "dly_mix", 0.3f }, { "dly_sync", 0.0f } }, "DELAY", {}, { "dly_time_l", "dly_time_r" } },
    { "delay mix 0", { { "dly_on", 1.0f }, { "dly_mix", 0.0f }, { "dly_sync", 0.0f } }, "DELAY",
      { "dly_time_l", "dly_time_r", "dly_feedback", "dly_tone", "dly_cross", "dly_wow" }, { "dly_mix" } },
    { "delay off", { { "dly_on", 0.0f }, { "dly_mix", 0.3f } }, "DELAY", { "dly_mix", "dly_feedback" }, {} },
    { "one voice", { { "uni_voices", 1.0f } }, "UNISON", { "uni_detune", "uni_spread" }, { "uni_voices" } },
    { "two voices", { { "uni_voices", 2.0f } }, "UNISON", {}, { "uni_detune", "uni_spread" } },
    { "no drift", { { "drift_pitch", 0.0f }, { "drift_cutoff", 0.0f } }, "DRIFT / VOICE", { "drift_rate" }, { "drift_pitch" } },
    { "poly voice, no chord", { { "voice_mode", 0.0f }, { "chord_mode", 0.0f } }, "DRIFT / VOICE", { "glide_time", "chord_strum" }, {} },
    { "mono voice, a chord", { { "voice_mode", 1.0f }, { "chord_mode", 1.0f } }, "DRIFT / VOICE", {}, { "glide_time", "chord_strum" } },
    { "reverb mix 0", { { "rev_on", 1.0f }, { "rev_mix", 0.0f } }, "REVERB / MASTER",
      { "rev_size", "rev_predelay", "rev_tone" }, { "rev_mix", "master_gain" } },
    { "constellation off", { { "const_on", 0.0f } }, "CONSTELLATION", { "const_blend", "const_intensity" }, {} },
    { "aux silent", { { "aux_level", 0.0f } }, "WORLD MIX", { "aux_tone" }, {} },
    { "synced pulse", { { "pulse_depth", 0.5f }, { "pulse_sync", 1.0f } }, "PULSE", { "pulse_rate" }, {} },
    { "free pulse", { { "pulse_depth", 0.5f }, { "pulse_sync", 0.0f } }, "PULSE", {}, { "pulse_rate" } },
};

} // namespace

TEST_F (EditorTest, ControlsAreDimmedExactlyWhileTheyHaveNoEffect)
{
    for (const auto& c : dimCases)
    {
        // Names the case in a failure message, since the same control ID turns up in several of
        // them.
        SCOPED_TRACE (c.what);

        for (const auto& [id, value] : c.values)
            processor.setParameterValue (id, value);

        auto* g = group (c.group);
        ASSERT_NE (g, nullptr);
        // The group updates its dimming in its timer callback. Calling it directly shows the new
        // values at once, with no message loop to wait for; without it the controls could still
        // look as the previous case left them.
        g->timerCallback();

        for (const char* id : c.dimmed)
        {
            auto* control = g->findChildWithID (id);
            ASSERT_NE (control, nullptr) << id;
            // How strongly a control is dimmed is left open, so the look can be tuned without
            // touching the test; an active control, though, must be fully opaque.
            EXPECT_LT (control->getAlpha(), 1.0f) << id << " should be dimmed";
        }

        for (const char* id : c.active)
        {
            auto* control = g->findChildWithID (id);
            ASSERT_NE (control, nullptr) << id;
            EXPECT_EQ (control->getAlpha(), 1.0f) << id << " should be active";
        }
    }
}

TEST_F (EditorTest, TheGroupsHoldTheirControlsInOrder)
{
    // The order is that of the group's child list, so adding or moving a control means editing its
    // row. A parameter's prefix does not settle its group: pulse_depth sits in WORLD MIX, although
    // the PULSE cases above set it.
    const struct { const char* title; std::vector<const char*> ids; } groups[] {
        { "OSC 1", { "osc1_wave", "osc1_octave", "osc1_semi", "osc1_fine", "osc1_pw", "osc_noise", "osc_sub", "osc1_level" } },
        { "OSC 2", { "osc2_wave", "osc2_octave", "osc2_semi", "osc2_fine", "osc2_pw", "osc_ring", "osc2_level" } },
        { "FILTER", { "filt_type", "filt_cutoff", "filt_reso", "filt_env_amt", "filt_keytrack", "filt_drive", "filt_vel_amt" } },
        { "AMP ENV", { "aenv_attack", "aenv_decay", "aenv_sustain", "aenv_release", "amp_dyn" } },
        { "UNISON", { "uni_voices", "uni_detune", "uni_spread" } },
        { "FILTER ENV", { "fenv_attack", "fenv_decay", "fenv_sustain", "fenv_release", "pitch_env_amt" } },
        { "DRIFT / VOICE", { "drift_rate", "drift_pitch", "drift_cutoff", "voice_mode", "glide_time", "bend_range", "chord_mode", "chord_strum" } },
        { "CONSTELLATION", { "const_on", "const_blend", "const_intensity", "const_hold" } },
        { "PULSE", { "pulse_rate", "pulse_sync", "pulse_target" } },
        { "WORLD MIX", { "pulse_depth", "rain_level", "storm_level", "quake_level", "aux_level", "aux_tone", "", "strike" } },
        { "DELAY", { "dly_on", "dly_sync", "dly_time_l", "dly_time_r", "dly_feedback", "dly_tone", "dly_mix", "dly_cross", "dly_wow" } },
        { "DRUMS", { "drum_level", "drum_tune", "drum_decay", "drum_tone" } },
        { "REVERB / MASTER", { "rev_on", "rev_mode", "rev_size", "rev_predelay", "rev_tone", "rev_mix", "synth_trim", "master_gain", "ceiling_on" } },
        { "ORBIT", { "orbit_tonic", "orbit_frame", "orbit_law", "orbit_soften", "orbit_ecc", "orbit_fold", "orbit_sky", "orbit_width" } },
    };

    for (const auto& expected : groups)
    {
        auto* g = group (expected.title);
        ASSERT_NE (g, nullptr) << expected.title;

        // The controls are the children that are not captions.
        std::vector<juce::String> ids;
        // This looks at direct children, so the value box inside a slider, itself a label, does
        // not come into it.
        for (auto* child : g->getChildren())
            if (dynamic_cast<juce::Label*> (child) == nullptr)
                ids.push_back (child->getComponentID());

        // The lengths must agree before the loop below, which indexes both lists with one counter.
        ASSERT_EQ (ids.size(), expected.ids.size()) << expected.title;
        for (size_t i = 0; i < ids.size(); ++i)
            EXPECT_EQ (ids[i], juce::String (expected.ids[i])) << expected.title << " item " << i;
    }

    EXPECT_EQ (group ("CONSTELLATION")->getComponentID(), "constellation-controls");
    EXPECT_EQ (group ("ORBIT")->getComponentID(), "orbit-controls");

    // The cast gives null both for a missing child and for one of another type, so the assertion
    // after it covers the two.
    auto* strike = dynamic_cast<juce::TextButton*> (group ("WORLD MIX")->findChildWithID ("strike"));
    ASSERT_NE (strike, nullptr);
    EXPECT_EQ (strike->getButtonText(), "STRIKE");
}

// The weights a ring divides among the groups: 1 a control, 1.3 a choice
// box, 1.35 the controls that matter most.
TEST_F (EditorTest, TheRingGroupsWeighTheirControls)
{
    // Each sum accounts for the group's full list of controls. OSC 1 has eight: one choice box,
    // six plain ones and one that matters most, 1.3 + 6 + 1.35 = 8.65. FILTER has seven, 1.3 + 4 +
    // 2.7 = 8. Adding a control to one of these groups changes its sum and with it the share of
    // the ring it gets.
    const struct { const char* title; float weight; } weights[] {
        { "OSC 1", 1.3f + 6.0f + 1.35f }, { "OSC 2", 1.3f + 5.0f + 1.35f }, { "UNISON", 2.0f + 1.35f },
        { "FILTER", 1.3f + 4.0f + 2.0f * 1.35f }, { "AMP ENV", 3.0f + 2.0f * 1.35f }, { "FILTER ENV", 5.0f },
        { "DRIFT / VOICE", 6.0f + 2.0f * 1.3f },
    };

    for (const auto& w : weights)
        EXPECT_NEAR (group (w.title)->getTotalRingWeight(), w.weight, 1.0e-4f) << w.title;
}

TEST_F (EditorTest, EveryControlTurnsTheParameterItNames)
{
    // Counts what the loops really visited, so that a group which lost its controls cannot pass by
    // having nothing to check.
    int controls = 0;

    for (auto* g : widgetharness::childrenOfType<SectionComponent> (canvas()))
    {
        for (auto* slider : widgetharness::childrenOfType<juce::Slider> (*g))
        {
            auto& p = parameter (slider->getComponentID());
            const auto before = p.getValue();
            // Moves to the far side of the middle, at least 0.4 of the travel away: from 0.5 to
            // 0.9, from 0.6 to 0.1. The 0.05 asked for below leaves room for parameters that move
            // in steps.
            slider->setValue (slider->proportionOfLengthToValue (before > 0.5f ? 0.1 : 0.9), juce::sendNotificationSync);
            EXPECT_GT (std::abs (p.getValue() - before), 0.05f) << g->getName() << " " << slider->getComponentID();
            ++controls;
        }

        for (auto* box : widgetharness::childrenOfType<juce::ComboBox> (*g))
        {
            auto& p = parameter (box->getComponentID());
            // Picks an item other than the current one, because choosing the same item again would
            // change nothing.
            const int target = box->getSelectedItemIndex() == 0 ? 1 : 0;
            box->setSelectedItemIndex (target, juce::sendNotificationSync);
            // The parameter's plain value must equal the item's index, so the items of a box have
            // to stand in the order of the parameter's choices.
            EXPECT_EQ (juce::roundToInt (p.convertFrom0to1 (p.getValue())), target) << g->getName() << " " << box->getComponentID();
            ++controls;
        }

        for (auto* toggle : widgetharness::childrenOfType<juce::ToggleButton> (*g))
        {
            auto& p = parameter (toggle->getComponentID());
            const bool before = p.getValue() > 0.5f;
            toggle->setToggleState (! before, juce::sendNotificationSync);
            EXPECT_EQ (p.getValue() > 0.5f, ! before) << g->getName() << " " << toggle->getComponentID();
            ++controls;
        }
    }

    // Every control of the fourteen groups but the two world buttons.
    EXPECT_EQ (controls, 8 + 7 + 7 + 5 + 3 + 5 + 8 + 4 + 3 + 6 + 9 + 4 + 9 + 8);
}

TEST_F (EditorTest, AKnobShowsTheEnginesValueOnlyWhileItDiffersFromItsOwn)
{
    auto& filter = *group ("FILTER");
    auto& cutoff = *filter.findChildWithID ("filt_cutoff");
    const auto knobArea = cutoff.getBounds();
    const float set = parameter ("filt_cutoff").convertFrom0to1 (parameter ("filt_cutoff").getValue());

    // Stands in for the audio engine: publishes a set of effective settings and paints the group
    // from it. The other fields keep their defaults in each picture, so two pictures can differ
    // through the cutoff alone.
    auto paintWith = [&] (float liveCutoff)
    {
        VoiceSettings voice;
        voice.cutoff = liveCutoff;
        processor.effectiveSettings.publish (voice, FxSettings {});
        return paintprobe::paint (filter);
    };

    // The reference picture, with the engine's cutoff equal to the knob's own value.
    const auto same = paintWith (set);
    EXPECT_GT (paintprobe::countChanged (paintWith (set * 4.0f), same, knobArea), 20) << "the engine's cutoff shows on the dial";
    // Compared over the whole group and without a single changed pixel allowed, so a mark left
    // behind outside the dial would show too.
    EXPECT_EQ (paintprobe::countChanged (paintWith (set), same, filter.getLocalBounds()), 0) << "and goes when it agrees with the knob";

    // The second oscillator's level reads the engine's oscillator 2, not 1.
    auto& osc2 = *group ("OSC 2");
    const auto levelArea = osc2.findChildWithID ("osc2_level")->getBounds();
    const float level = parameter ("osc2_level").convertFrom0to1 (parameter ("osc2_level").getValue());
    // Far enough from the knob's own level to be visible wherever that stands: the gap is at least
    // 0.45.
    const float other = level > 0.5f ? 0.05f : 0.95f;

    auto paintLevels = [&] (float first, float second)
    {
        VoiceSettings voice;
        voice.oscillators[0].level = first;
        voice.oscillators[1].level = second;
        processor.effectiveSettings.publish (voice, FxSettings {});
        return paintprobe::paint (osc2);
    };

    const auto agreeing = paintLevels (level, level);
    // Here the first oscillator alone disagrees with the knob, so a dial reading the wrong array
    // element would change its picture.
    EXPECT_EQ (paintprobe::countChanged (paintLevels (other, level), agreeing, levelArea), 0) << "oscillator 1's level is not shown";
    EXPECT_GT (paintprobe::countChanged (paintLevels (level, other), agreeing, levelArea), 20);
}

TEST_F (EditorTest, TurningTheCutoffKnobDarkensTheSound)
{
    const double rate = 48000.0;
    const int block = 256;
    processor.setRateAndBufferSizeDetails (rate, block);
    processor.prepareToPlay (rate, block);

    // A plain saw, so that the filter has overtones to take away.
    processor.setParameterValue ("osc1_wave", 0.0f);
    processor.setParameterValue ("osc2_level", 0.0f);
    // With the second oscillator silent and no envelope on the filter, the two measurements differ
    // by the knob and not by the course of the note.
    processor.setParameterValue ("filt_env_amt", 0.0f);

    // On a fixed sky: the present one moves the filter with the time of day,
    // and the test must hear the knob, not the moment it runs at.
    processor.astro.stopThread (4000);
    // The thread is stopped first, as it could otherwise replace this default state with the
    // present sky between the two measurements.
    processor.astro.publishFeatures (AstroState(), 1);

    auto& knob = *dynamic_cast<juce::Slider*> (group ("FILTER")->findChildWithID ("filt_cutoff"));

    // Plays one note at the given cutoff and returns the share of its power above 1 kHz. A share
    // rather than a power, so that a note which is merely quieter does not pass for a darker one.
    auto highShareWithCutoff = [&] (double hz)
    {
        knob.setValue (hz, juce::sendNotificationSync);
        std::vector<float> left;
        juce::AudioBuffer<float> buffer (2, block);

        for (int i = 0; i < 120; ++i)
        {
            juce::MidiBuffer midi;
            if (i == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 48, 1.0f), 0);
            // The ten blocks after the note-off, about 53 ms, give the note time to fade before
            // the next call starts its own.
            if (i == 110)
                midi.addEvent (juce::MidiMessage::noteOff (1, 48), 0);
            buffer.clear();
            processor.processBlock (buffer, midi);
            // Keeps the steady middle of the note: blocks 40 to 109 are 70 * 256 = 17920 samples,
            // starting about 213 ms in, past the attack and before the release.
            if (i >= 40 && i < 110)
                left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
        }

        // Silence would give a share of 0 and let the comparison at the end pass for the wrong
        // reason. It is an EXPECT because a fatal assertion cannot be used in a lambda that
        // returns a value.
        EXPECT_GT (SignalProbe::rms (left), 1.0e-3) << hz << " Hz sounds";

        // The share of the power above 1 kHz.
        constexpr int order = 13;
        const auto power = SignalProbe::powerSpectrum (left, order);
        double high = 0.0, total = 0.0;
        // Starts at bin 1 to leave out any constant offset. With 8192 points at 48 kHz a bin is
        // about 5.86 Hz wide, so bin 171, at about 1002 Hz, is the first to count as high.
        for (size_t k = 1; k < power.size(); ++k)
        {
            total += power[k];
            if ((double) k * rate / (double) (1 << order) > 1000.0)
                high += power[k];
        }
        // The floor keeps the division defined when the spectrum is empty.
        return high / juce::jmax (total, 1.0e-30);
    };

    const double bright = highShareWithCutoff (12000.0);
    const double dark = highShareWithCutoff (200.0);
    // Asks for less than half the share, not for an exact figure, so the filter's slope may change
    // a little without breaking the test.
    EXPECT_LT (dark, 0.5 * bright) << "above 1 kHz: bright " << bright << ", dark " << dark;
}
