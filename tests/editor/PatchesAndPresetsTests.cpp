// Patch files, the preset boxes, their arrows and INIT, on a real processor
// and its editor: what a patch carries to another instance, what a file that
// is no patch does (nothing), the wrap of "<" and ">", INIT as one undo step
// and the boxes' categories.

#include "tests/editor/EditorHarness.h"
#include "tests/support/ScratchFolder.h"

#include "core/FactoryPreset.h"
#include "editor/PatchFile.h"
#include "sequencer/PatternText.h"

#include <filesystem>
#include <functional>
#include <map>

using editorharness::EditorTest;

namespace
{
juce::MemoryBlock stateOf (CorvaneProcessor& p)
{
    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    return blob;
}

float plain (CorvaneProcessor& p, const juce::String& id)
{
    return p.parameters.getRawParameterValue (id)->load();
}

// Every parameter's plain value, by ID.
std::map<juce::String, float> parameterValues (CorvaneProcessor& p)
{
    std::map<juce::String, float> values;
    for (auto* parameter : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            values[ranged->getParameterID()] = plain (p, ranged->getParameterID());
    return values;
}

// The box's items in menu order: each under the heading above it.
struct MenuItem
{
    juce::String heading, name;
    int id;
};

std::vector<MenuItem> itemsOf (juce::ComboBox& box)
{
    std::vector<MenuItem> items;
    juce::String heading;
    for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu()); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSectionHeader)
            heading = item.text;
        else if (item.itemID != 0)
            items.push_back ({ heading, item.text, item.itemID });
    }
    return items;
}

// The box's section headings in menu order.
juce::StringArray headingsOf (juce::ComboBox& box)
{
    juce::StringArray headings;
    for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu()); it.next();)
        if (it.getItem().isSectionHeader)
            headings.add (it.getItem().text);
    return headings;
}

class PatchTest : public EditorTest
{
protected:
    PresetBoxes& boxes() { return editor->getPresetBoxes(); }
    juce::String status() { return findOnCanvas<AstroPanel>()->getStatusText(); }

    // A sound, a pattern, masks and a place that are nobody's defaults.
    void makeSomethingOfOurOwn (CorvaneProcessor& p)
    {
        p.setParameterValue ("filt_cutoff", 777.0f);
        p.setParameterValue ("osc2_wave", 4.0f);
        p.setParameterValue ("drum_crush", 0.4f);
        p.setParameterValue ("seq_bpm", 133.0f);
        p.setParameterValue ("astro_live", 0.0f);
        p.sequencer.setStepLevel (2, 5, 1.0f);
        p.setSkyFeedMask (5);
        p.setSkyLockMask (130);
        p.astro.relocate (-33.8688, 151.2093, "Sydney, AU", false);
    }

    ScratchFolder folder { "meridane-patches" };
};
} // namespace

// SAVE PATCH writes the state blob itself; LOAD PATCH of that file in another
// instance gives it every parameter, the pattern, the masks and the place,
// whichever of the two extensions the file has.
TEST_F (PatchTest, APatchSavedHereOpensInAnotherInstanceWithEverything)
{
    makeSomethingOfOurOwn (processor);

    for (const char* name : { "mine.meridane", "older.halcyra" })
    {
        const auto file = folder / name;
        editor->savePatchTo (file);
        ASSERT_TRUE (file.existsAsFile()) << name;

        juce::MemoryBlock written;
        ASSERT_TRUE (file.loadFileAsData (written));
        EXPECT_EQ (written, stateOf (processor)) << "a patch is the state blob, byte for byte";

        CorvaneProcessor other;
        ASSERT_TRUE (PatchFile::load (other, file)) << name;

        EXPECT_EQ (parameterValues (other), parameterValues (processor)) << name;
        EXPECT_EQ (serializePattern (other.sequencer.pattern), serializePattern (processor.sequencer.pattern)) << name;
        EXPECT_EQ (other.skyFeedMask.load(), 5) << name;
        EXPECT_EQ (other.skyLockMask.load(), 130) << name;
        EXPECT_NEAR (other.astro.latitude.load(), -33.8688, 1.0e-9) << name;
        EXPECT_NEAR (other.astro.longitude.load(), 151.2093, 1.0e-9) << name;
        EXPECT_EQ (other.astro.getPlaceName(), "Sydney, AU") << name;
    }

    // The patch folder is where the chooser starts.
    EXPECT_EQ (PatchFile::getPatchFolder(), home.productFolder().getChildFile ("Patches"));
    EXPECT_TRUE (PatchFile::getPatchFolder().isDirectory());
}

