#pragma once

#include "sequencer/WriteOutcome.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <memory>

class CorvaneProcessor;

// A patch file: exactly the bytes of the processor's state blob, so that a
// patch saved in the standalone program opens in the plug-in and the other
// way round. Patches are written as *.meridane; *.halcyra files are read the
// same way.
struct PatchFile
{
    static constexpr const char* defaultFileName = "patch.meridane";
    static constexpr const char* fileWildcard = "*.meridane;*.halcyra";

    // A patch is a few tens of KB; a file above this is none and is not read
    // into memory.
    static constexpr int64_t maxFileBytes = 64 * 1024 * 1024;

    // How the choosers are launched: a save warns before it replaces a file.
    static constexpr int saveChooserFlags = juce::FileBrowserComponent::saveMode
                                          | juce::FileBrowserComponent::canSelectFiles
                                          | juce::FileBrowserComponent::warnAboutOverwriting;
    static constexpr int loadChooserFlags = juce::FileBrowserComponent::openMode
                                          | juce::FileBrowserComponent::canSelectFiles;

    // "Patches" in the product folder, created (with its parents) when
    // missing; a failure to create it is ignored. An invalid File when there
    // is no documents folder.
    static juce::File getPatchFolder();

    // Where the patch dialogs open: the patch folder, or the home folder when
    // there is no documents folder to hold one. The save dialog offers
    // "patch.meridane" in it.
    static juce::File getDialogFolder();
    static juce::File getSaveDialogStart();

    // A chooser for patch files with the title, starting at the file or
    // folder; the operating system's own dialog where there is one.
    static std::unique_ptr<juce::FileChooser> makePatchChooser (const juce::String& title, const juce::File& start);

    static constexpr const char* noStateText = "the state could not be taken";

    // Replaces the file's content with the blob, through a hidden temporary
    // beside it that is moved over it once every byte is on the disk. An
    // empty blob writes nothing, so that a state that could not be taken
    // never costs the user the patch the file held. A failure says why.
    static WriteOutcome write (const juce::File& file, const juce::MemoryBlock& blob);

    // What a load came to: the patch in force, or why the file was not
    // loaded, in words that follow the file's name in a status line ("is
    // empty"); the sound is then as it was.
    struct LoadOutcome
    {
        bool loaded = false;
        juce::String problem;       // empty when loaded

        explicit operator bool() const noexcept { return loaded; }
    };

    static constexpr const char* goneText = "does not exist";
    static constexpr const char* folderText = "is a folder";
    static constexpr const char* unreadableText = "could not be read";

    // The size a file above maxFileBytes is said to be ("is 70.0 MB, more
    // than any patch holds").
    static juce::String tooLargeText (juce::int64 fileBytes);

    // Reads the whole file and, when its bytes are a state blob of this
    // instrument, hands them to the processor's state restore. Anything
    // else changes nothing: a file missing, a folder, too large, unreadable,
    // empty, of another kind, cut short or damaged.
    static LoadOutcome load (CorvaneProcessor& processor, const juce::File& file);
};
