#pragma once

#include <juce_core/juce_core.h>

// Reading members out of parsed feed documents. The framework's var counts an
// array as an object too; a JSON object here is only a var that holds a
// DynamicObject.

inline bool isJsonObject (const juce::var& value)
{
    return value.getDynamicObject() != nullptr;
}

// The member `name` of a JSON object; void for a missing member or when the
// value is no object.
inline juce::var jsonMember (const juce::var& value, const char* name)
{
    if (auto* object = value.getDynamicObject())
        return object->getProperty (name);

    return {};
}