// Loading into the open editor restores the sound; the editor keeps its theme
// and view, and the ones stored with the patch show in the next editor.
TEST_F (PatchTest, LoadingBackRestoresTheSoundAndTheNextEditorTakesItsLook)
{
    makeSomethingOfOurOwn (processor);
    processor.setStateProperty ("nightTheme", false);
    const auto file = folder / "patch.meridane";
    editor->savePatchTo (file);
    const auto saved = parameterValues (processor);
    const auto pattern = serializePattern (processor.sequencer.pattern);

    processor.setStateProperty ("nightTheme", true);
    editor->applyTheme (true);
    editor->initialisePatch();
    processor.sequencer.setStepLevel (0, 0, 1.0f);
    processor.setSkyFeedMask (31);
    ASSERT_NE (parameterValues (processor), saved);

    editor->loadPatchFrom (file);
    EXPECT_EQ (parameterValues (processor), saved);
    EXPECT_EQ (serializePattern (processor.sequencer.pattern), pattern);
    EXPECT_EQ (processor.skyFeedMask.load(), 5);
    EXPECT_TRUE (isNightTheme()) << "the open editor keeps its theme";
    EXPECT_FALSE (editor->isOrreryView());

    closeEditor();
    openEditor();
    EXPECT_FALSE (isNightTheme()) << "the next editor opens in the patch's theme";
}

// A file named like a patch that holds something else changes nothing, and
// the status line names it and says why; a cancelled dialog changes nothing
// and says nothing.
TEST_F (PatchTest, AFileThatIsNoPatchChangesNothingAndIsNamedWithWhy)
{
    makeSomethingOfOurOwn (processor);
    const auto before = stateOf (processor);

    juce::MemoryBlock truncated (before.getData(), before.getSize() / 2);
    juce::MemoryBlock otherTree;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("Halcyon"), otherTree);

    // A blob whose text is no XML, and one whose text is no UTF-8.
    const auto blobOf = [] (const juce::MemoryBlock& text)
    {
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        out.writeInt ((int) text.getSize());
        out << text;
        return out.getMemoryBlock();
    };
    const auto broken = blobOf (juce::MemoryBlock ("<Corvane a=\"1\"><PARAM", 21));
    const auto notText = blobOf (juce::MemoryBlock ("<Corvane a=\"\xC3\"/>", 16));

    // A file of the size, every byte 0, made in place.
    const auto sized = [] (juce::int64 bytes)
    {
        return [bytes] (const juce::File& file) { std::filesystem::resize_file (file.getFullPathName().toStdString(), (std::uintmax_t) bytes); };
    };
    const auto written = [] (juce::MemoryBlock bytes)
    {
        return [bytes] (const juce::File& file) { ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize())); };
    };

    const struct
    {
        const char* name;
        std::function<void (const juce::File&)> make;
        juce::String why;
    } cases[] {
        { "notes.meridane", written (juce::MemoryBlock ("remember to buy strings\n", 24)), "is not a Meridane patch" },
        { "empty.meridane", sized (0), "is empty" },
        { "half.meridane", written (truncated), "is cut short" },
        { "foreign.halcyra", written (otherTree), "is not a Meridane patch" },
        { "broken.meridane", written (broken), "is damaged" },
        { "garbled.meridane", written (notText), "is damaged" },
        { "zeros.meridane", sized (60 * 1000 * 1000), "is not a Meridane patch" },
        { "huge.meridane", sized (70 * 1000 * 1000), "is 66.8 MB, more than any patch holds" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = folder / c.name;
        ASSERT_TRUE (file.create().wasOk());
        c.make (file);
        editor->loadPatchFrom (file);
        EXPECT_EQ (stateOf (processor), before);
        EXPECT_EQ (status(), juce::String ("patch not loaded - ") + c.name + " " + c.why + "; the sound is unchanged");
        file.deleteFile();
    }

    const auto gone = folder / "gone.meridane";
    editor->loadPatchFrom (gone);
    EXPECT_EQ (status(), "patch not loaded - gone.meridane does not exist; the sound is unchanged");

    // A cancelled dialog changes nothing and says nothing.
    const auto standing = status();
    editor->loadPatchFrom ({});
    editor->savePatchTo ({});
    EXPECT_EQ (stateOf (processor), before);
    EXPECT_EQ (status(), standing);
    EXPECT_EQ (folder.files(), 0) << "a cancelled save writes nothing";
}

