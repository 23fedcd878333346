#pragma once

#include <cstdint>

#include <juce_core/juce_core.h>

#include "sequencer/WriteOutcome.h"

struct AstroState;

// Sky presets: one saved sky (a snapshot in its one-line JSON form) in a file
// of its own, in the folder "SkyPresets" of the user's application data.
// Files this program writes end in ".mersky"; files ending in ".halsky" are
// listed, loaded and deleted as well. Message thread.

// The user's application-data folder / "Meridane" / "SkyPresets", made (with
// any missing parents) when it is not there; a null file when the platform
// names no application-data folder.
juce::File skyPresetFolder();

// The place up to its first comma ("Somewhere" when there is none), " - " and
// the moment in local time, "Paris - 2024-03-05 1405". A moment the local
// time conversion cannot express is named in UTC instead, with " UTC" after
// it, so that no two moments share a name.
juce::String defaultSkyPresetName (const AstroState&);

// How far the local clock is ahead of UTC at a moment, in ms, as the
// framework's local-time conversion has it; false when that conversion
// cannot express the moment (it gives no calendar date for it).
bool localTimeOffset (std::int64_t utcMs, std::int64_t& offsetMs);

// The moment part of a default name: "2024-03-05 1405" in the clock that is
// offsetMs ahead of UTC, or the UTC fields with " UTC" when the local offset
// is not known.
juce::String skyPresetMomentText (std::int64_t utcMs, bool localOffsetKnown, std::int64_t offsetMs);

// The preset file a name goes to: the folder / the name made a legal file
// name + ".mersky"; a null file when the legal name is empty.
juce::File skyPresetFileFor (const juce::String& name);

// Writes exactly the snapshot's JSON text under the name (the default name
// when it is empty) through a temporary file beside the target, which then
// replaces the target once every byte is on the disk: a preset of that name
// is replaced whole, and a failed write or replacement leaves what was
// there. A failure says why.
WriteOutcome saveSkyPreset (const AstroState&, const juce::String& name);


// The preset files of the folder (files only, not inside subfolders), sorted
// by full path.
juce::Array<juce::File> listSkyPresets();

// The name a preset is listed under: its file name without the extension,
// empty for a file named only by its extension (".mersky").
juce::String skyPresetName (const juce::File&);

// Reads a preset into state (a default snapshot filled from the file's JSON)
// and tells whether it is a preset: a moment other than 0. Folders, files of
// more than a megabyte and unreadable files are not.
bool loadSkyPreset (const juce::File&, AstroState& state);

// Deletes a preset file, but only a ".mersky" or ".halsky" file (in any case)
// inside the preset folder; true when it is gone from there. Where the
// system keeps a trash the file goes there (and movedToTrash, when given,
// says so), so that it can still be brought back; elsewhere it is deleted.
bool deleteSkyPreset (const juce::File&, bool* movedToTrash = nullptr);
