/*
 * Looks up environment variables, folders and the high-resolution clock. The product folder hangs
 * off the documents folder, which in turn needs HOME, so an unset, empty or relative HOME leaves
 * both invalid. The folders are only looked up, not created, so a caller must check for an invalid
 * File before it writes.
 */
#include "core/Platform.h"

#include <cstdlib>

namespace
{
// Reads XDG_DOCUMENTS_DIR from the user-dirs file, expanding $HOME.
juce::File documentsFromUserDirs (const juce::File& home)
{
    // A relative XDG_CONFIG_HOME is ignored like an unset one, and ~/.config is used.
    auto configHome = getEnvironmentVariable ("XDG_CONFIG_HOME");
    auto configDir = configHome && configHome->isNotEmpty() && juce::File::isAbsolutePath (*configHome)
                         ? juce::File (*configHome)
                         : home.getChildFile (".config");

    juce::StringArray lines;
    configDir.getChildFile ("user-dirs.dirs").readLines (lines);

    for (auto& line : lines)
    {
        auto trimmed = line.trim();
        if (! trimmed.startsWith ("XDG_DOCUMENTS_DIR="))
            continue;

        auto value = trimmed.fromFirstOccurrenceOf ("=", false, false).trim().unquoted();
        // "$HOME" is five characters long: with a home of /home/ann, "$HOME/Docs" becomes
        // /home/ann/Docs.
        if (value.startsWith ("$HOME"))
            value = home.getFullPathName() + value.substring (5);

        // The first absolute value wins; a relative one is passed over and the search goes on.
        if (juce::File::isAbsolutePath (value))
            return juce::File (value);
    }
    return {};
}
} // namespace

std::optional<juce::String> getEnvironmentVariable (const char* name)
{
    if (const char* value = std::getenv (name))
        return juce::String::fromUTF8 (value);
    return std::nullopt;
}

juce::File getDocumentsFolder()
{
    auto homeValue = getEnvironmentVariable ("HOME");
    if (! homeValue || homeValue->isEmpty() || ! juce::File::isAbsolutePath (*homeValue))
        return {};

    juce::File home (*homeValue);
    auto fromUserDirs = documentsFromUserDirs (home);
    // A configured folder that does not exist on disk is dropped in favour of ~/Documents.
    if (fromUserDirs != juce::File() && fromUserDirs.isDirectory())
        return fromUserDirs;

    auto fallback = home.getChildFile ("Documents");
    if (fallback.isDirectory())
        return fallback;

    return {};
}

juce::File getProductFolder()
{
    auto documents = getDocumentsFolder();
    if (documents == juce::File())
        return {};
    return documents.getChildFile ("Meridane");
}

int64_t getHighResolutionTicks() noexcept
{
    return juce::Time::getHighResolutionTicks();
}

int64_t getHighResolutionTicksPerSecond() noexcept
{
    return juce::Time::getHighResolutionTicksPerSecond();
}