// A patch whose values were damaged (no number, beyond its range) still
// loads, silently: the damaged values take their defaults or range ends,
// everything else comes as saved, and the sound stays finite.
TEST_F (PatchTest, APatchWithDamagedValuesStillLoads)
{
    makeSomethingOfOurOwn (processor);
    auto xml = juce::AudioProcessor::getXmlFromBinary (stateOf (processor).getData(), (int) stateOf (processor).getSize());
    ASSERT_NE (xml, nullptr);
    for (auto* child : xml->getChildIterator())
    {
        const auto id = child->getStringAttribute ("id");
        if (id == "rev_predelay")
            child->setAttribute ("value", "nan");
        else if (id == "dly_mix")
            child->setAttribute ("value", "1e30");
        else if (id == "seq_on")
            child->setAttribute ("value", "0.7");
    }
    juce::MemoryBlock damaged;
    juce::AudioProcessor::copyXmlToBinary (*xml, damaged);
    const auto file = folder / "damaged.meridane";
    ASSERT_TRUE (file.replaceWithData (damaged.getData(), damaged.getSize()));

    editor->initialisePatch();
    const auto statusBefore = status();
    editor->loadPatchFrom (file);

    EXPECT_EQ (status(), statusBefore) << "nothing to show";
    EXPECT_FLOAT_EQ (plain (processor, "filt_cutoff"), 777.0f);
    EXPECT_FLOAT_EQ (plain (processor, "seq_bpm"), 133.0f);
    EXPECT_NEAR (plain (processor, "rev_predelay"), 0.02f, 1.0e-6f);
    EXPECT_EQ (plain (processor, "dly_mix"), 1.0f);
    EXPECT_EQ (plain (processor, "seq_on"), 1.0f);
    EXPECT_EQ (processor.skyLockMask.load(), 130);

    processor.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 48, (juce::uint8) 110), 0);
    for (int block = 0; block < 20; ++block)
    {
        buffer.clear();
        processor.processBlock (buffer, midi);
        midi.clear();
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
    }
    processor.releaseResources();
}

// A state that could not be taken (an empty blob) or a write that fails
// leaves the patch the file held, and the status line says so.
TEST_F (PatchTest, ASaveThatCannotWriteKeepsTheOldPatchAndSaysSo)
{
    const auto file = folder / "keep.meridane";
    ASSERT_TRUE (file.replaceWithText ("the patch of last week"));

    editor->writePatch (file, {});
    EXPECT_EQ (file.loadFileAsString(), "the patch of last week");
    EXPECT_EQ (status(), "patch not saved - the state could not be taken; keep.meridane is unchanged");
    EXPECT_EQ (folder.files(), 1) << "no temporary is left behind";

    const auto nowhere = folder / "missing-folder/new.meridane";
    editor->writePatch (nowhere, stateOf (processor));
    EXPECT_FALSE (nowhere.exists());
    EXPECT_EQ (status(), "patch not saved - its folder does not exist; nothing was written");

    // Saving over a patch replaces it whole.
    editor->savePatchTo (file);
    juce::MemoryBlock written;
    ASSERT_TRUE (file.loadFileAsData (written));
    EXPECT_EQ (written, stateOf (processor));
}

// A name typed into the save dialog without an extension is saved as a
// patch the load dialog lists; one with an extension of its own is kept as
// typed. A patch the extension would make of the name is not replaced
// unasked: the dialog asked about the name typed.
TEST_F (PatchTest, ANameTypedWithoutAnExtensionIsSavedAsAPatchTheLoadDialogLists)
{
    makeSomethingOfOurOwn (processor);

    editor->savePatchTo (folder / "mine");
    EXPECT_FALSE ((folder / "mine").exists());
    const auto saved = folder / "mine.meridane";
    ASSERT_TRUE (saved.existsAsFile());
    EXPECT_TRUE (saved.hasFileExtension ("meridane;halcyra"))
        << "the load dialog lists it";
    CorvaneProcessor other;
    EXPECT_TRUE (PatchFile::load (other, saved));

    editor->savePatchTo (folder / "take.two");
    EXPECT_TRUE ((folder / "take.two").existsAsFile());

    const auto older = folder / "older.meridane";
    ASSERT_TRUE (older.replaceWithText ("the patch of last week"));
    editor->savePatchTo (folder / "older");
    EXPECT_EQ (older.loadFileAsString(), "the patch of last week");
    EXPECT_FALSE ((folder / "older").exists());
    EXPECT_EQ (status(), "patch not saved - older.meridane already exists; choose it by its full name to replace it");
}

