/*
 * Keeps pictures in order of last use, so trimming drops the longest unused of a kind.
 */
#include "views/SharedMapPictures.h"

#include <algorithm>

JUCE_IMPLEMENT_SINGLETON (SharedMapPictures)

SharedMapPictures::~SharedMapPictures()
{
    clearSingletonInstance();
}

juce::Image SharedMapPictures::get (const Key& key, const juce::Image& source, std::size_t most, const std::function<juce::Image()>& make)
{
    const std::scoped_lock hold (lock);

    for (auto it = pictures.begin(); it != pictures.end(); ++it)
        if (it->key == key)
        {
            std::rotate (pictures.begin(), it, it + 1); // the latest first
            return pictures.front().image;
        }

    // Runs under the lock, which is not recursive: make must not call get.
    auto image = make();
    pictures.insert (pictures.begin(), { key, source, image });

    std::size_t alike = 0;
    // Counts from the front: with most at 2, the third of this kind goes, other kinds stay.
    pictures.erase (std::remove_if (pictures.begin(), pictures.end(),
                                    [&] (const Picture& p) { return p.key[0] == key[0] && ++alike > most; }),
                    pictures.end());
    return image;
}
