/*
 * Keeps a fixed-capacity list of short MIDI messages stamped with sample positions, and turns it
 * into a Standard MIDI File and back. Events are appended by filling a record before the atomic
 * count is raised, so the count marks how far a reader may go. Writing converts samples to ticks
 * at one constant tempo, sorts a copy and encodes it in memory before the bytes go to StagedFile.
 * Reading parses the data first, clears the store once that succeeds, and places events by the
 * tempo changes in the file. A full store drops further events and sets the overflow flag, which
 * clear resets and copyFrom overwrites.
 */
#include "sequencer/MidiEventStore.h"

#include "sequencer/StagedFile.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
// The length a channel message has by its status byte; 0 for anything else
// (data bytes, system and meta messages).
int channelMessageLength (uint8_t status) noexcept
{
    if (status < 0x80 || status >= 0xF0)
        return 0;
    const int kind = status & 0xF0;
    // Program change and channel pressure carry one data byte, the other channel messages two:
    // 0xC5 gives 2, 0x95 gives 3.
    return (kind == 0xC0 || kind == 0xD0) ? 2 : 3;
}

// The tick stays fractional here, so two events that round to the same tick are still sorted by
// their true times.
struct TimedEvent
{
    double tick;
    uint8_t data[3];
    uint8_t size;
};

// Most significant byte first, as MIDI files store numbers: 500000 in three bytes is 07 A1 20.
void writeBigEndian (juce::MemoryOutputStream& out, uint32_t value, int numBytes)
{
    for (int shift = (numBytes - 1) * 8; shift >= 0; shift -= 8)
        out.writeByte ((char) ((value >> shift) & 0xFF));
}

// A delta in the file's variable-length form: seven bits a byte, the high
// bit set on every byte but the last; at most four bytes.
void writeVariableLength (juce::MemoryOutputStream& out, uint32_t value)
{
    // Four groups of seven bits hold at most 0x0FFFFFFF; a larger value would need a fifth byte
    // and run past the array.
    value = std::min<uint32_t> (value, 0x0FFFFFFF);
    uint8_t bytes[4];
    int n = 0;
    // Groups are collected lowest first and written back in reverse. 480 gives 0x60, then 0x03,
    // and goes out as 83 60. The do-while makes a zero delta still produce its one byte.
    do
    {
        bytes[n++] = (uint8_t) (value & 0x7F);
        value >>= 7;
    } while (value != 0);

    while (n > 1)
        out.writeByte ((char) (bytes[--n] | 0x80));
    out.writeByte ((char) bytes[0]);
}

// Ticks are rounded to the nearest whole tick, halves to even (the rounding
// mode in force), and kept to what a double holds exactly.
int64_t wholeTick (double tick) noexcept
{
    constexpr double largest = 9007199254740992.0; // 2^53
    // Written as a negation so that NaN ends up at 0 too, along with negative ticks.
    if (! (tick > 0.0))
        return 0;
    return (int64_t) std::nearbyint (std::min (tick, largest));
}

// The events in the order they are written: by tick, equal ticks in stored
// order, with a note-off (velocity 0) in front of every note-on that finds
// its note still sounding on its channel.
std::vector<TimedEvent> eventsInFileOrder (const MidiEventStore& store, double ticksPerSample)
{
    std::vector<TimedEvent> events;
    const int used = store.size();
    events.reserve ((size_t) used);
    for (int i = 0; i < used; ++i)
    {
        const auto& event = store[i];
        // Deleted events go, and so do those whose size disagrees with their status byte: a file
        // reader works out the length from the status, so a wrong one would shift everything after
        // it.
        if (event.size == 0 || event.size != channelMessageLength (event.data[0]))
            continue;
        events.push_back ({ (double) event.position * ticksPerSample, { event.data[0], event.data[1], event.data[2] }, event.size });
    }

    std::stable_sort (events.begin(), events.end(), [] (const TimedEvent& a, const TimedEvent& b) { return a.tick < b.tick; });

    std::vector<TimedEvent> paired;
    // An event adds at most one note-off in front of itself, so twice the count is enough.
    paired.reserve (events.size() * 2);
    bool sounding[16][128] {};
    for (const auto& event : events)
    {
        const int kind = event.data[0] & 0xF0;
        const int channel = event.data[0] & 0x0F;
        const int note = event.data[1] & 0x7F;
        if (kind == 0x90 && event.data[2] > 0)
        {
            // A second note-on for a sounding note first ends the earlier one at the same tick, so
            // on, on, off is written as on, off, on, off.
            if (sounding[channel][note])
                paired.push_back ({ event.tick, { (uint8_t) (0x80 | channel), (uint8_t) note, 0 }, 3 });
            sounding[channel][note] = true;
        }
        else if (kind == 0x80 || kind == 0x90)
        {
            sounding[channel][note] = false;
        }
        paired.push_back (event);
    }
    return paired;
}

