#include "core/Platform.h"
#include "fuzz/FuzzHarness.h"
#include "fuzz/FuzzScratch.h"

#include <cstdlib>
#include <iterator>

namespace
{
// Folders of the run's home that a settings file may name.
const char* const madeFolders[] { "Papiers", "Mes documents", "Dokumente/Arbeit", "Music" };

struct Home
{
    Home()
    {
        home.createDirectory();
        config.createDirectory();
        otherConfig.createDirectory();
        for (auto* name : madeFolders)
            home.getChildFile (name).createDirectory();
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    }

    const juce::File scratch = fuzzScratchFolder ("user_dirs");
    const juce::File home = scratch.getChildFile ("home");
    const juce::File config = home.getChildFile (".config");
    const juce::File otherConfig = scratch.getChildFile ("config");
};

const Home& theHome()
{
    static const Home h;
    return h;
}

// The folder that the file's first documents entry names in the form the
// settings tool writes, XDG_DOCUMENTS_DIR="$HOME/<folder>", when it names
// one of the folders made; else an invalid File.
juce::File namedInTheWrittenForm (const juce::File& settings, const juce::File& home)
{
    juce::StringArray lines;
    settings.readLines (lines);

    for (const auto& line : lines)
    {
        const auto trimmed = line.trim();
        if (! trimmed.startsWith ("XDG_DOCUMENTS_DIR="))
            continue;

        for (auto* name : madeFolders)
            if (trimmed == "XDG_DOCUMENTS_DIR=\"$HOME/" + juce::String (name) + "\"")
                return home.getChildFile (name);
        return {};
    }
    return {};
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    theHome();
    return 0;
}

// The user's folder settings file, read for the documents folder: the first
// byte says whether ~/Documents exists (bit 0) and whether the file is found
// through XDG_CONFIG_HOME (bit 1), the rest is "user-dirs.dirs". Whatever the
// file holds, the documents folder is none or an existing folder, ~/Documents
// stands in when the file names none, a folder named the way the settings
// tool writes it is that folder, and the product folder is "Meridane" in it.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;

    const auto& h = theHome();
    const auto fallback = h.home.getChildFile ("Documents");
    if ((data[0] & 1) != 0)
        fallback.createDirectory();
    else
        fallback.deleteRecursively();

    const bool throughVariable = (data[0] & 2) != 0;
    if (throughVariable)
        ::setenv ("XDG_CONFIG_HOME", h.otherConfig.getFullPathName().toRawUTF8(), 1);
    else
        ::unsetenv ("XDG_CONFIG_HOME");

    const auto settings = (throughVariable ? h.otherConfig : h.config).getChildFile ("user-dirs.dirs");
    settings.replaceWithData (data + 1, size - 1);

    const auto documents = getDocumentsFolder();
    fuzzCheck (documents == juce::File() || (documents.isDirectory() && juce::File::isAbsolutePath (documents.getFullPathName())),
               "none, or an existing folder");
    fuzzCheck (documents != juce::File() || ! fallback.isDirectory(), "~/Documents when the file names no folder");

    if (const auto named = namedInTheWrittenForm (settings, h.home); named != juce::File())
        fuzzCheck (documents == named, "the folder the settings tool's line names");

    fuzzCheck (getProductFolder() == (documents == juce::File() ? juce::File() : documents.getChildFile ("Meridane")),
               "the product folder is Meridane in the documents folder");
    return 0;
}
