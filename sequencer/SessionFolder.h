#pragma once

#include "sequencer/LoopLayer.h"

#include <juce_core/juce_core.h>

#include <array>
#include <memory>
#include <optional>
#include <vector>

class LoopRecorder;

// A saved loop session: one folder holding the audio ("loop-N.wav", stereo
// 24 bits) and the MIDI ("loop-N.mid") of every occupied slot and
// "session.json", which names the session, carries each slot's settings,
// the recorder's freeze and environment flags and the instrument's whole
// patch (the state blob in the framework's memory-block text form).
//
// Saving writes into a hidden folder of its own that takes the session's
// name only once everything is in it, so that a save that fails half-way
// leaves no folder that looks like a session and never touches an earlier
// one. Reading checks everything and reads every loop into new layers before
// anything else may change; the loop panel then hands them over.
//
// Message thread only.
class SessionFolder
{
public:
    static constexpr const char* descriptionName = "session.json";

    static constexpr const char* noFolderText = "Could not create session folder.";
    static constexpr const char* noLoopAudioText = "Could not save loop audio.";
    static constexpr const char* noLoopMidiText = "Could not save loop MIDI.";
    static constexpr const char* noMetadataText = "Could not save session metadata.";
    static constexpr const char* savedText = "Session saved. LOAD restores it, including its patch.";
    static constexpr const char* descriptionMissingText = "Invalid session: session.json is missing.";
    static constexpr const char* descriptionDamagedText = "Invalid session: session.json is damaged.";
    static constexpr const char* otherFormatText = "Invalid session: session.json is of a format this version does not read.";
    static constexpr const char* patchDamagedText = "Invalid session: the patch in session.json is damaged.";
    static constexpr const char* noSessionText = "Save a session first.";

    // What is wrong with a loop's file (loopFileText).
    static constexpr const char* missingProblem = "it is missing";
    static constexpr const char* damagedProblem = "it is damaged";
    static constexpr const char* cutShortProblem = "it is cut short";
    static constexpr const char* notALoopProblem = "it is no stereo loop of 1 sample to 120 s";
    static constexpr const char* tooManyEventsProblem = "it holds more events than a loop keeps";
    static constexpr const char* tooLargeText = "Not enough loop memory for this session.";
    static constexpr const char* loadedText = "Session loaded. Press PLAY to hear the loops.";

    // A loop file may be at most this long at its own rate.
    static constexpr double maxLoopSeconds = 120.0;

    // A description larger than this is no session of ours (a patch is a
    // few hundred kilobytes at most); it is refused before it is read.
    static constexpr int64_t maxDescriptionBytes = 16 * 1024 * 1024;

    // Origins are transport positions in samples; beyond 2^53 a double no
    // longer holds whole samples.
    static constexpr double maxOrigin = 9007199254740992.0;

    static constexpr float maxGain = 1.5f;

    // "loop-" + (slot + 1) + extension.
    static juce::String loopFileName (int slot, const char* extension);

    // The status text of a loop file that cannot be loaded, naming it:
    // "Could not read loop 2's MIDI file (loop-2.mid): it is damaged."
    static juce::String loopFileText (int slot, const char* extension, const char* problem);

    // Saves are written into a folder of this prefix and renamed when they
    // are complete.
    static constexpr const char* stagingPrefix = ".saving-";

    //==========================================================================
    // Saving.

    // What a save writes beside the loops.
    struct Settings
    {
        juce::String typedName;             // the session-name editor's text as typed
        juce::MemoryBlock patch;            // the processor's state blob
    };

    // Writes the recorder's occupied slots and the settings into a new
    // folder named folderName in sessionsFolder (made when missing; a number
    // in brackets added when the name is taken). Returns the status text:
    // savedText, or the first failure's text with the reason ("Could not
    // save loop audio: the disk is full."), in which case nothing of this
    // save is left behind. written, when given, becomes the new folder.
    // Leftovers of earlier saves are removed first.
    static juce::String save (const juce::File& sessionsFolder, const juce::String& folderName,
                              const LoopRecorder& recorder, const Settings& settings, juce::File* written = nullptr);

    // Removes the folders that saves which never finished (the program was
    // killed, the power went) left in sessionsFolder, skipping any a save
    // in progress holds. Finished sessions are never touched. Returns the
    // number removed. Run by every save and at the program's start.
    static int removeLeftovers (const juce::File& sessionsFolder);
    static bool isLeftover (const juce::File& folder);

    // The description as it is written: multi-line JSON with CR LF line ends.
    static juce::String descriptionText (const juce::var& description);

    //==========================================================================
    // Loading.

    // One clip of a session, its layer read and checked.
    struct Clip
    {
        int slot = 0;
        bool midiMode = false, muted = false;
        float gain = 0.8f;
        std::unique_ptr<LoopLayer> layer;
    };

    struct Contents
    {
        bool includeEnvironment = false;
        bool freezeDrums = false, freezeSynth = false, freezeWorld = false;
        juce::String name;
        juce::MemoryBlock patch;
        std::vector<Clip> clips;            // at most one per slot, in the order of the file
    };

    // A folder read whole, or why not: refusal is the status text to show
    // (empty for the refusals that show none).
    struct Loaded
    {
        std::optional<Contents> contents;
        juce::String refusal;
    };

    // Reads and checks the session in the folder. Nothing outside the result
    // changes. Loops must be stereo, 8 to 384 kHz, 1 sample to 120 s long,
    // hold all the audio their header claims, and all of a session's loops
    // together must fit the loop memory budget. A refusal names the file at
    // fault.
    static Loaded read (const juce::File& folder);

    // Every folder directly inside sessionsFolder, sorted by path in
    // descending order regardless of case (the newest save of a name first,
    // since names end in their time stamp). Those holding a description are
    // sessions.
    static juce::Array<juce::File> listFolders (const juce::File& sessionsFolder);
    static bool holdsSession (const juce::File& folder);

    // Files sorted by full path in descending order, regardless of case: the
    // newest first among names that end in a time stamp.
    static void sortNewestFirst (juce::Array<juce::File>& files);

    // The memory-block text form ("<byte count>.<characters>") back into
    // bytes. False for a text without ".", a count that is no number, or a
    // count larger than the characters can hold.
    static bool decodePatch (const juce::String& text, juce::MemoryBlock& bytes);

    // An integer read from a JSON value as the framework converts it, but
    // without undefined conversions: numbers beyond the range of int are
    // limited to it first.
    static int toInt (const juce::var& value);

    // A flag read the same way: a number is set when it is not 0, a text when
    // it reads "true" or as a number that is not 0.
    static bool toBool (const juce::var& value);
};
