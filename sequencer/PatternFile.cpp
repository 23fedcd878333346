/*
 * Turns a pattern and its four settings into JSON text and back. Reading narrows step by step:
 * read checks the file on disk, fromBytes checks size and encoding and parses, and fromJson checks
 * the type and the cells before it fills a PatternFile. Each stage returns at its first failure
 * with a Reading that holds no file, only the reason. Writing runs the other way, from toJson
 * through toText to a staged write.
 */
#include "sequencer/PatternFile.h"

#include "sequencer/PatternText.h"
#include "sequencer/StagedFile.h"
#include "world/JsonDocument.h"
#include "world/Utf8Text.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
const juce::Identifier typeKey ("type");
const juce::Identifier versionKey ("version");
const juce::Identifier cellsKey ("cells");
const juce::Identifier swingKey ("swing");
const juce::Identifier tempoKey ("tempo");
const juce::Identifier rootKey ("root");
const juce::Identifier scaleKey ("scale");

// A number of the document, 0 when missing or no number; held within the
// range of the parameters' floats.
double numberOf (const juce::var& document, const juce::Identifier& key)
{
    const double value = document.getProperty (key, 0.0);
    // NaN is caught first because clamp's comparisons would let it through. Only the float range
    // is enforced, so a tempo of 500 comes back as 500.
    return std::isnan (value) ? 0.0 : std::clamp (value, (double) -FLT_MAX, (double) FLT_MAX);
}
} // namespace

juce::var PatternFile::toJson() const
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty (typeKey, type);
    object->setProperty (versionKey, 1);
    object->setProperty (cellsKey, cells);
    object->setProperty (swingKey, swing);
    object->setProperty (tempoKey, tempo);
    object->setProperty (rootKey, root);
    object->setProperty (scaleKey, scale);
    // The var takes over the object by reference count, so the unique_ptr has to let go of it
    // here.
    return juce::var (object.release());
}

juce::String PatternFile::toText() const
{
    return juce::JSON::toString (toJson(), false);
}

PatternFile::Reading PatternFile::fromJson (const juce::var& document)
{
    const auto refused = [] (const juce::String& why) { return Reading { std::nullopt, why }; };

    if (! document.isObject())
        return refused (notAPatternText);

    const auto& typeValue = document.getProperty (typeKey, {});
    const auto typeText = typeValue.toString();
    if (typeText != type && typeText != olderType)
    {
        // A text that names another kind of file says which.
        constexpr int longest = 40;
        // Only a short, non-empty string is quoted back, which keeps a message readable whatever
        // the document holds.
        if (typeValue.isString() && typeText.isNotEmpty() && typeText.length() <= longest)
            return refused (juce::String (notAPatternText) + ": its type is \"" + typeText + "\"");
        return refused (notAPatternText);
    }

    const auto& cells = document.getProperty (cellsKey, {});
    // Missing cells are void and pass as empty text, while a number or an array is refused instead
    // of being converted to text.
    if (! cells.isVoid() && ! cells.isString())
        return refused (juce::String (damagedText) + ": its cells are no text");
    // Checked here because parsePattern reports nothing: it clamps or replaces what it cannot use,
    // and a damaged pattern would load as a different one.
    if (const auto fault = findPatternTextFault (cells.toString()); fault.isNotEmpty())
        return refused (juce::String (damagedText) + ": " + fault);

    PatternFile file;
    file.cells = cells.toString();
    file.swing = numberOf (document, swingKey);
    file.tempo = numberOf (document, tempoKey);
    file.root = numberOf (document, rootKey);
    file.scale = numberOf (document, scaleKey);
    return { file, {} };
}

PatternFile::Reading PatternFile::fromBytes (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return { std::nullopt, emptyText };
    // This has to precede the cast to int below, which the limit of 4 MiB keeps in range.
    if (size > (size_t) maxFileBytes)
        return { std::nullopt, tooLargeText ((juce::int64) size) };

    // Only valid UTF-8 becomes text: the framework's readers step over a
    // broken multi-byte sequence past the end of the buffer.
    if (! isValidUtf8 (data, size))
        return { std::nullopt, juce::String (notAPatternText) + ": it is not text" };

    const auto document = parseJsonDocument (juce::String::createStringFromData (data, (int) size));
    if (document.isVoid())
        return { std::nullopt, juce::String (notAPatternText) + ": it is not JSON" };
    return fromJson (document);
}

PatternFile::Reading PatternFile::read (const juce::File& file)
{
    // Asked before existsAsFile, which is false for a folder too and would report it as missing.
    if (file.isDirectory())
        return { std::nullopt, folderText };
    if (! file.existsAsFile())
        return { std::nullopt, goneText };
    // Tested before loading, so that an oversized file never fills memory; fromBytes tests again
    // for the bytes actually read.
    if (file.getSize() > maxFileBytes)
        return { std::nullopt, tooLargeText (file.getSize()) };

    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return { std::nullopt, unreadableText };
    return fromBytes (bytes.getData(), bytes.getSize());
}

juce::String PatternFile::tooLargeText (juce::int64 fileBytes)
{
    return "is " + juce::File::descriptionOfSizeInBytes (fileBytes) + ", more than any pattern holds";
}

WriteOutcome PatternFile::write (const juce::File& file) const
{
    // The text stays in a local because toRawUTF8 points into it until the write is done. The byte
    // count leaves out the terminating zero.
    const auto text = toText();
    return StagedFile::writeBytes (file, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

juce::File PatternFile::getPatternsFolder (const juce::File& productFolder)
{
    // An empty product folder is passed back as an empty File, before any path is built from it or
    // a folder created.
    if (productFolder == juce::File())
        return {};

    const auto folder = productFolder.getChildFile ("Patterns");
    folder.createDirectory();
    return folder;
}
