#include "fuzz/FuzzHarness.h"
#include "sequencer/MidiEventStore.h"

namespace
{
// Two stores for the whole run: each holds 32768 events, too many to make
// afresh for every input.
MidiEventStore& readStore()
{
    static MidiEventStore store;
    return store;
}

MidiEventStore& againStore()
{
    static MidiEventStore store;
    return store;
}
} // namespace

// A MIDI file a user imports as a take: whatever the bytes, the store keeps at
// most its capacity of events of one to three bytes, and a file read whole
// writes out as a file that reads again.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& store = readStore();
    store.clear();
    const bool read = store.readMidiFileData (data, size, 48000.0);

    fuzzCheck (store.size() >= 0 && store.size() <= MidiEventStore::capacity, "the store keeps at most its capacity");

    for (int i = 0; i < store.size(); ++i)
        fuzzCheck (store[i].size >= 1 && store[i].size <= 3, "every event has one to three bytes");

    if (read && store.size() > 0)
    {
        const auto written = store.toMidiFileData (48000.0, 120.0);
        auto& again = againStore();
        again.clear();
        fuzzCheck (again.readMidiFileData (written.getData(), written.getSize(), 48000.0) || again.overflow.load(),
                   "a written file reads again");
    }

    return 0;
}
