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

    // What an accepted document says: an object whose "type" is one of the
    // two exactly. A missing value reads as empty text or 0 (as does a
    // number that is no number). Nothing for anything else.
    static std::optional<PatternFile> fromJson (const juce::var& document);

    // A file's bytes as a pattern file (a UTF-8 byte order mark is skipped).
    // Nothing when they are not UTF-8, not JSON or not a pattern document.
    static std::optional<PatternFile> fromBytes (const void* data, size_t size);

    // Reads a file as a pattern file. Nothing when it is missing, a folder,
    // larger than maxFileBytes, or not a pattern file as fromBytes reads it.
    static std::optional<PatternFile> read (const juce::File& file);

    // Writes the document to the file through a hidden temporary beside it
    // that then replaces it, so that a failed write leaves the old file as
    // it was (StagedFile::writeBytes); the outcome says why it failed.
    WriteOutcome write (const juce::File& file) const;

    // "Patterns" in the product folder, created (with its parents) when
    // missing; a failure to create it is ignored. An invalid File when the
    // product folder is one.
    static juce::File getPatternsFolder (const juce::File& productFolder);
};
