#pragma once

#include "engine/AuxTexture.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <vector>

// The aux samples a processor holds: the one the audio thread plays, and the
// ones it may still be reading. A file loaded again (a host restoring state,
// over and over) gets the texture it already has; a texture no longer
// published is freed by the loader once the audio thread cannot hold it, so
// memory does not grow with every restore.
//
// The audio thread announces the texture it reads (acquire) and lets go of
// it (release) with atomics only: it never waits, allocates or frees. The
// loaders (the message thread, a host's state thread) take turns under the
// processor's state lock.
class AuxTextureShelf
{
public:
    AuxTextureShelf() = default;
    ~AuxTextureShelf() = default;

    //==========================================================================
    // Audio thread, once a block.

    // The texture to read until release; null for none, and for a block in
    // which loads keep replacing it (it sounds from the next one).
    const AuxTexture* acquire() noexcept;
    void release() noexcept;

    //==========================================================================
    // Loaders, one at a time.

    // The texture read from this file, when it is still the same file
    // (path, size and modification time); null otherwise.
    AuxTexture* find (const juce::File& file) const;

    // Keeps the texture, read from the file, and publishes it. False when
    // it cannot be kept (no memory); nothing changes then.
    bool publish (std::unique_ptr<AuxTexture> texture, const juce::File& file);

    // Publishes a texture this shelf holds (one find returned).
    void republish (AuxTexture* texture) noexcept;

    // Frees every texture but the published one that the audio thread does
    // not hold right now; those it holds are freed by a later call.
    void freeUnused();

    const AuxTexture* published() const noexcept { return current.load(); }
    size_t size() const noexcept { return shelf.size(); }

private:
    struct Entry
    {
        std::unique_ptr<AuxTexture> texture;
        juce::String path;
        juce::int64 bytes = 0;
        juce::Time modified;
    };

    std::atomic<AuxTexture*> current { nullptr };
    std::atomic<const AuxTexture*> held { nullptr };
    std::vector<Entry> shelf;

    JUCE_DECLARE_NON_COPYABLE (AuxTextureShelf)
};