// The save dialog asks before it replaces a file; the load dialog opens
// files only.
TEST (PatchFile, TheSaveDialogWarnsBeforeOverwriting)
{
    using B = juce::FileBrowserComponent;
    EXPECT_NE (PatchFile::saveChooserFlags & B::warnAboutOverwriting, 0);
    EXPECT_NE (PatchFile::saveChooserFlags & B::saveMode, 0);
    EXPECT_NE (PatchFile::loadChooserFlags & B::openMode, 0);
    EXPECT_EQ (PatchFile::loadChooserFlags & B::canSelectDirectories, 0);
}

// "<" and ">" step through the bank by index and wrap; with nothing chosen
// either loads the first preset. The load runs from the message loop.
TEST_F (PatchTest, TheArrowsStepThroughTheBankAndWrap)
{
    const int n = (int) getFactoryPresets().size();
    ASSERT_EQ (n, 78);

    const struct { int chosen; int delta; int expected; } cases[] {
        { 0, -1, 1 }, { 0, +1, 1 }, { n, +1, 1 }, { 1, -1, n }, { 5, +1, 6 }, { 5, -1, 4 },
    };

    for (const auto& c : cases)
    {
        boxes().presets.setSelectedId (c.chosen, juce::dontSendNotification);
        processor.setParameterValue ("filt_cutoff", 20.0f);

        (c.delta < 0 ? boxes().previous : boxes().next).onClick();
        EXPECT_EQ (boxes().presets.getSelectedId(), c.expected) << c.chosen << " " << c.delta;
        EXPECT_FLOAT_EQ (plain (processor, "filt_cutoff"), 20.0f) << "not loaded before the message loop runs";

        widgetharness::deliverMessages();
        const auto& preset = getFactoryPresets()[(size_t) c.expected - 1];
        EXPECT_NEAR (plain (processor, "filt_cutoff"), preset.cutoff, 0.01f) << preset.name;
    }
}

// The top bar's box holds every preset under its category, in the bank's
// order of categories; "Kit only" the drum kits and "Sound only" the rest.
TEST_F (PatchTest, TheBoxesSplitTheBankByCategory)
{
    const auto& bank = getFactoryPresets();
    const auto all = itemsOf (boxes().presets);
    const auto sounds = itemsOf (boxes().soundOnly);
    const auto kits = itemsOf (boxes().kitOnly);

    EXPECT_EQ (all.size(), bank.size());
    EXPECT_EQ (kits.size(), 13u);
    EXPECT_EQ (sounds.size(), bank.size() - 13u);

    for (const auto* items : { &all, &sounds, &kits })
    {
        for (const auto& item : *items)
        {
            const auto& preset = bank[(size_t) item.id - 1];
            EXPECT_EQ (item.name, preset.name);
            EXPECT_EQ (item.heading, preset.category) << item.name;
        }
    }

    for (const auto& item : kits)
        EXPECT_EQ (item.heading, "DRUM KITS");
    for (const auto& item : sounds)
        EXPECT_NE (item.heading, "DRUM KITS");

    // Each category once, in the order its first preset stands in the bank.
    juce::StringArray categories;
    for (const auto& preset : bank)
        categories.addIfNotAlreadyThere (preset.category);
    EXPECT_EQ (categories.size(), 14);
    EXPECT_EQ (headingsOf (boxes().presets), categories);
    EXPECT_EQ (headingsOf (boxes().kitOnly), juce::StringArray ("DRUM KITS"));
    categories.removeString ("DRUM KITS");
    EXPECT_EQ (headingsOf (boxes().soundOnly), categories);

    EXPECT_EQ (boxes().presets.getTextWhenNothingSelected(), "Presets");
    EXPECT_EQ (boxes().soundOnly.getTextWhenNothingSelected(), "Sound only");
    EXPECT_EQ (boxes().kitOnly.getTextWhenNothingSelected(), "Kit only");
    EXPECT_EQ (boxes().presets.getTooltip(), "Loads synth sound, drum kit, pattern, FX and the sky. WORLD settings stay put. "
                                             "For one layer only, use the pickers on the SYNTH / DRUMS pages.");
    EXPECT_EQ (boxes().soundOnly.getTooltip(), "Sets just the synth voice (osc/filter/envelopes/unison/drift). "
                                               "Your kit, pattern, FX and sky stay put.");
    EXPECT_EQ (boxes().kitOnly.getTooltip(), "Sets just the drum kit (all kit-designer knobs). "
                                             "Your synth sound, pattern, FX and sky stay put.");
}

