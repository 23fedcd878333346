/*
 * Moves the processor's state between memory and a file, and picks the folder and chooser the
 * dialogs start from. Loading runs from the cheapest check to a full parse of the bytes, and the
 * processor is touched only after every check has passed, so a refusal leaves the sound as it was.
 */
#include "editor/PatchFile.h"

#include "core/CorvaneProcessor.h"
#include "core/Platform.h"
#include "core/StateBlob.h"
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

juce::String PatchFile::tooLargeText (juce::int64 fileBytes)
{
    return "is " + juce::File::descriptionOfSizeInBytes (fileBytes) + ", more than any patch holds";
}

PatchFile::LoadOutcome PatchFile::load (CorvaneProcessor& processor, const juce::File& file)
{
    const auto refused = [] (const juce::String& why) { return LoadOutcome { false, why }; };

    if (file.isDirectory())
        return refused (folderText);
    if (! file.existsAsFile())
        return refused (goneText);
    // Must come before the read, which would take the whole file into memory. The limit also keeps
    // the size within int for the casts below: 64 MB is 67108864 bytes.
    if (file.getSize() > maxFileBytes)
        return refused (tooLargeText (file.getSize()));

    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return refused (unreadableText);

    // Checked here as the restore checks it, so that a refusal can say why.
    const auto reading = StateBlob::read (bytes.getData(), (int) bytes.getSize(), processor.parameters.state.getType());
    if (reading.xml == nullptr)
        return refused (reading.problem);

    // Passes on the same raw bytes that were just checked, not the parsed XML, which served only
    // to accept or refuse the file.
    processor.setStateInformation (bytes.getData(), (int) bytes.getSize());
    return { true, {} };
}
