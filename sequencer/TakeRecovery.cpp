#include "sequencer/TakeRecovery.h"

#include "sequencer/FileLock.h"
#include "sequencer/WavRepair.h"

namespace
{
constexpr const char* marker = " (recording)";

// The first name of base (then base (2), base (3) ...) under which neither
// the WAV nor its MIDI file exists.
juce::File finishedName (const juce::File& folder, const juce::String& base)
{
    for (int n = 1; n < 10000; ++n)
    {
        const auto name = n == 1 ? base : base + " (" + juce::String (n) + ")";
        const auto wav = folder.getChildFile (name + ".wav");
        if (! wav.exists() && ! wav.withFileExtension (".mid").exists())
            return wav;
    }
    return {};
}
} // namespace

bool TakeRecovery::isUnfinishedTake (const juce::File& file, juce::String* base)
{
    if (! file.hasFileExtension (".wav"))
        return false;

    // "<name> (recording)", or "<name> (recording) (2)" when that was taken.
    const auto name = file.getFileNameWithoutExtension();
    const int at = name.lastIndexOf (marker);
    if (at <= 0)
        return false;

    const auto rest = name.substring (at + (int) strlen (marker));
    const bool numbered = rest.startsWith (" (") && rest.endsWithChar (')')
                       && rest.substring (2, rest.length() - 1).containsOnly ("0123456789") && rest.length() > 3;
    if (rest.isNotEmpty() && ! numbered)
        return false;

    if (base != nullptr)
        *base = name.substring (0, at);
    return true;
}

std::vector<TakeRecovery::Recovered> TakeRecovery::finishInterruptedTakes (const juce::File& folder)
{
    std::vector<Recovered> recovered;
    if (folder == juce::File() || ! folder.isDirectory())
        return recovered;

    auto files = folder.findChildFiles (juce::File::findFiles, false, "*.wav");
    files.sort();
    for (const auto& file : files)
    {
        juce::String base;
        if (! isUnfinishedTake (file, &base))
            continue;

        // A take still being recorded holds its lock; one whose header has
        // not reached the disk yet is only starting (or holds nothing).
        FileLock lock (file);
        if (! lock.isHeld())
            continue;
        const auto layout = WavRepair::read (file);
        if (! layout.valid)
            continue;

        // A take that never got a block holds no sound: nothing to give back.
        const auto frames = WavRepair::setLengthFromData (file);
        if (frames == 0)
        {
            file.deleteFile();
            file.withFileExtension (".mid").deleteFile();
            continue;
        }
        const auto target = finishedName (folder, base);
        if (frames < 0 || target == juce::File() || ! file.moveFileTo (target))
            continue;

        Recovered take;
        take.file = target;
        take.frames = frames;
        take.seconds = layout.sampleRate > 0.0 ? (double) frames / layout.sampleRate : 0.0;

        // The MIDI kept beside it ends its notes where it was last kept.
        const auto midi = file.withFileExtension (".mid");
        take.withMidi = midi.existsAsFile() && midi.moveFileTo (target.withFileExtension (".mid"));
        recovered.push_back (take);
    }
    return recovered;
}

juce::String TakeRecovery::statusText (const std::vector<Recovered>& recovered)
{
    if (recovered.empty())
        return {};

    const auto& last = recovered.back();
    const auto length = juce::String (last.seconds, 1) + " s";
    if (recovered.size() == 1)
        return "Recovered an unfinished take: " + last.file.getFileName() + " (" + length + ").";

    return "Recovered " + juce::String ((int) recovered.size()) + " unfinished takes; the last is "
         + last.file.getFileName() + " (" + length + ").";
}
