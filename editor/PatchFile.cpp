#include "editor/PatchFile.h"

#include "core/Platform.h"
#include "sequencer/StagedFile.h"

juce::File PatchFile::getPatchFolder()
{
    const auto product = getProductFolder();
    if (product == juce::File())
        return {};

    const auto folder = product.getChildFile ("Patches");
    folder.createDirectory();
    return folder;
}

juce::File PatchFile::getDialogFolder()
{
    const auto folder = getPatchFolder();
    if (folder != juce::File())
        return folder;

    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

juce::File PatchFile::getSaveDialogStart()
{
    return getDialogFolder().getChildFile (defaultFileName);
}

std::unique_ptr<juce::FileChooser> PatchFile::makePatchChooser (const juce::String& title, const juce::File& start)
{
    return std::make_unique<juce::FileChooser> (title, start, fileWildcard, true);
}

WriteOutcome PatchFile::write (const juce::File& file, const juce::MemoryBlock& blob)
{
    if (blob.isEmpty())
        return WriteOutcome::failure (noStateText);

    return StagedFile::writeBytes (file, blob.getData(), blob.getSize());
}

bool PatchFile::load (juce::AudioProcessor& processor, const juce::File& file)
{
    if (! file.existsAsFile() || file.getSize() > maxFileBytes)
        return false;

    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return false;

    processor.setStateInformation (bytes.getData(), (int) bytes.getSize());
    return true;
}
