#include "sequencer/TakeKeeper.h"

#include "sequencer/StagedFile.h"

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
        snapshot.closeHangingNotes (take.samples != nullptr ? take.samples->load() : 0);
        const auto data = snapshot.toMidiFileData (take.sampleRate, take.bpm);
        StagedFile::writeBytes (take.midiFile, data.getData(), data.getSize());
    }

    roundsDone.fetch_add (1);
}