// The top bar's box and arrows show on every page, "Sound only" with SYNTH,
// "Kit only" with DRUMS, each at its place.
TEST_F (PatchTest, TheBoxesShowWithTheirPagesAtTheirPlaces)
{
    using R = juce::Rectangle<int>;
    EXPECT_EQ (boxes().previous.getBounds(), R (840, 13, 24, 22));
    EXPECT_EQ (boxes().presets.getBounds(), R (867, 12, 196, 24));
    EXPECT_EQ (boxes().next.getBounds(), R (1066, 13, 24, 22));
    EXPECT_EQ (boxes().soundOnly.getBounds(), R (8, 74, 280, 26));
    EXPECT_EQ (boxes().kitOnly.getBounds(), R (8, 74, 280, 26));

    for (int page : { 0, 1, 2, 3, 4, 5, 6, 9 })
    {
        editor->showPage (page);
        EXPECT_TRUE (boxes().presets.isVisible() && boxes().previous.isVisible() && boxes().next.isVisible()) << page;
        EXPECT_EQ (boxes().soundOnly.isVisible(), page == 0) << page;
        EXPECT_EQ (boxes().kitOnly.isVisible(), page == 1) << page;
    }

    editor->showPage (0);
    editor->setOrreryView (true);
    EXPECT_EQ (boxes().soundOnly.getBounds(), R (14, 260, 240, 26)) << "in the orrery";
    EXPECT_TRUE (boxes().soundOnly.isVisible());
}

// "Sound only" and "Kit only" load their part and say so; an item outside the
// bank loads nothing and says nothing.
TEST_F (PatchTest, ThePartialLoadsSayOnlyWhatTheyLoaded)
{
    const int kit = findFactoryPreset ("Dusty Tape Kit");
    const int sound = findFactoryPreset ("Solar Corona");
    ASSERT_GE (kit, 0);
    ASSERT_GE (sound, 0);
    const auto& kitPreset = getFactoryPresets()[(size_t) kit];
    const auto& soundPreset = getFactoryPresets()[(size_t) sound];

    processor.setParameterValue ("filt_cutoff", 20.0f);
    boxes().kitOnly.setSelectedId (kit + 1, juce::sendNotificationSync);
    EXPECT_NEAR (plain (processor, "drum_kick_pitch"), kitPreset.kickPitch, 1.0e-3f);
    EXPECT_NEAR (plain (processor, "drum_wobble"), kitPreset.drumWobble, 1.0e-4f);
    EXPECT_FLOAT_EQ (plain (processor, "filt_cutoff"), 20.0f) << "the synth sound stays";
    EXPECT_EQ (status(), "kit loaded - sky unchanged (the TOP browser loads a preset's full moment)");

    boxes().soundOnly.setSelectedId (sound + 1, juce::sendNotificationSync);
    EXPECT_NEAR (plain (processor, "filt_cutoff"), soundPreset.cutoff, 0.01f);
    EXPECT_EQ (status(), "sound loaded - sky unchanged (the TOP browser loads a preset's full moment)");

    for (const int index : { -1, (int) getFactoryPresets().size(), 1000 })
    {
        findOnCanvas<AstroPanel>()->showStatus ("before");
        const auto before = parameterValues (processor);
        boxes().loadPresetKit (index);
        boxes().loadPresetSound (index);
        EXPECT_EQ (status(), "before") << index;
        EXPECT_EQ (parameterValues (processor), before) << index;
    }
}