// Seconds of a tick position with the tempo changes of a file, as the
// framework's reader computes them, found by a search instead of a walk
// through every change for every event.
class TempoMap
{
public:
    TempoMap (const juce::MidiFile& file)
        : timeFormat (file.getTimeFormat())
    {
        // Every tempo event, then every time signature, each sorted by time
        // (a signature only marks a point at which the sum is taken).
        struct Change { double tick; bool isTempo; double secondsPerQuarter; };
        // Tempo events are gathered ahead of time signatures; the stable sort below then keeps
        // track order among tempo events at one tick, where the last one sets the rate.
        std::vector<Change> changes;
        for (int t = 0; t < file.getNumTracks(); ++t)
            for (const auto* holder : *file.getTrack (t))
                if (holder->message.isTempoMetaEvent() && holder->message.getMetaEventLength() == 3)
                    changes.push_back ({ holder->message.getTimeStamp(), true, holder->message.getTempoSecondsPerQuarterNote() });
        for (int t = 0; t < file.getNumTracks(); ++t)
            for (const auto* holder : *file.getTrack (t))
                if (holder->message.isTimeSignatureMetaEvent())
                    changes.push_back ({ holder->message.getTimeStamp(), false, 0.0 });
        std::stable_sort (changes.begin(), changes.end(), [] (const Change& a, const Change& b) { return a.tick < b.tick; });

        // Without ticks per quarter note the points stay empty; secondsAt handles these formats
        // before it would look at them.
        if (timeFormat <= 0)
            return;

        tickLength = 1.0 / (timeFormat & 0x7fff);
        double secondsPerTick = 0.5 * tickLength, lastTick = 0.0, seconds = 0.0;
        for (size_t i = 0; i < changes.size(); ++i)
        {
            const double tick = changes[i].tick;
            // The stretch up to this tick is summed at the rate in force before it, so the new
            // rate must be set afterwards. At 480 ticks per quarter, a change at tick 960 after
            // the default half second per quarter lies at 1.0 s.
            seconds += (tick - lastTick) * secondsPerTick;
            lastTick = tick;
            for (; i < changes.size() && changes[i].tick == tick; ++i)
                if (changes[i].isTempo)
                    secondsPerTick = tickLength * changes[i].secondsPerQuarter;
            // The inner loop stops on the first change of the next tick, and the outer loop is
            // about to step once more; without this step back that change would be skipped.
            --i;
            points.push_back ({ tick, seconds, secondsPerTick });
        }
    }

    double secondsAt (double tick) const
    {
        if (timeFormat == 0)
            return tick; // no timing at all: the reader leaves ticks as they are
        // Frame-based timing: the high byte is the negated frame rate, the low byte the ticks per
        // frame. With -25 and 40, a second has 1000 ticks and tempo plays no part.
        if (timeFormat < 0)
            return tick / (-(timeFormat >> 8) * (timeFormat & 0xff));

        // The last change strictly before the tick.
        const auto after = std::lower_bound (points.begin(), points.end(), tick, [] (const Point& p, double t) { return p.tick < t; });
        // Up to and including the first change, the default of half a second per quarter note (120
        // bpm) applies.
        if (after == points.begin())
            return tick * 0.5 * tickLength;
        const auto& point = *(after - 1);
        return point.seconds + (tick - point.tick) * point.secondsPerTick;
    }

private:
    struct Point { double tick, seconds, secondsPerTick; };
    const int timeFormat;
    double tickLength = 0.0;
    // One entry per distinct tick, in ascending order as the binary search needs: the seconds
    // elapsed there and the rate from there on.
    std::vector<Point> points;
};

int64_t samplePosition (double seconds, double sampleRate) noexcept
{
    const double position = seconds * sampleRate;
    if (! std::isfinite (position))
        return 0;
    // Just inside the int64_t range, since rounding a value beyond it has no defined result.
    constexpr double limit = 9.0e18;
    return (int64_t) std::llround (std::clamp (position, -limit, limit));
}
} // namespace

// The whole array is allocated once here, so add needs no memory of its own and can be noexcept.
MidiEventStore::MidiEventStore()
    : events (new MidiEvent[capacity])
{
}

