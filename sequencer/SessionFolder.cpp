/*
 * Turns the recorder's loops and the instrument's patch into a session folder, and such a folder
 * back into new layers. save writes audio, MIDI and then the description into a staging folder,
 * and renames that folder as its last step. read takes the description first, then each clip's
 * settings, audio and MIDI, then the patch; the first fault ends it with a status text and no
 * contents. Both sides find loop files through loopFileName, so the slot number ties a clip to its
 * files. Numbers and flags from the JSON are converted, then limited or checked, before use.
 */
#include "sequencer/SessionFolder.h"

#include "sequencer/FileLock.h"
#include "sequencer/FreeFileName.h"
#include "sequencer/LoopAudioFile.h"
#include "sequencer/LoopRecorder.h"
#include "sequencer/StagedFile.h"
#include "sequencer/WavRepair.h"
#include "world/JsonDocument.h"
#include "world/JsonNumber.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>

juce::String SessionFolder::loopFileName (int slot, const char* extension)
{
    // Slots count from 0 and file names from 1: slot 0 with ".wav" gives "loop-1.wav".
    return "loop-" + juce::String (slot + 1) + extension;
}

int SessionFolder::toInt (const juce::var& value)
{
    const auto limited = [] (double d)
    {
        // Casting a double outside the range of int is undefined, so it is clamped first: 1e12
        // becomes INT_MAX. NaN and the infinities give 0.
        return std::isfinite (d) ? (int) std::clamp (d, (double) INT_MIN, (double) INT_MAX) : 0;
    };

    if (value.isInt() || value.isBool())
        return (int) value;
    if (value.isInt64())
        return (int) std::clamp<juce::int64> ((juce::int64) value, INT_MIN, INT_MAX);
    if (value.isDouble())
        return limited ((double) value);
    // A text is cut towards zero: "3.9" gives 3.
    if (value.isString())
        return limited (std::trunc (value.toString().getDoubleValue()));
    return 0;
}

bool SessionFolder::toBool (const juce::var& value)
{
    if (value.isString())
        return value.toString().trim().equalsIgnoreCase ("true") || toInt (value) != 0;
    // Compared as a double, since toInt would cut 0.5 down to 0 and lose the flag.
    if (value.isDouble())
        return (double) value != 0.0;
    return (value.isBool() || value.isInt() || value.isInt64()) && (bool) value;
}

//==============================================================================
namespace
{
// A folder that may hold the instrument's files: absolute, not the root.
bool isUsableFolder (const juce::File& folder)
{
    // A root is its own parent, which the last test catches. The check matters because
    // removeLeftovers deletes whole folders below the one it is given.
    return folder != juce::File() && juce::File::isAbsolutePath (folder.getFullPathName())
        && folder.getParentDirectory() != folder;
}

juce::var clipObject (const LoopRecorder& recorder, int slot, const LoopLayer& layer)
{
    const auto& s = recorder.slots[slot];
    // The object is reference counted: the var returned below takes it over, so nothing here
    // deletes it.
    auto* clip = new juce::DynamicObject();
    clip->setProperty ("midiMode", s.midiMode.load());
    clip->setProperty ("slot", slot);
    // read builds this name from the slot again and does not look at the property.
    clip->setProperty ("file", SessionFolder::loopFileName (slot, ".wav"));
    clip->setProperty ("sequenceSlot", layer.sequenceSlot);
    clip->setProperty ("sequenceSteps", layer.sequenceSteps);
    clip->setProperty ("bars", layer.bars);
    clip->setProperty ("source", layer.source);
    // Written with the digits that read back to the same tempo and position.
    clip->setProperty ("bpm", JsonNumber::exact (layer.bpm));
    clip->setProperty ("origin", JsonNumber::exact (layer.origin));
    clip->setProperty ("muted", s.muted.load());
    clip->setProperty ("gain", (double) s.gain.load());
    return juce::var (clip);
}
} // namespace

juce::String SessionFolder::descriptionText (const juce::var& description)
{
    // Line ends are brought to LF first and then to CR LF; without the first step a CR LF already
    // there would become CR CR LF.
    return juce::JSON::toString (description, false, 15)
        .replace ("\r\n", "\n")
        .replace ("\n", "\r\n");
}

bool SessionFolder::isLeftover (const juce::File& folder)
{
    // Goes by the name alone; whether a save still holds the folder is for the lock in
    // removeLeftovers to tell.
    return folder.getFileName().startsWith (stagingPrefix);
}