// INIT puts every parameter back to its default in one undo step named
// "init patch", which one undo reverses whole; the sky's place and moment,
// the masks and the pattern are never touched.
TEST_F (PatchTest, InitIsOneUndoStepThatLeavesTheSkyAlone)
{
    const juce::int64 moonLanding = -14182940000LL;
    processor.astro.setSkyTime (moonLanding);
    processor.astro.relocate (35.0, 139.0, "Tokyo, JP", false);
    processor.setSkyLockMask (3);
    processor.sequencer.setStepLevel (1, 1, 1.0f);

    // Knobs turned in different timer periods: separate undo steps.
    const std::pair<const char*, float> turned[] {
        { "filt_cutoff", 0.1f }, { "engine_mode", 1.0f }, { "astro_live", 0.0f }, { "rev_mix", 0.9f }, { "mtx3_depth", 0.2f },
    };
    for (const auto& [id, value] : turned)
    {
        automate (id, value);
        ASSERT_TRUE (waitForStateTree (id));
        tick();
    }
    const auto turnedValues = parameterValues (processor);
    const auto pattern = serializePattern (processor.sequencer.pattern);

    auto* init = topBarButton ("INIT");
    ASSERT_NE (init, nullptr);
    ASSERT_TRUE (init->onClick != nullptr);
    init->onClick();

    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getValue(), ranged->getDefaultValue()) << ranged->getParameterID();
    }
    EXPECT_EQ (processor.undoManager.getUndoDescription(), "init patch");

    // Whatever the timers do next, the reset stays one step.
    tick();
    widgetharness::deliverMessages (100);
    tick();

    EXPECT_EQ (processor.astro.getSkyTime(), moonLanding);
    EXPECT_NEAR (processor.astro.latitude.load(), 35.0, 1.0e-9);
    EXPECT_EQ (processor.skyLockMask.load(), 3);
    EXPECT_EQ (serializePattern (processor.sequencer.pattern), pattern);

    {
        const juce::ScopedLock sl (processor.stateLock);
        ASSERT_TRUE (processor.undoManager.undo());
    }
    EXPECT_EQ (parameterValues (processor), turnedValues);
    EXPECT_EQ (processor.astro.getSkyTime(), moonLanding);
    EXPECT_NEAR (processor.astro.longitude.load(), 139.0, 1.0e-9);
    EXPECT_EQ (serializePattern (processor.sequencer.pattern), pattern);
}

// A patch that SAVE PATCH wrote in the standalone program opens here with its
// sound, pattern, masks and place (the host test opens it in the VST3).
TEST_F (PatchTest, APatchFromTheStandaloneOpensHere)
{
    // Written by savePatchTo after makeSomethingOfOurOwn.
    const juce::File fixture (MERIDANE_SOURCE_DIR "/tests/editor/sydney.meridane");

    CorvaneProcessor other;
    other.astro.shutdown();
    ASSERT_TRUE (PatchFile::load (other, fixture));
    EXPECT_FLOAT_EQ (plain (other, "filt_cutoff"), 777.0f);
    EXPECT_FLOAT_EQ (plain (other, "osc2_wave"), 4.0f);
    EXPECT_FLOAT_EQ (plain (other, "seq_bpm"), 133.0f);
    EXPECT_FLOAT_EQ (plain (other, "astro_live"), 0.0f);
    EXPECT_NEAR (other.sequencer.pattern.levels[0][2][5].load(), 1.0f, 1.0e-3f);
    EXPECT_EQ (other.skyFeedMask.load(), 5);
    EXPECT_EQ (other.skyLockMask.load(), 130);
    EXPECT_NEAR (other.astro.latitude.load(), -33.8688, 1.0e-9);
    EXPECT_EQ (other.astro.getPlaceName(), "Sydney, AU");
}

namespace
{
// The contrast of two colours as the web's accessibility guidelines count it
// (1 for equal colours, 21 for black on white).
float contrastOf (juce::Colour a, juce::Colour b)
{
    const auto luminance = [] (juce::Colour c)
    {
        const auto channel = [] (juce::uint8 v)
        {
            const float x = (float) v / 255.0f;
            return x <= 0.03928f ? x / 12.92f : std::pow ((x + 0.055f) / 1.055f, 2.4f);
        };
        return 0.2126f * channel (c.getRed()) + 0.7152f * channel (c.getGreen()) + 0.0722f * channel (c.getBlue());
    };
    const float la = luminance (a), lb = luminance (b);
    return (juce::jmax (la, lb) + 0.05f) / (juce::jmin (la, lb) + 0.05f);
}
} // namespace

