/*
 * Writes a file beside its target and renames it over the target once the bytes are known to be
 * complete. openStream hands out the stream and keeps the record it shares, checkWritten judges
 * that record after the stream has closed, and commit joins the check, the rename and the cleanup.
 * The kept flag decides whether the destructor deletes the temporary. writeBytes and copyFile run
 * the whole sequence in one call.
 */
#include "sequencer/StagedFile.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace
{
// The temporary shares the target's folder, so the final rename stays within one filesystem.
juce::File temporaryFor (const juce::File& target, StagedFile::Naming naming)
{
    if (! StagedFile::isWritableTarget (target))
        return {};

    const auto folder = target.getParentDirectory();
    if (naming == StagedFile::Naming::visible)
        return folder.getNonexistentChildFile (target.getFileNameWithoutExtension() + " (recording)", target.getFileExtension(), true);

    // The random part makes it unlikely that two saves of one target pick the same name, which
    // nothing reserves until the stream creates the file.
    return folder.getNonexistentChildFile ("." + target.getFileNameWithoutExtension() + "_temp" + juce::String::toHexString (juce::Random().nextInt()),
                                           target.getFileExtension(), false);
}

// A rename lasts across a power cut only once its folder is synced too.
void syncFolder (const juce::File& folder)
{
    const int descriptor = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The rename has already happened by now, so a folder that cannot be opened skips the sync
    // without failing the save.
    if (descriptor < 0)
        return;
    // Only a sync interrupted by a signal is repeated; any other error ends the loop.
    while (::fsync (descriptor) != 0 && errno == EINTR) {}
    ::close (descriptor);
}
} // namespace

StagedFile::StagedFile (const juce::File& targetFile, Naming naming)
    : target (targetFile), temporary (temporaryFor (targetFile, naming))
{
}

StagedFile::~StagedFile()
{
    if (! kept && isValid())
        temporary.deleteFile();
}

bool StagedFile::isWritableTarget (const juce::File& file)
{
    const auto path = file.getFullPathName();
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path) || file.getFileName().isEmpty() || file.isDirectory())
        return false;

    const auto folder = file.getParentDirectory();
    // The root is its own parent, which is how it is recognised: /take.wav is refused.
    return folder.isDirectory() && folder != folder.getParentDirectory();
}

juce::String StagedFile::whyNotWritable (const juce::File& file)
{
    if (file.isDirectory())
        return WriteOutcome::folderInTheWayText;
    // Every other refusal gets this text, a file directly in the root included.
    return WriteOutcome::noFolderText;
}

std::unique_ptr<CheckedFileStream> StagedFile::openStream (size_t bufferSize)
{
    if (! isValid())
    {
        openProblem = whyNotWritable (target);
        return {};
    }

    auto stream = std::make_unique<CheckedFileStream> (temporary, bufferSize);
    // The shared record outlives the stream, so checkWritten can read it after a writer has
    // deleted the stream.
    record = stream->getRecord();
    if (! stream->openedOk())
    {
        openProblem = WriteOutcome::describeError (stream->errorNumber());
        return {};
    }
    return stream;
}

WriteOutcome StagedFile::checkWritten() const
{
    if (record == nullptr)
        return WriteOutcome::failure (openProblem.isNotEmpty() ? openProblem : whyNotWritable (target));
    // A write error is reported before the size is compared, so its own reason wins over the
    // general incomplete text.
    if (record->failed())
        return WriteOutcome::failure (WriteOutcome::describeError (record->error.load()));

    // Still open, or a file that holds other than what was written (changed
    // or cut from outside meanwhile): not what this save made.
    jassert (record->closed.load());
    if (! record->closed.load() || temporary.getSize() != record->end.load())
        return WriteOutcome::failure (WriteOutcome::incompleteText);
    return WriteOutcome::success();
}

WriteOutcome StagedFile::commit()
{
    auto outcome = checkWritten();
    // The move runs only after a passed check. A failed rename has already set kept, which holds
    // back the destructor but not the deletion below.
    if (outcome && ! moveIntoPlace())
        outcome = WriteOutcome::failure (WriteOutcome::notMovedText);

    // The target kept what it held; a half-way copy is of no use.
    if (! outcome && isValid())
        temporary.deleteFile();
    return outcome;
}

bool StagedFile::moveIntoPlace()
{
    if (! isValid() || ! temporary.existsAsFile())
        return false;

    // Once moved it is the target; when the move fails it is all there is.
    kept = true;
    if (! temporary.replaceFileIn (target))
        return false;

    syncFolder (target.getParentDirectory());
    return true;
}

WriteOutcome StagedFile::writeBytes (const juce::File& file, const void* data, size_t size)
{
    // Nothing to write is no reason to lose what the file holds.
    if (data == nullptr || size == 0)
        return WriteOutcome::failure (WriteOutcome::nothingText);

    StagedFile staged (file, Naming::hidden);
    // The stream lives only as long as this if, so it is closed before commit checks it. Neither a
    // null stream nor a failed write needs handling here, as commit reports both.
    if (auto stream = staged.openStream())
        stream->write (data, size);
    return staged.commit();
}

WriteOutcome StagedFile::copyFile (const juce::File& source, const juce::File& file)
{
    juce::FileInputStream in (source);
    if (! in.openedOk() || ! source.existsAsFile())
        return WriteOutcome::failure (WriteOutcome::unreadableSourceText);

    StagedFile staged (file, Naming::hidden);
    if (auto stream = staged.openStream (65536))
    {
        const auto expected = in.getTotalLength();
        // The count must match the length read beforehand: 4000 bytes out of 5000 is a failure.
        // Returning here skips commit, so the destructor deletes the temporary and the target
        // stays untouched.
        if (stream->writeFromInputStream (in, -1) != expected || ! in.isExhausted())
            return WriteOutcome::failure (stream->failed() ? WriteOutcome::describeError (stream->errorNumber())
                                                           : juce::String (WriteOutcome::unreadableSourceText));
    }
    return staged.commit();
}