int SessionFolder::removeLeftovers (const juce::File& sessionsFolder)
{
    if (! isUsableFolder (sessionsFolder))
        return 0;

    // A save in progress (in another instance or program) holds the lock on
    // its folder; everything else of that name was left by a save that
    // never finished. Finished sessions never carry the name.
    int removed = 0;
    for (const auto& folder : sessionsFolder.findChildFiles (juce::File::findDirectories, false))
    {
        if (! isLeftover (folder))
            continue;
        FileLock lock (folder);
        // The argument false keeps the deletion from following symbolic links. A folder counts
        // only if the lock was won and the whole deletion succeeded.
        if (lock.isHeld() && folder.deleteRecursively (false))
            ++removed;
    }
    return removed;
}

juce::String SessionFolder::save (const juce::File& sessionsFolder, const juce::String& folderName,
                                  const LoopRecorder& recorder, const Settings& settings, juce::File* written)
{
    if (! isUsableFolder (sessionsFolder) || sessionsFolder.createDirectory().failed())
        return noFolderText;

    removeLeftovers (sessionsFolder);

    // Everything goes into a hidden folder of this save's own first, locked
    // while it is written; it takes the session's name only once it is
    // complete.
    const auto staging = sessionsFolder.getChildFile (stagingPrefix + juce::Uuid().toDashedString());
    if (staging.createDirectory().failed())
        return noFolderText;
    FileLock lock (staging);

    // Removes the staging folder and swaps the text's last character, its full stop, for the
    // reason. A text passed in must therefore end in a full stop.
    const auto fail = [&staging] (const char* text, const juce::String& problem)
    {
        staging.deleteRecursively (false);
        return juce::String (text).dropLastCharacters (1) + ": " + problem + ".";
    };

    juce::Array<juce::var> clips;
    for (int slot = 0; slot < LoopRecorder::numSlots; ++slot)
    {
        // The pointer is loaded once and used for both files and the clip entry, so all three
        // describe the same layer. An empty slot writes nothing.
        const auto* layer = recorder.slots[slot].published.load();
        if (layer == nullptr)
            continue;

        if (const auto saved = LoopRecorder::writeLayerToWav (staging.getChildFile (loopFileName (slot, ".wav")), *layer); ! saved)
            return fail (noLoopAudioText, saved.problem);
        if (const auto saved = layer->midi.writeMidiFile (staging.getChildFile (loopFileName (slot, ".mid")), layer->sampleRate, layer->bpm); ! saved)
            return fail (noLoopMidiText, saved.problem);

        clips.add (clipObject (recorder, slot, *layer));
    }

    auto* root = new juce::DynamicObject();
    // The var owns the object from here on, so the early return on a failed write frees it too.
    const juce::var description (root);
    root->setProperty ("includeEnvironment", recorder.includeEnvironment.load());
    // read refuses a description with any other number here.
    root->setProperty ("format", 1);
    root->setProperty ("name", settings.typedName);
    root->setProperty ("patch", settings.patch.toBase64Encoding());
    root->setProperty ("clips", clips);
    root->setProperty ("freezeDrums", recorder.freezeDrums.load());
    root->setProperty ("freezeSynth", recorder.freezeSynth.load());
    root->setProperty ("freezeWorld", recorder.freezeWorld.load());

    const auto text = descriptionText (description).toStdString();
    if (const auto saved = StagedFile::writeBytes (staging.getChildFile (descriptionName), text.data(), text.size()); ! saved)
        return fail (noMetadataText, saved.problem);

    // The name may have been taken meanwhile (another instance saving the
    // same name in the same second): the next free one then. A folder is
    // never moved over one that exists.
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        // Looked up anew on each attempt, as the name found free last time may be the one that was
        // taken.
        const auto target = firstFreeChild (sessionsFolder, folderName, {});
        if (staging.moveFileTo (target))
        {
            if (written != nullptr)
                *written = target;
            return savedText;
        }
    }
    // After three failed moves the save gives up, and even a complete staging folder is deleted
    // rather than left for a later save to clear.
    staging.deleteRecursively (false);
    return noFolderText;
}

