#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

// A file written under a temporary name in its target's folder and moved over
// the target only once it is complete, so that a write that fails or stops
// half-way never costs what the target held. The temporary goes when this
// object does, unless it was moved into place or kept.
class StagedFile
{
public:
    enum class Naming
    {
        hidden,     // ".name_temp1a2b3c.ext": short writes nobody should see
        visible     // "name (recording).ext": long writes (a take), which a
                    // person should find if the program never finishes them
    };

    // The temporary is picked (not created) here; an unusable target gives a
    // temporary that is an invalid File.
    StagedFile (const juce::File& target, Naming naming);
    ~StagedFile();

    // Whether a file may be written there: an absolute path with a name, in
    // a folder that exists and is not the filesystem root, and no folder
    // itself. An invalid File (a documents folder that is missing, say) never
    // is, so nothing lands in the working directory or the root.
    static bool isWritableTarget (const juce::File& target);

    bool isValid() const noexcept { return temporary != juce::File(); }
    const juce::File& getTarget() const noexcept { return target; }
    const juce::File& getTemporary() const noexcept { return temporary; }

    // Renames the temporary over the target (replacing it in one step where
    // the filesystem can). False when the temporary is missing or the rename
    // failed; the temporary is then kept, whatever happens to this object.
    bool moveIntoPlace();

    // The temporary stays on disk when this object goes.
    void keep() noexcept { kept = true; }

    // Writes bytes through a hidden temporary, flushed and checked, that then
    // replaces the target. False, with the target untouched, without bytes,
    // for a target that is not writable, or when any step failed.
    static bool writeBytes (const juce::File& target, const void* data, size_t size);

private:
    const juce::File target;
    const juce::File temporary;
    bool kept = false;

    JUCE_DECLARE_NON_COPYABLE (StagedFile)
};