void MidiEventStore::add (int64_t position, const uint8_t* bytes, int numBytes, uint8_t notDrum) noexcept
{
    if (numBytes < 1 || numBytes > 3 || bytes == nullptr)
        return;

    // The count is loaded and later stored, not incremented atomically, so appending allows one
    // writer at a time.
    const int used = count.load (std::memory_order_relaxed);
    if (used >= capacity)
    {
        overflow.store (true);
        return;
    }

    auto& event = events[(size_t) used];
    event.position = position;
    event.data[0] = bytes[0];
    event.data[1] = numBytes > 1 ? bytes[1] : 0;
    event.data[2] = numBytes > 2 ? bytes[2] : 0;
    event.size = (uint8_t) numBytes;
    event.notDrum = notDrum;
    // Stored last with release order: a reader that loads the count with acquire then sees the
    // complete record behind it.
    count.store (used + 1, std::memory_order_release);
}

void MidiEventStore::add (int64_t position, const juce::MidiMessage& message, uint8_t notDrum) noexcept
{
    add (position, message.getRawData(), message.getRawDataSize(), notDrum);
}

// Scans in stored order, so the last stored event of a note decides whether it hangs. Note-offs
// and pedal releases are appended through add, and are dropped with the overflow flag set if the
// store is full.
void MidiEventStore::closeHangingNotes (int64_t endPosition) noexcept
{
    // Per channel and note: 0 never seen or off, 1 on; and the notDrum value
    // of its last event.
    uint8_t on[16][128] {};
    uint8_t notDrumOf[16][128] {};

    const int used = count.load (std::memory_order_relaxed);
    for (int i = 0; i < used; ++i)
    {
        const auto& event = events[(size_t) i];
        if (event.size < 3)
            continue;
        const int kind = event.data[0] & 0xF0;
        if (kind != 0x80 && kind != 0x90)
            continue;
        const int channel = event.data[0] & 0x0F;
        const int note = event.data[1] & 0x7F;
        on[channel][note] = (kind == 0x90 && event.data[2] > 0) ? 1 : 0;
        notDrumOf[channel][note] = event.notDrum;
    }

    // One sample before the end, so the closing events fall inside the take: an end of 48000 puts
    // them at 47999. An end of 0 gives 0.
    const int64_t at = std::max<int64_t> (endPosition - 1, 0);
    for (int channel = 0; channel < 16; ++channel)
        for (int note = 0; note < 128; ++note)
            if (on[channel][note] != 0)
            {
                const uint8_t off[3] { (uint8_t) (0x80 + channel), (uint8_t) note, 0 };
                // The note-off takes the notDrum value of the note's last event, so it is marked
                // for the same side as the note it ends.
                add (at, off, 3, notDrumOf[channel][note]);
            }

    for (int channel = 0; channel < 16; ++channel)
    {
        // Controller 64 is the sustain pedal. It is released on all 16 channels without checking
        // whether it was pressed, since a held pedal would keep notes ringing after their
        // note-offs.
        const uint8_t sustainOff[3] { (uint8_t) (0xB0 + channel), 64, 0 };
        add (at, sustainOff, 3, 1);
    }
}

bool MidiEventStore::hasNoteOns() const noexcept
{
    const int used = size();
    for (int i = 0; i < used; ++i)
    {
        const auto& event = events[(size_t) i];
        if (event.size >= 3 && (event.data[0] & 0xF0) == 0x90 && event.data[2] > 0)
            return true;
    }
    return false;
}

void MidiEventStore::clear() noexcept
{
    // The records stay in memory; with a count of 0 they are out of reach and get overwritten by
    // later adds.
    count.store (0, std::memory_order_release);
    overflow.store (false);
}

void MidiEventStore::copyFrom (const MidiEventStore& other) noexcept
{
    const int used = other.size();
    // Records are copied before the count is published, as in add.
    std::copy (other.events.get(), other.events.get() + used, events.get());
    count.store (used, std::memory_order_release);
    overflow.store (other.overflow.load());
}

