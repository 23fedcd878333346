// What the sequencer and the recorder's housekeeping cost the audio thread:
// the scheduler per block with every lane busy (ratchets, ties, draws,
// swing, a chain) at 64, 512 and 4096 samples and 48 and 192 kHz, as time and
// as a fraction of the block period; a drain of 63 commands; closing the
// hanging notes of a full MIDI store.
#include "sequencer/LoopRecorder.h"
#include "sequencer/StepSequencer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <vector>

namespace
{
double secondsSince (juce::int64 start)
{
    return juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - start);
}

// Gives all 4 x 8 x 32 cells the same level, ratchet and probability. Ties have no row index, so
// the row loop writes each one eight times with the same value; steps 0, 3, 6 up to 30 are tied,
// 11 of 32.
void fillBusyPattern (StepSequencer& seq)
{
    auto& pattern = seq.pattern;
    for (int page = 0; page < 4; ++page)
        for (int row = 0; row < 8; ++row)
            for (int s = 0; s < 32; ++s)
            {
                setCell (pattern.levels[page][row][s], 0.9f);
                setCell (pattern.ratchets[page][row][s], 4);
                setCell (pattern.probabilities[page][row][s], 60);
                setCell (pattern.ties[page][s], s % 3 == 0 ? 1 : 0);
            }
    // Eight chain entries over four pages, in an order that also jumps backwards and from page 0
    // to page 3.
    for (const int page : { 0, 1, 2, 3, 2, 1, 0, 3 })
        seq.appendChainPage (page);
    seq.setChainEnabled (true);
}

// Builds a new sequencer and recorder for each setting, so no state carries over from one printed
// line to the next. Each block is timed singly, because the slowest block is what counts against
// the deadline.
void measureScheduler (double sampleRate, int blockSize, double bpm, double seconds)
{
    StepSequencer seq;
    LoopRecorder recorder;
    fillBusyPattern (seq);
    seq.playing.store (true);

    StepSequencer::Block block;
    block.numSamples = blockSize;
    block.sampleRate = sampleRate;
    block.on = true;
    block.bpm = bpm;
    block.swing = 0.25;

    juce::MidiBuffer midi;
    // Reserved up front, and clear() keeps the storage, so events that fit in these bytes cause no
    // allocation inside the timed call.
    midi.ensureSize (8192);
    DrumHit hits[32];

    // 30 s at 48000 Hz in blocks of 512 gives 2812 blocks. The floor of 200 matters for short
    // runs: 1 s in blocks of 4096 would give only 11.
    const int blocks = std::max (200, (int) (seconds * sampleRate / blockSize));
    std::vector<double> times ((size_t) blocks);
    long played = 0;
    for (int b = 0; b < blocks; ++b)
    {
        midi.clear();
        int count = 0;
        const auto start = juce::Time::getHighResolutionTicks();
        seq.runSequencer (block, recorder, midi, hits, count);
        times[(size_t) b] = secondsSince (start);
        // Drum hits and MIDI events are summed outside the timing; the printed total shows that
        // the scheduler really produced something.
        played += count + midi.getNumEvents();
    }

    std::sort (times.begin(), times.end());
    const double mean = std::accumulate (times.begin(), times.end(), 0.0) / blocks;
    const double worst = times.back();
    // In seconds, like the times: 512 samples at 48000 Hz last 10.67 ms, so a worst block of 16 us
    // prints as 0.15%.
    const double period = blockSize / sampleRate;
    std::printf ("scheduler %4d samples at %6.0f Hz, %3.0f bpm: min %7.3f us, median %7.3f us, max %7.3f us, mean %7.3f us, max %.5f%% of the block (%ld events)\n",
                 blockSize, sampleRate, bpm, times.front() * 1.0e6, times[times.size() / 2] * 1.0e6, worst * 1.0e6, mean * 1.0e6,
                 100.0 * worst / period, played);
}

void measureCommandDrain()
{
    LoopRecorder recorder;
    std::vector<double> times;
    times.reserve (2000);
    for (int round = 0; round < 2000; ++round)
    {
        // Posting stays outside the timing, so only the processCommands call is measured.
        for (int i = 0; i < 63; ++i)
        {
            RecorderCommand command;
            command.type = cmdSeekTransport;
            command.beats = i;
            recorder.postCommand (command);
        }
        const auto start = juce::Time::getHighResolutionTicks();
        recorder.processCommands (0.0);
        times.push_back (secondsSince (start));
    }
    std::sort (times.begin(), times.end());
    std::printf ("drain of 63 commands: min %.3f us, median %.3f us, max %.3f us\n",
                 times.front() * 1.0e6, times[times.size() / 2] * 1.0e6, times.back() * 1.0e6);
}

void measureClosingAFullStore()
{
    auto store = makeMidiEventStore();
    std::vector<double> times;
    times.reserve (50);
    for (int round = 0; round < 50; ++round)
    {
        // Refilled every round, so each timing starts from the same contents whatever the previous
        // closing did to the store.
        store->clear();
        // Only note-ons, so nothing in the store ends a note. As 16 divides 128 the pitch fixes
        // the channel: i = 17 and i = 145 both give channel 2, pitch 17, so 128 distinct pairs
        // repeat until the store is full.
        for (int i = 0; store->size() < MidiEventStore::capacity; ++i)
            store->add (i, juce::MidiMessage::noteOn (1 + i % 16, i % 128, (juce::uint8) 100), 1);
        const auto start = juce::Time::getHighResolutionTicks();
        store->closeHangingNotes (1 << 20);
        times.push_back (secondsSince (start));
    }
    std::sort (times.begin(), times.end());
    std::printf ("closing the hanging notes of a full store: min %.3f us, median %.3f us, max %.3f us\n",
                 times.front() * 1.0e6, times[times.size() / 2] * 1.0e6, times.back() * 1.0e6);
}
} // namespace

int main (int argc, char** argv)
{
    // Seconds of audio per scheduler setting, not running time. Text that is not a number reads as
    // 0 and is raised to 1.
    const double seconds = argc > 1 ? std::max (1.0, std::atof (argv[1])) : 30.0;
    for (const double rate : { 48000.0, 192000.0 })
        for (const int blockSize : { 64, 512, 4096 })
            measureScheduler (rate, blockSize, 400.0, seconds);
    // Same rate and block size as one run of the grid above, so those two lines differ only in
    // tempo.
    measureScheduler (48000.0, 512, 120.0, seconds);
    measureCommandDrain();
    measureClosingAFullStore();
    return 0;
}
