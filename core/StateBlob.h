#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// A state blob as a host, a patch file or a saved session hands it over:
// the framework's binary XML wrapper ("VC2!", the text's length, the text).
// Reading it checks the size, the magic, the length against the bytes there
// are, that the text is UTF-8 and XML, and the root's tag, and says what
// failed, in words that follow a file's name in a status line.
struct StateBlob
{
    // The XML of the blob, or null with the problem.
    struct Reading
    {
        std::unique_ptr<juce::XmlElement> xml;
        juce::String problem;       // empty when xml is there
    };

    static Reading read (const void* data, int sizeInBytes, const juce::Identifier& rootTag);

    static constexpr const char* emptyText = "is empty";
    static constexpr const char* notAPatchText = "is not a Meridane patch";
    static constexpr const char* cutShortText = "is cut short";
    static constexpr const char* damagedText = "is damaged";
};