//==============================================================================
namespace
{
using Loaded = SessionFolder::Loaded;

Loaded refuse (const juce::String& text = {})
{
    return { std::nullopt, text };
}

// The layer of a clip, with the clip's settings limited as a session's are.
// Nothing when its numbers cannot be taken.
bool applyClipSettings (const juce::var& clip, LoopLayer& layer, SessionFolder::Clip& into)
{
    // A property that is absent converts to 0, so a clip without a gain loads silent, not at the
    // 0.8 a Clip starts with.
    const double origin = clip["origin"];
    const double gain = clip["gain"];
    // An unusable origin or gain refuses the whole session, while the tempo and the counts below
    // are brought into range instead.
    if (! std::isfinite (origin) || std::abs (origin) >= SessionFolder::maxOrigin || ! std::isfinite (gain))
        return false;

    const double bpm = clip["bpm"];
    // The finite test comes first because clamp would let NaN through. A tempo of 500 becomes 400,
    // and a missing one 20.
    layer.bpm = std::isfinite (bpm) ? std::clamp (bpm, 20.0, 400.0) : 20.0;
    layer.bars = std::clamp (SessionFolder::toInt (clip["bars"]), 1, 8);
    layer.source = std::clamp (SessionFolder::toInt (clip["source"]), 0, 3);
    layer.origin = origin;
    // toInt turns an absent property into 0, which is itself a valid value here, so absence is
    // mapped to -1 explicitly.
    layer.sequenceSlot = clip.hasProperty ("sequenceSlot") ? std::clamp (SessionFolder::toInt (clip["sequenceSlot"]), -1, 3) : -1;
    layer.sequenceSteps = std::clamp (SessionFolder::toInt (clip["sequenceSteps"]), 0, 32);

    into.midiMode = SessionFolder::toBool (clip["midiMode"]);
    into.muted = SessionFolder::toBool (clip["muted"]);
    into.gain = (float) std::clamp (gain, 0.0, (double) SessionFolder::maxGain);
    return true;
}
} // namespace

bool SessionFolder::decodePatch (const juce::String& text, juce::MemoryBlock& bytes)
{
    const int dot = text.indexOfChar ('.');
    if (dot < 0)
        return false;

    // The count as the framework reads it (white space, a sign, digits up to
    // the first other character), but checked: a negative or overlarge count
    // would size the block beyond anything the characters encode.
    auto count = text.substring (0, dot).trimStart();
    bool negative = false;
    if (count.startsWithChar ('-') || count.startsWithChar ('+'))
    {
        negative = count[0] == '-';
        count = count.substring (1);
    }
    // Leading zeros go before the length is judged, so "000000000012" counts as two digits.
    count = count.initialSectionContainingOnly ("0123456789").trimCharactersAtStart ("0");
    // Ten digits at most are converted, which a 64-bit integer holds without overflow.
    if (count.length() > 10)
        return false;
    const auto n = count.getLargeIntValue();
    // A minus sign is accepted only with zero: "-0" passes, "-5" does not.
    if (negative && n > 0)
        return false;

    const auto characters = (juce::int64) (text.length() - dot - 1);
    // Each character carries six bits: 4 characters hold 4 * 6 / 8 = 3 bytes, so a count of 4 is
    // refused.
    if (n > characters * 6 / 8)
        return false;

    return bytes.fromBase64Encoding (text);
}

bool SessionFolder::holdsSession (const juce::File& folder)
{
    // Only the file's presence is tested; whether the session can be loaded is known only after
    // read.
    return folder.getChildFile (descriptionName).existsAsFile();
}

juce::Array<juce::File> SessionFolder::listFolders (const juce::File& sessionsFolder)
{
    auto folders = isUsableFolder (sessionsFolder) ? sessionsFolder.findChildFiles (juce::File::findDirectories, false)
                                                   : juce::Array<juce::File>();
    sortNewestFirst (folders);
    return folders;
}

void SessionFolder::sortNewestFirst (juce::Array<juce::File>& files)
{
    std::stable_sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
    {
        // Greater paths come first, and paths that differ only in case keep the order they came
        // in.
        return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) > 0;
    });
}

juce::String SessionFolder::loopFileText (int slot, const char* extension, const char* problem)
{
    // Any extension other than ".wav" is reported as MIDI.
    const bool audio = juce::String (extension) == ".wav";
    return "Could not read loop " + juce::String (slot + 1) + "'s " + (audio ? "audio" : "MIDI") + " file ("
         + loopFileName (slot, extension) + "): " + problem + ".";
}