// SAVE PATCH opens on "patch.meridane" in the patch folder; with no documents
// folder to hold one, on the same name at home, and nothing is created.
TEST (PatchDialog, StartsOnAPatchNameInThePatchFolderOrAtHome)
{
    {
        ScopedHome home;
        EXPECT_EQ (PatchFile::getSaveDialogStart(), home.productFolder().getChildFile ("Patches/patch.meridane"));
        EXPECT_EQ (PatchFile::getDialogFolder(), home.productFolder().getChildFile ("Patches"));
    }
    {
        ScopedHome home (false);
        EXPECT_EQ (PatchFile::getPatchFolder(), juce::File());
        EXPECT_EQ (PatchFile::getDialogFolder(), home.root);
        EXPECT_EQ (PatchFile::getSaveDialogStart(), home.root.getChildFile ("patch.meridane"));
        EXPECT_EQ (home.filesInside(), 0);
    }
}

// The save dialog as the framework draws it where the system has no dialog of
// its own (as on a desktop without one): every text in the theme's ink on the
// theme's ground, in both themes, and the name offered to the user.
TEST_F (PatchTest, TheSaveDialogIsDrawnInTheThemesInkAndGround)
{
    PatchFile::getPatchFolder().getChildFile ("evening.meridane").replaceWithText ("a patch");

    for (bool night : { true, false })
    {
        editor->applyTheme (night);
        const auto& palette = getPalette();

        // As the framework builds its own dialog for a chooser of these flags.
        juce::WildcardFileFilter filter (PatchFile::fileWildcard, {}, "Meridane patches");
        juce::FileBrowserComponent browser (PatchFile::saveChooserFlags, PatchFile::getSaveDialogStart(), &filter, nullptr);
        juce::Component parent;
        juce::FileChooserDialogBox box ("Save Meridane patch", {}, browser, false,
                                        browser.findColour (juce::AlertWindow::backgroundColourId), &parent);
        box.setBounds (0, 0, 620, 440);

        widgetharness::deliverUntil ([&] { return browser.getNumSelectedFiles() > 0; });

        auto editors = editorharness::descendantsOfType<juce::TextEditor> (box);
        ASSERT_FALSE (editors.empty());
        auto* name = editors.front();
        for (auto* e : editors)
            if (e->getText() == "patch.meridane")
                name = e;
        EXPECT_EQ (name->getText(), "patch.meridane");

        const std::pair<int, int> pairs[] {
            { juce::FileChooserDialogBox::titleTextColourId, juce::ResizableWindow::backgroundColourId },
            { juce::DirectoryContentsDisplayComponent::textColourId, juce::ListBox::backgroundColourId },
            { juce::DirectoryContentsDisplayComponent::highlightedTextColourId, juce::DirectoryContentsDisplayComponent::highlightColourId },
            { juce::FileBrowserComponent::filenameBoxTextColourId, juce::FileBrowserComponent::filenameBoxBackgroundColourId },
            { juce::FileBrowserComponent::currentPathBoxTextColourId, juce::FileBrowserComponent::currentPathBoxBackgroundColourId },
            { juce::TextEditor::textColourId, juce::TextEditor::backgroundColourId },
            { juce::Label::textColourId, juce::ResizableWindow::backgroundColourId },
            { juce::AlertWindow::textColourId, juce::AlertWindow::backgroundColourId },
        };
        for (const auto& [text, ground] : pairs)
            EXPECT_GT (contrastOf (browser.findColour (text), browser.findColour (ground)), 4.5f)
                << (night ? "night: " : "day: ") << juce::String::toHexString (text);

        EXPECT_EQ (browser.findColour (juce::ListBox::backgroundColourId), palette[0]);
        EXPECT_EQ (browser.findColour (juce::DirectoryContentsDisplayComponent::textColourId), palette[3]);

        const auto image = paintprobe::paint (box);
        paintprobe::saveArtifact (image, juce::String ("patch-save-dialog-") + (night ? "night" : "day") + ".png");
        const auto nameArea = box.getLocalArea (name, name->getLocalBounds());
        EXPECT_GT (paintprobe::countNear (image, nameArea, palette[3], 40), 20) << "the offered name is not in ink";
        EXPECT_TRUE (paintprobe::pixelIs (image, 4, box.getHeight() / 2, palette[0], 8)) << "the ground";
    }
}
