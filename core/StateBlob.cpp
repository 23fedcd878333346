#include "core/StateBlob.h"

#include "world/Utf8Text.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
// What the framework writes before the text.
constexpr juce::uint32 blobMagic = 0x21324356;      // "VC2!"
constexpr int headerBytes = 8;
} // namespace

StateBlob::Reading StateBlob::read (const void* data, int sizeInBytes, const juce::Identifier& rootTag)
{
    Reading reading;

    if (data == nullptr || sizeInBytes <= 0)
    {
        reading.problem = emptyText;
        return reading;
    }

    if (sizeInBytes <= headerBytes || juce::ByteOrder::littleEndianInt (data) != blobMagic)
    {
        reading.problem = notAPatchText;
        return reading;
    }

    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (length <= 0)
    {
        reading.problem = damagedText;
        return reading;
    }

    // The framework reads a length beyond the data as far as the data goes;
    // a blob cut short then ends part of the way through its XML.
    const int available = juce::jmin (sizeInBytes - headerBytes, length);
    const char* whyNot = length > available ? cutShortText : damagedText;

    // The framework's XML reader steps over a character by the length its
    // first byte announces, so text that ends inside a character, or holds a
    // byte no character starts with, sends it past the end of the text: such
    // text is refused before the reader sees it.
    if (! isValidUtf8 (juce::addBytesToPointer (data, headerBytes), (size_t) available))
    {
        reading.problem = whyNot;
        return reading;
    }

    auto xml = juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr)
        reading.problem = whyNot;
    else if (! xml->hasTagName (rootTag.toString()))
        reading.problem = notAPatchText;
    else
        reading.xml = std::move (xml);

    return reading;
}
