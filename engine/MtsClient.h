#pragma once

#include <string>

// Microtuning. A tuning master (another plug-in in the same host, a tuning
// program) installs its shared library at defaultLibraryPath; every client in
// the process opens that library, registers with it, and reads the master's
// table of 128 note frequencies. The library is opened at run time when the
// first client is created and stays open for the life of the process; a
// library that is not there, or lacks a function the client calls, means no
// master, and every note keeps twelve-tone equal temperament.
//
// The processor creates one client and hands it to its voices. Creation and
// destruction run on the thread that creates the processor; beginBlock and
// retuningInSemitones run on the audio thread and take no lock.
class MtsClient
{
public:
    static constexpr const char* defaultLibraryPath = "/usr/local/lib/libMTS.so";

    // Registers with the master library, opening it first if this process has
    // not yet done so. Never fails: without a library the client is offline.
    MtsClient();
    ~MtsClient();

    MtsClient (const MtsClient&) = delete;
    MtsClient& operator= (const MtsClient&) = delete;

    // The library the clients created from now on use. Unset (or set to an
    // empty path), it is the one named by the environment variable
    // CORVANE_MTS_LIBRARY, read once, or else defaultLibraryPath. For tests,
    // which point the client at a master of their own.
    static void setLibraryPath (const std::string& path);

    // Audio thread, once per block before the voices render: asks the library
    // whether a master is connected now and where its table is. A master that
    // connects or goes away is taken up here, at the next block.
    void beginBlock() noexcept;

    // Audio thread: whether the last beginBlock found a master.
    bool isOnline() const noexcept { return online; }

    // Audio thread: the master's retuning of a MIDI note (0..127) in
    // semitones from equal temperament, read from its table as it stands
    // now; 0 while offline, outside the note range or for a frequency that is
    // not positive and finite.
    double retuningInSemitones (int midiNote) const noexcept;

private:
    // The master library's functions this client calls, resolved by name;
    // all of them or none.
    struct Library
    {
        void (*registerClient)() = nullptr;
        void (*deregisterClient)() = nullptr;
        bool (*hasMaster)() = nullptr;
        const double* (*tuningTable)() = nullptr;

        bool usable() const noexcept { return registerClient != nullptr; }
    };

    // The library for a new client: opened the first time a client asks and
    // kept from then on; opened again only when setLibraryPath names another.
    static Library libraryForNewClient();
    static Library open (const std::string& path);

    // A copy, so that a client never depends on the process's bookkeeping of
    // opened libraries.
    const Library library;
    const double* table = nullptr;
    bool online = false;
};
