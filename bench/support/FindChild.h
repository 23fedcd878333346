#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The first component of the type below a parent, depth first in the order of
// its children, or nullptr: the benchmarks' way to the editor's parts.
template <typename Type>
Type* findIn (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* found = dynamic_cast<Type*> (child))
            return found;

        if (auto* found = findIn<Type> (*child))
            return found;
    }

    return nullptr;
}