juce::MemoryBlock MidiEventStore::toMidiFileData (double sampleRate, double bpm) const
{
    if (! (sampleRate > 0.0 && std::isfinite (sampleRate)))
        return {};
    if (! (bpm > 0.0 && std::isfinite (bpm)))
        bpm = 120.0;

    // At 120 bpm and 48000 Hz a quarter note lasts 24000 samples, so position 24000 lands on tick
    // ticksPerQuarter.
    const double ticksPerSample = bpm / 60.0 * ticksPerQuarter / sampleRate;
    const auto inFileOrder = eventsInFileOrder (*this, ticksPerSample);

    juce::MemoryOutputStream track;
    // Microseconds per quarter note, 500000 at 120 bpm, kept within the three bytes the tempo
    // event has for it.
    const auto tempo = (uint32_t) std::clamp (std::llround (60000000.0 / bpm), 1LL, 0xFFFFFFLL);
    const uint8_t tempoEvent[] { 0x00, 0xFF, 0x51, 0x03 };
    track.write (tempoEvent, sizeof (tempoEvent));
    writeBigEndian (track, tempo, 3);

    int64_t previousTick = 0;
    int runningStatus = -1;
    for (const auto& event : inFileOrder)
    {
        // Deltas are taken between rounded absolute ticks, so rounding errors do not add up along
        // the track. The maximum keeps a delta from going negative.
        const int64_t tick = std::max (wholeTick (event.tick), previousTick);
        writeVariableLength (track, (uint32_t) std::min<int64_t> (tick - previousTick, 0x0FFFFFFF));
        previousTick = tick;

        // Running status: a status byte equal to the previous one is left out, so 90 3C 64
        // followed by 90 3C 00 stores the second as 3C 00. The initial -1 matches no byte, so the
        // first event writes its status.
        const int skip = event.data[0] == runningStatus ? 1 : 0;
        track.write (event.data + skip, (size_t) (event.size - skip));
        runningStatus = event.data[0];
    }

    const uint8_t endOfTrack[] { 0x00, 0xFF, 0x2F, 0x00 };
    track.write (endOfTrack, sizeof (endOfTrack));

    juce::MemoryOutputStream file;
    file.write ("MThd", 4);
    writeBigEndian (file, 6, 4);
    writeBigEndian (file, 1, 2);                    // format 1
    writeBigEndian (file, 1, 2);                    // one track
    writeBigEndian (file, ticksPerQuarter, 2);
    file.write ("MTrk", 4);
    // The chunk length precedes its content, which is why the track is built in its own stream
    // first.
    writeBigEndian (file, (uint32_t) track.getDataSize(), 4);
    file.write (track.getData(), track.getDataSize());
    return file.getMemoryBlock();
}

WriteOutcome MidiEventStore::writeMidiFile (const juce::File& file, double sampleRate, double bpm) const
{
    const auto data = toMidiFileData (sampleRate, bpm);
    return StagedFile::writeBytes (file, data.getData(), data.getSize());
}

bool MidiEventStore::readMidiFile (const juce::File& file, double sampleRate)
{
    if (! file.existsAsFile() || file.getSize() > maxMidiFileBytes)
        return false;

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return false;

    // Read no further than the limit, even if the file grew meanwhile.
    juce::MemoryBlock data;
    // The extra byte tells a file of exactly the limit, which is accepted, from a longer one.
    in.readIntoMemoryBlock (data, (juce::int64) maxMidiFileBytes + 1);
    if ((int64_t) data.getSize() > maxMidiFileBytes)
        return false;

    return readMidiFileData (data.getData(), data.getSize(), sampleRate);
}

// Failures before the clear leave the previous events in place. Running out of room returns false
// with the events read so far kept and the overflow flag set.
bool MidiEventStore::readMidiFileData (const void* data, size_t numBytes, double sampleRate)
{
    if (! (sampleRate > 0.0 && std::isfinite (sampleRate)) || data == nullptr || (int64_t) numBytes > maxMidiFileBytes)
        return false;

    // The events as they stand in the file: no note-offs made up for notes
    // that have none.
    juce::MemoryInputStream stream (data, numBytes, false);
    juce::MidiFile midi;
    if (! midi.readFrom (stream, false))
        return false;

    const TempoMap tempoMap (midi);
    clear();

    // Tracks are stored one after another, not merged by time, so positions can jump back where a
    // new track begins; toMidiFileData sorts them again when writing.
    for (int t = 0; t < midi.getNumTracks(); ++t)
        for (const auto* holder : *midi.getTrack (t))
        {
            const auto& message = holder->message;
            const int messageBytes = message.getRawDataSize();
            if (message.isMetaEvent() || message.isSysEx() || messageBytes < 1 || messageBytes > 3)
                continue;

            // Tested before adding, so a file with exactly capacity events still succeeds and one
            // more stops the read.
            if (size() >= capacity)
            {
                overflow.store (true);
                return false;
            }

            const auto* bytes = message.getRawData();
            // A low nibble of 9 is MIDI channel 10, the customary drum channel. The length test
            // keeps out system messages such as 0xF9, whose low nibble is no channel.
            const bool drum = channelMessageLength (bytes[0]) > 0 && (bytes[0] & 0x0F) == 9;
            add (samplePosition (tempoMap.secondsAt (message.getTimeStamp()), sampleRate), bytes, messageBytes, drum ? 0 : 1);
        }

    return ! overflow.load();
}

std::unique_ptr<MidiEventStore> makeMidiEventStore()
{
    return std::make_unique<MidiEventStore>();
}
