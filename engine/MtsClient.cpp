#include "engine/MtsClient.h"

#include <dlfcn.h>

#include <cmath>
#include <cstdlib>
#include <mutex>

namespace
{
    // Which library the process's clients use, and the one opened for it.
    // Only the threads that create clients come here, never the audio thread.
    struct LibraryChoice
    {
        LibraryChoice()
        {
            if (const char* path = std::getenv ("CORVANE_MTS_LIBRARY"); path != nullptr)
                environmentPath = path;
        }

        std::mutex lock;
        std::string environmentPath;   // CORVANE_MTS_LIBRARY, read once
        std::string chosenPath;        // setLibraryPath's, when it was called
        bool pathChosen = false;
        std::string openedPath;
        bool opened = false;
    };

    LibraryChoice& libraryChoice()
    {
        static LibraryChoice choice;
        return choice;
    }

    // A failed open or look-up leaves its message with the thread until its
    // next call of the dynamic loader, which frees it then: that may be a
    // block on this thread. Reading the message twice frees it now.
    void forgetLoaderError()
    {
        while (::dlerror() != nullptr)
        {
        }
    }

    template <typename Function>
    Function resolved (void* handle, const char* name)
    {
        return reinterpret_cast<Function> (::dlsym (handle, name));
    }
}

MtsClient::Library MtsClient::open (const std::string& path)
{
    void* handle = ::dlopen (path.c_str(), RTLD_NOW);
    if (handle == nullptr)
    {
        forgetLoaderError();
        return {};
    }

    Library found;
    found.registerClient = resolved<void (*)()> (handle, "MTS_RegisterClient");
    found.deregisterClient = resolved<void (*)()> (handle, "MTS_DeregisterClient");
    found.hasMaster = resolved<bool (*)()> (handle, "MTS_HasMaster");
    found.tuningTable = resolved<const double* (*)()> (handle, "MTS_GetTuningTable");

    if (found.registerClient == nullptr || found.deregisterClient == nullptr
        || found.hasMaster == nullptr || found.tuningTable == nullptr)
    {
        forgetLoaderError();
        ::dlclose (handle);
        return {};
    }

    // Kept open for the life of the process: the master's table lives in it,
    // and other clients in the host may share it.
    return found;
}

MtsClient::Library MtsClient::libraryForNewClient()
{
    static Library openedLibrary;

    auto& choice = libraryChoice();
    const std::lock_guard<std::mutex> hold (choice.lock);

    const std::string path = choice.pathChosen ? choice.chosenPath
                             : ! choice.environmentPath.empty() ? choice.environmentPath
                                                                : std::string (defaultLibraryPath);
    if (! choice.opened || path != choice.openedPath)
    {
        openedLibrary = open (path);
        choice.openedPath = path;
        choice.opened = true;
    }
    return openedLibrary;
}

void MtsClient::setLibraryPath (const std::string& path)
{
    auto& choice = libraryChoice();
    const std::lock_guard<std::mutex> hold (choice.lock);
    choice.chosenPath = path;
    choice.pathChosen = ! path.empty();
}

MtsClient::MtsClient() : library (libraryForNewClient())
{
    if (library.usable())
        library.registerClient();
}

MtsClient::~MtsClient()
{
    if (library.usable())
        library.deregisterClient();
}

void MtsClient::beginBlock() noexcept
{
    table = library.usable() ? library.tuningTable() : nullptr;
    online = table != nullptr && library.hasMaster();
}

double MtsClient::retuningInSemitones (int midiNote) const noexcept
{
    if (! online || midiNote < 0 || midiNote > 127)
        return 0.0;

    // The master rewrites its table in place from its own thread. The note's
    // frequency is one aligned load, relaxed atomic so that it cannot tear:
    // an ordinary move from memory on this processor, no call and no lock.
    double hz = 0.0;
    __atomic_load (table + midiNote, &hz, __ATOMIC_RELAXED);
    if (! (hz > 0.0) || ! std::isfinite (hz))
        return 0.0;
    return 12.0 * std::log2 (hz / 440.0) - (double) (midiNote - 69);
}
