#pragma once

#include <juce_core/juce_core.h>

// What a save of a user file came to: written whole and in place, or not,
// and then why, in words that fit into a status line ("the disk is full").
struct WriteOutcome
{
    bool written = false;
    juce::String problem;       // empty when written

    explicit operator bool() const noexcept { return written; }

    static WriteOutcome success() { return { true, {} }; }
    static WriteOutcome failure (const juce::String& why) { return { false, why }; }

    // The problem an error number of the operating system stands for.
    static juce::String describeError (int errorNumber);

    // What a failed save left, for the end of a status line: "<name> is
    // unchanged" for a file that was there, else "nothing was written".
    static juce::String keptText (const juce::File& target);

    static constexpr const char* diskFullText = "the disk is full";
    static constexpr const char* readOnlyText = "the disk is read-only";
    static constexpr const char* noPermissionText = "there is no permission to write there";
    static constexpr const char* noFolderText = "its folder does not exist";
    static constexpr const char* folderInTheWayText = "a folder has its name";
    static constexpr const char* unreadableSourceText = "the file to copy could not be read";
    static constexpr const char* diskErrorText = "the disk reported an error";
    static constexpr const char* incompleteText = "not every byte reached the disk";
    static constexpr const char* notMovedText = "the finished file could not take its place";
    static constexpr const char* nothingText = "there was nothing to write";
};
