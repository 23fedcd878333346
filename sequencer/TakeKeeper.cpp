#include "sequencer/TakeKeeper.h"

#include "sequencer/StagedFile.h"

#include <algorithm>
#include <cmath>

TakeKeeper::TakeKeeper (juce::TimeSliceThread& threadToUse, const Take& takeToKeep)
    : thread (threadToUse), take (takeToKeep), nextRoundMs (juce::Time::getMillisecondCounter() + intervalMs)
{
    thread.addTimeSliceClient (this);
}

TakeKeeper::~TakeKeeper()
{
    thread.removeTimeSliceClient (this);
}

int TakeKeeper::useTimeSlice()
{
    const auto now = juce::Time::getMillisecondCounter();
    const auto wait = (int) (nextRoundMs - now);
    if (wait > 0)
        return juce::jmin (wait, intervalMs);

    keep();
    nextRoundMs = now + intervalMs;
    return intervalMs;
}

void TakeKeeper::keep()
{
    // A stream that failed (a full disk) writes nothing more; its header is
    // set from what the file holds when the take is finished.
    if (take.writer != nullptr && take.stream != nullptr && ! take.stream->failed())
    {
        take.writer->flush();
        take.stream->sync();
    }

    if (take.midi != nullptr && take.midi->size() != keptEvents)
    {
        keptEvents = take.midi->size();
        snapshot.copyFrom (*take.midi);

        // The audio thread stores a block's notes before it counts the
        // block's samples, so the copy may hold notes past the length read
        // here. The hanging notes end on a tick after the last of them: a
        // note struck in that block would otherwise end before it starts,
        // or on its own tick, where a reader that sorts note-offs first
        // leaves it hanging.
        const double samplesPerTick = take.sampleRate * 60.0 / (take.bpm * MidiEventStore::ticksPerQuarter);
        const auto oneTick = std::isfinite (samplesPerTick) && samplesPerTick > 0.0 && samplesPerTick < 1.0e6
                                 ? (int64_t) std::ceil (samplesPerTick) : 1;
        int64_t end = take.samples != nullptr ? take.samples->load() : 0;
        for (int i = 0; i < snapshot.size(); ++i)
            end = std::max (end, snapshot[i].position + oneTick + 1);
        snapshot.closeHangingNotes (end);
        const auto data = snapshot.toMidiFileData (take.sampleRate, take.bpm);
        StagedFile::writeBytes (take.midiFile, data.getData(), data.getSize());
    }

    roundsDone.fetch_add (1);
}
