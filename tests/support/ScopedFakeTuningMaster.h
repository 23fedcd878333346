#pragma once

#include "engine/MtsClient.h"
#include "tests/support/FakeTuningMaster.h"

// The tests' fake tuning master, or whatever is at the path given instead,
// with the tuning clients created in the scope pointed at that library; after
// the scope they use the process's own again.
class ScopedFakeTuningMaster : public FakeTuningMaster
{
public:
    explicit ScopedFakeTuningMaster (const char* path = MERIDANE_FAKE_TUNING_MASTER) : FakeTuningMaster (path)
    {
        MtsClient::setLibraryPath (path);
    }

    ~ScopedFakeTuningMaster() { MtsClient::setLibraryPath ({}); }

    // Connected, every note a quarter tone sharp.
    void connectQuarterToneSharp()
    {
        retuneEveryNote (quarterTone, "Quarter tone sharp");
        connect (true);
    }

    // A path where no library is.
    static constexpr const char* missing = "/nonexistent/libMTS.so";
};
