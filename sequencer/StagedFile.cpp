#include "sequencer/StagedFile.h"

namespace
{
juce::File temporaryFor (const juce::File& target, StagedFile::Naming naming)
{
    if (! StagedFile::isWritableTarget (target))
        return {};

    const auto folder = target.getParentDirectory();
    if (naming == StagedFile::Naming::visible)
        return folder.getNonexistentChildFile (target.getFileNameWithoutExtension() + " (recording)", target.getFileExtension(), true);

    return folder.getNonexistentChildFile ("." + target.getFileNameWithoutExtension() + "_temp" + juce::String::toHexString (juce::Random().nextInt()),
                                           target.getFileExtension(), false);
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
    return folder.isDirectory() && folder != folder.getParentDirectory();
}

bool StagedFile::moveIntoPlace()
{
    if (! isValid() || ! temporary.existsAsFile())
        return false;

    // Once moved it is the target; when the move fails it is all there is.
    kept = true;
    return temporary.replaceFileIn (target);
}

bool StagedFile::writeBytes (const juce::File& file, const void* data, size_t size)
{
    // Nothing to write is no reason to lose what the file holds.
    if (data == nullptr || size == 0)
        return false;

    StagedFile staged (file, Naming::hidden);
    if (! staged.isValid())
        return false;

    {
        juce::FileOutputStream out (staged.getTemporary());
        if (! out.openedOk() || ! out.write (data, size))
            return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
    }

    if (staged.moveIntoPlace())
        return true;

    // The target kept what it held; the half-way copy is of no use.
    staged.getTemporary().deleteFile();
    return false;
}