SessionFolder::Loaded SessionFolder::read (const juce::File& folder)
{
    const auto descriptionFile = folder.getChildFile (descriptionName);
    if (! descriptionFile.existsAsFile())
        return refuse (descriptionMissingText);
    if (descriptionFile.getSize() > maxDescriptionBytes)
        return refuse (descriptionDamagedText);

    const auto root = parseJsonDocument (descriptionFile.loadFileAsString());
    if (! root.isObject() || root.isArray())
        return refuse (descriptionDamagedText);
    // Tested before the clips, so that another format gets its own text instead of being called
    // damaged. A missing number reads as 0 and is refused here too.
    if (toInt (root["format"]) != 1)
        return refuse (otherFormatText);

    const auto& clips = root["clips"];
    // More entries than slots are refused outright, even if some of them would be skipped below.
    if (! clips.isArray() || clips.size() > LoopRecorder::numSlots)
        return refuse (descriptionDamagedText);

    // Everything loaded gathers here; a refusal further down returns without it and so frees the
    // layers read so far.
    Contents contents;
    std::array<bool, LoopRecorder::numSlots> filled {};
    int64_t loopBytes = 0;

    for (const auto& clip : *clips.getArray())
    {
        const int slot = toInt (clip["slot"]);
        // A clip for a slot out of range or already filled is passed over, not refused: of two
        // clips with slot 1, the first in the file wins.
        if (slot < 0 || slot >= LoopRecorder::numSlots || filled[(size_t) slot])
            continue;

        Clip loaded;
        loaded.slot = slot;
        loaded.layer = makeLoopLayer();
        auto& layer = *loaded.layer;
        if (! applyClipSettings (clip, layer, loaded))
            return refuse (descriptionDamagedText);

        // The header decides the size; it is checked, against what the file
        // holds too (a WAV cut short reads as silence where it ends), and the
        // session's loops together held against the loop memory budget,
        // before any of it is allocated.
        const auto wavFile = folder.getChildFile (loopFileName (slot, ".wav"));
        if (! wavFile.existsAsFile())
            return refuse (loopFileText (slot, ".wav", missingProblem));

        auto reader = openLoopAudioFile (wavFile);
        if (reader == nullptr)
            return refuse (loopFileText (slot, ".wav", damagedProblem));
        if (const auto layout = WavRepair::read (wavFile); layout.cutShort())
            return refuse (loopFileText (slot, ".wav", cutShortProblem));
        // At 48 kHz the limit is 120 * 48000 = 5,760,000 samples.
        if (reader->numChannels != 2 || reader->lengthInSamples < 1
            || (double) reader->lengthInSamples > maxLoopSeconds * reader->sampleRate)
            return refuse (loopFileText (slot, ".wav", notALoopProblem));

        const auto length = reader->lengthInSamples;
        loopBytes += length * LoopRecorder::bytesPerLoopSample;
        if (loopBytes > LoopRecorder::loopMemoryBudget)
            return refuse (tooLargeText);

        // The rate has to be set before the MIDI is read, since readMidiFile is given it below.
        layer.sampleRate = reader->sampleRate;
        layer.frames = (int32_t) length;
        if (! readLoopAudio (*reader, layer.audio, length))
            return refuse (loopFileText (slot, ".wav", damagedProblem));

        const auto midiFile = folder.getChildFile (loopFileName (slot, ".mid"));
        // A missing MIDI file is accepted and leaves the layer's MIDI as makeLoopLayer made it.
        // One that exists but cannot be read refuses the session, and the overflow flag then
        // chooses the reason shown.
        if (midiFile.exists() && ! layer.midi.readMidiFile (midiFile, layer.sampleRate))
            return refuse (loopFileText (slot, ".mid", layer.midi.overflow.load() ? tooManyEventsProblem : damagedProblem));

        layer.computePeakOverview();
        filled[(size_t) slot] = true;
        contents.clips.push_back (std::move (loaded));
    }

    // Decoded after the loops, so a fault in a loop is reported before one in the patch.
    if (! decodePatch (root["patch"].toString(), contents.patch))
        return refuse (patchDamagedText);

    contents.includeEnvironment = toBool (root["includeEnvironment"]);
    contents.name = root["name"].toString();
    contents.freezeDrums = toBool (root["freezeDrums"]);
    contents.freezeSynth = toBool (root["freezeSynth"]);
    contents.freezeWorld = toBool (root["freezeWorld"]);
    // Success shows in contents being set, not in the empty text, which a refusal may have as
    // well.
    return { std::move (contents), {} };
}
