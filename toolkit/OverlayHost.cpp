/*
 * Climbs the parents, remembering the last one accepted, and falls back on the top-level
 * component.
 */
#include "toolkit/OverlayHost.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include "toolkit/CorvaneLookAndFeel.h"

juce::Component& findOverlayHost (juce::Component& component)
{
    juce::Component* host = nullptr;

    for (auto* c = &component; c != nullptr; c = c->getParentComponent())
    {
        if (dynamic_cast<CorvaneLookAndFeel*> (&c->getLookAndFeel()) == nullptr)
            break;

        // Recorded before the test below, so the transformed ancestor or editor is itself the
        // host.
        host = c;

        if (c->isTransformed() || dynamic_cast<juce::AudioProcessorEditor*> (c) != nullptr)
            break;
    }

    return host != nullptr ? *host : *component.getTopLevelComponent();
}
