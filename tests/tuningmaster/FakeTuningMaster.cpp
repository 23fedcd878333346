// A tuning master for the tests. It exports the master library's C functions
// over one table of 128 note frequencies, equal temperament at first, and the
// functions a test uses to connect it, retune it and count its clients.
//
// A test switches it from its own thread while a processor's audio thread
// reads it, so every value crosses threads atomically: the table's entries
// are written with relaxed atomic stores, which pair with the client's
// relaxed atomic loads.
#include <atomic>
#include <cmath>

#define FAKE_MASTER_EXPORT extern "C" __attribute__ ((visibility ("default")))

namespace
{
    std::atomic<int> clients { 0 };
    std::atomic<bool> connected { false };
    std::atomic<const char*> scaleName { "12-TET" };

    struct Table
    {
        Table() { retune (0.0); }

        void retune (double semitones)
        {
            for (int note = 0; note < 128; ++note)
                set (note, 440.0 * std::exp2 ((note - 69 + semitones) / 12.0));
        }

        void set (int note, double hz)
        {
            if (note >= 0 && note < 128)
                __atomic_store (&frequencies[note], &hz, __ATOMIC_RELAXED);
        }

        double frequencies[128];
    };

    Table& table()
    {
        static Table t;
        return t;
    }
}

FAKE_MASTER_EXPORT void MTS_RegisterClient() { clients.fetch_add (1); }
FAKE_MASTER_EXPORT void MTS_DeregisterClient() { clients.fetch_sub (1); }

#if ! FAKE_MASTER_WITHOUT_HAS_MASTER
FAKE_MASTER_EXPORT bool MTS_HasMaster() { return connected.load(); }
#endif

FAKE_MASTER_EXPORT const double* MTS_GetTuningTable() { return table().frequencies; }
FAKE_MASTER_EXPORT const double* MTS_GetMultiChannelTuningTable (char) { return table().frequencies; }
FAKE_MASTER_EXPORT bool MTS_UseMultiChannelTuning (char) { return false; }
FAKE_MASTER_EXPORT bool MTS_ShouldFilterNote (char, char) { return false; }
FAKE_MASTER_EXPORT bool MTS_ShouldFilterNoteMultiChannel (char, char) { return false; }
FAKE_MASTER_EXPORT const char* MTS_GetScaleName() { return scaleName.load(); }

// The test's side.
FAKE_MASTER_EXPORT void FakeMaster_Connect (bool on) { connected.store (on); }

// Every note raised (or lowered) by the same number of semitones.
FAKE_MASTER_EXPORT void FakeMaster_RetuneEveryNote (double semitones, const char* name)
{
    table().retune (semitones);
    scaleName.store (name);
}

// One note's frequency, whatever it is (a master may publish nonsense).
FAKE_MASTER_EXPORT void FakeMaster_SetNote (int note, double hz) { table().set (note, hz); }

FAKE_MASTER_EXPORT int FakeMaster_Clients() { return clients.load(); }
