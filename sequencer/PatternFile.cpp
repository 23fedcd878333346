#include "sequencer/PatternFile.h"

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
    return juce::var (object.release());
}

juce::String PatternFile::toText() const
{
    return juce::JSON::toString (toJson(), false);
}

std::optional<PatternFile> PatternFile::fromJson (const juce::var& document)
{
    if (! document.isObject())
        return {};

    const auto typeText = document.getProperty (typeKey, {}).toString();
    if (typeText != type && typeText != olderType)
        return {};

    PatternFile file;
    file.cells = document.getProperty (cellsKey, {}).toString();
    file.swing = numberOf (document, swingKey);
    file.tempo = numberOf (document, tempoKey);
    file.root = numberOf (document, rootKey);
    file.scale = numberOf (document, scaleKey);
    return file;
}

std::optional<PatternFile> PatternFile::fromBytes (const void* data, size_t size)
{
    // Only valid UTF-8 becomes text: the framework's readers step over a
    // broken multi-byte sequence past the end of the buffer.
    if (data == nullptr || size == 0 || size > (size_t) maxFileBytes || ! isValidUtf8 (data, size))
        return {};
    return fromJson (parseJsonDocument (juce::String::createStringFromData (data, (int) size)));
}

std::optional<PatternFile> PatternFile::read (const juce::File& file)
{
    if (! file.existsAsFile() || file.getSize() > maxFileBytes)
        return {};

    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return {};
    return fromBytes (bytes.getData(), bytes.getSize());
}

WriteOutcome PatternFile::write (const juce::File& file) const
{
    const auto text = toText();
    return StagedFile::writeBytes (file, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

juce::File PatternFile::getPatternsFolder (const juce::File& productFolder)
{
    if (productFolder == juce::File())
        return {};

    const auto folder = productFolder.getChildFile ("Patterns");
    folder.createDirectory();
    return folder;
}
