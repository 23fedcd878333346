#pragma once

#include <dlfcn.h>

// The test's hold on the fake tuning master built in tests/tuningmaster: it
// opens the same library file the instrument's client is pointed at (the
// process then shares one copy, and one master) and switches it. Opening
// fails quietly for a path with no library; loaded() says so. A master left
// behind is disconnected and in equal temperament again.
class FakeTuningMaster
{
public:
    explicit FakeTuningMaster (const char* path) : handle (::dlopen (path, RTLD_NOW))
    {
        if (handle == nullptr)
            return;
        connectTo = reinterpret_cast<void (*) (bool)> (::dlsym (handle, "FakeMaster_Connect"));
        retuneTo = reinterpret_cast<void (*) (double, const char*)> (::dlsym (handle, "FakeMaster_RetuneEveryNote"));
        setNoteTo = reinterpret_cast<void (*) (int, double)> (::dlsym (handle, "FakeMaster_SetNote"));
        countClients = reinterpret_cast<int (*)()> (::dlsym (handle, "FakeMaster_Clients"));
    }

    ~FakeTuningMaster()
    {
        if (loaded())
        {
            connect (false);
            retuneEveryNote (0.0);
        }
        if (handle != nullptr)
            ::dlclose (handle);
    }

    FakeTuningMaster (const FakeTuningMaster&) = delete;
    FakeTuningMaster& operator= (const FakeTuningMaster&) = delete;

    bool loaded() const
    {
        return handle != nullptr && connectTo != nullptr && retuneTo != nullptr && setNoteTo != nullptr && countClients != nullptr;
    }

    void connect (bool on) { connectTo (on); }
    void retuneEveryNote (double semitones, const char* scaleName = "12-TET") { retuneTo (semitones, scaleName); }
    void setNote (int note, double hz) { setNoteTo (note, hz); }
    int clients() const { return countClients(); }

    // A quarter tone sharp: A4 at 440 x 2^(1/24) = 452.89 Hz.
    static constexpr double quarterTone = 0.5;
    static constexpr double sharpA4 = 452.8929841231365;

private:
    void* handle;
    void (*connectTo) (bool) = nullptr;
    void (*retuneTo) (double, const char*) = nullptr;
    void (*setNoteTo) (int, double) = nullptr;
    int (*countClients)() = nullptr;
};
