#include "engine/AuxTextureShelf.h"

#include <algorithm>
#include <new>

const AuxTexture* AuxTextureShelf::acquire() noexcept
{
    // Announce, then check that it is still the published one: a loader that
    // replaced it meanwhile may have looked before the announcement and
    // freed it. Sequentially consistent on both sides, so that one of the
    // two always sees the other.
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        const AuxTexture* texture = current.load (std::memory_order_seq_cst);
        held.store (texture, std::memory_order_seq_cst);
        if (current.load (std::memory_order_seq_cst) == texture)
            return texture;
    }

    held.store (nullptr, std::memory_order_seq_cst);
    return nullptr;
}

void AuxTextureShelf::release() noexcept
{
    held.store (nullptr, std::memory_order_release);
}

AuxTexture* AuxTextureShelf::find (const juce::File& file) const
{
    const auto path = file.getFullPathName();
    for (const auto& entry : shelf)
        if (entry.path == path && entry.bytes == file.getSize() && entry.modified == file.getLastModificationTime())
            return entry.texture.get();
    return nullptr;
}

bool AuxTextureShelf::publish (std::unique_ptr<AuxTexture> texture, const juce::File& file)
{
    if (texture == nullptr)
        return false;

    // Kept before it is published, so the audio thread can never hold a
    // texture nobody owns; moving the entries keeps every texture's address.
    auto* published = texture.get();
    try
    {
        shelf.push_back ({ std::move (texture), file.getFullPathName(), file.getSize(), file.getLastModificationTime() });
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    current.store (published, std::memory_order_seq_cst);
    return true;
}

void AuxTextureShelf::republish (AuxTexture* texture) noexcept
{
    current.store (texture, std::memory_order_seq_cst);
}

void AuxTextureShelf::freeUnused()
{
    const auto* published = current.load (std::memory_order_seq_cst);
    const auto* inUse = held.load (std::memory_order_seq_cst);
    shelf.erase (std::remove_if (shelf.begin(), shelf.end(), [&] (const Entry& entry)
                 {
                     return entry.texture.get() != published && entry.texture.get() != inUse;
                 }),
                 shelf.end());
}
