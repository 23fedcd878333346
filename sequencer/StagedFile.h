#pragma once

#include "sequencer/CheckedFileStream.h"
#include "sequencer/WriteOutcome.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

// A file written under a temporary name in its target's folder and moved over
// the target only once it is complete, so that a write that fails or stops
// half-way never costs what the target held. The temporary goes when this
// object does, unless it was moved into place or kept.
//
// Every writer of the user's files goes through here: the temporary is
// written through a CheckedFileStream, and it replaces the target only when
// no write failed, the file was synced and closed, and its size on disk is
// exactly what was written.
class StagedFile
{
public:
    enum class Naming
    {
        hidden,     // ".name_temp1a2b3c.ext": short writes nobody should see
        visible     // "name (recording).ext": long writes (a take), which a
                    // person should find if the program never finishes them
    };

    // The temporary is picked (not created) here; an unusable target gives a
    // temporary that is an invalid File.
    StagedFile (const juce::File& target, Naming naming);
    ~StagedFile();

    // Whether a file may be written there: an absolute path with a name, in
    // a folder that exists and is not the filesystem root, and no folder
    // itself. An invalid File (a documents folder that is missing, say) never
    // is, so nothing lands in the working directory or the root.
    static bool isWritableTarget (const juce::File& target);

    // Why a target is not writable, for a status line.
    static juce::String whyNotWritable (const juce::File& target);

    bool isValid() const noexcept { return temporary != juce::File(); }
    const juce::File& getTarget() const noexcept { return target; }
    const juce::File& getTemporary() const noexcept { return temporary; }

    // Creates the temporary and opens a checked stream on it; what the
    // stream learns is kept here, so the stream may be handed to a writer
    // that deletes it. Null, with the reason kept, when it cannot be made.
    std::unique_ptr<CheckedFileStream> openStream (size_t bufferSize = 16384);

    // Whether the stream (which must be gone by now) wrote the temporary
    // whole: it opened, no write failed, it was synced and closed, and the
    // temporary holds exactly the bytes written.
    WriteOutcome checkWritten() const;

    // checkWritten, then moveIntoPlace. On a failure the target is as it
    // was and the temporary is deleted.
    WriteOutcome commit();

    // Renames the temporary over the target (replacing it in one step where
    // the filesystem can), and syncs the folder so that the new name lasts.
    // False when the temporary is missing or the rename failed; the
    // temporary is then kept, whatever happens to this object.
    bool moveIntoPlace();

    // The temporary stays on disk when this object goes.
    void keep() noexcept { kept = true; }

    // Writes bytes through a hidden temporary that then replaces the
    // target. Fails, with the target untouched, without bytes, for a target
    // that is not writable, or when any step failed.
    static WriteOutcome writeBytes (const juce::File& target, const void* data, size_t size);

    // Copies a file's bytes to the target the same way.
    static WriteOutcome copyFile (const juce::File& source, const juce::File& target);

private:
    const juce::File target;
    const juce::File temporary;
    std::shared_ptr<const CheckedFileStream::Record> record;
    juce::String openProblem;
    bool kept = false;

    JUCE_DECLARE_NON_COPYABLE (StagedFile)
};
