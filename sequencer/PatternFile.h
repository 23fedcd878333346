#pragma once

#include "sequencer/WriteOutcome.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>

// A pattern file: the pattern text with the sequencer's swing, tempo, root
// and scale, as a small JSON document, so that a pattern moves between
// projects with the feel it was made with. Files are written as
// "meridane-pattern" documents named *.merbeat; the older "halcyra-pattern"
// type and *.halbeat files are read too.
struct PatternFile
{
    static constexpr const char* type = "meridane-pattern";
    static constexpr const char* olderType = "halcyra-pattern";
    static constexpr const char* defaultFileName = "pattern.merbeat";
    static constexpr const char* fileWildcard = "*.merbeat;*.halbeat";

    // Files above this size are no pattern (a pattern with every cell set is
    // about 11 KB of text) and are not read in.
    static constexpr int64_t maxFileBytes = 4 * 1024 * 1024;

    juce::String cells;     // the pattern text
    double swing = 0.0;     // "seq_swing" plain value, 0..0.5
    double tempo = 0.0;     // "seq_bpm", 60..180
    double root = 0.0;      // "seq_root", 24..72
    double scale = 0.0;     // "seq_scale" index, 0..6

    // The document: "type", "version" 1, "cells", "swing", "tempo", "root"
    // and "scale", in that order.
    juce::var toJson() const;

    // The file's text: the framework's indented JSON, CR LF line ends.
    juce::String toText() const;

    // What reading a document or a file came to: the pattern file, or why
    // there is none, in words that follow the file's name in a message
    // ("is not a pattern file: it is not JSON"). Defined below the class,
    // which it holds.
    struct Reading;

    static constexpr const char* notAPatternText = "is not a pattern file";
    static constexpr const char* damagedText = "holds a damaged pattern";
    static constexpr const char* emptyText = "is empty";
    static constexpr const char* goneText = "does not exist";
    static constexpr const char* folderText = "is a folder";
    static constexpr const char* unreadableText = "could not be read";

    // A file above maxFileBytes ("is 5.0 MB, more than any pattern holds").
    static juce::String tooLargeText (juce::int64 fileBytes);

    // What an accepted document says: an object whose "type" is one of the
    // two exactly, whose "cells", when there, are text in which every value
    // is a number (findPatternTextFault). A missing value reads as empty
    // text or 0 (as does a setting that is no number). Anything else is
    // refused, saying why.
    static Reading fromJson (const juce::var& document);

    // A file's bytes as a pattern file (a UTF-8 byte order mark is skipped).
    // Refused when they are none, too many, not UTF-8, not JSON or not a
    // pattern document as fromJson reads it.
    static Reading fromBytes (const void* data, size_t size);

    // Reads a file as a pattern file. Refused when it is missing, a folder,
    // larger than maxFileBytes, unreadable, or not a pattern file as
    // fromBytes reads it.
    static Reading read (const juce::File& file);

    // Writes the document to the file through a hidden temporary beside it
    // that then replaces it, so that a failed write leaves the old file as
    // it was (StagedFile::writeBytes); the outcome says why it failed.
    WriteOutcome write (const juce::File& file) const;

    // "Patterns" in the product folder, created (with its parents) when
    // missing; a failure to create it is ignored. An invalid File when the
    // product folder is one.
    static juce::File getPatternsFolder (const juce::File& productFolder);
};

struct PatternFile::Reading
{
    std::optional<PatternFile> file;
    juce::String problem;       // empty when file holds one

    explicit operator bool() const noexcept { return file.has_value(); }
    const PatternFile* operator->() const noexcept { return &*file; }
    const PatternFile& operator*() const noexcept { return *file; }
};
