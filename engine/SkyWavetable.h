#pragma once

#include "engine/CubicTableRead.h"
#include "engine/SkyPartial.h"

#include <atomic>

// The "Sky" wave: one cycle of a stereo waveform made of the nine sky
// partials, 512 samples long, in three band-limited versions (band 0 holds the
// partials up to the 16th harmonic, band 1 up to the 8th, band 2 up to the
// 4th; the oscillator picks the band from its frequency). Every voice of every
// bank reads the one table the processor owns; each new sky rebuilds it on the
// message thread and the voices blend into it over 50 ms.
//
// Threads. One builder thread (the message thread) calls initDefault, build
// and latestTable; one audio thread calls advanceCrossfade, read and
// getCrossfade. Neither ever waits for the other.
//
// The scheme is a four-table hand-over. At any moment each table has exactly
// one owner: the builder's work table, the hand-over slot, and the two tables
// the audio thread plays (the active one and the one fading out). build writes
// only its own work table, then swaps it into the hand-over slot with one
// atomic exchange (marked fresh) and takes back whatever the slot held: a
// table the audio thread gave up, or its own earlier build that nobody picked
// up. The audio thread, once per block in advanceCrossfade, swaps the table it
// no longer needs into the slot for a fresh one, and restarts the crossfade
// from the table it was playing. So
// - no table is ever written while the audio thread can read it, however many
//   builds come in a row (every factory preset delivers three skies back to
//   back): no read is ever torn;
// - the crossfade belongs to the audio thread alone, and the restart is made
//   by the same thread that advances it, so an advance can never undo a
//   restart; a burst of builds between two blocks fades from what was playing
//   to the latest sky;
// - the exchanges order the table contents (release on the builder's side,
//   acquire on the audio side), so ThreadSanitizer sees no race.
class SkyWavetable
{
public:
    static constexpr int tableSize = 512;
    static constexpr int numChannels = 2;
    static constexpr int numBands = 3;
    static constexpr int numTables = 4;

    // Builds the default sky (see initDefault).
    SkyWavetable() noexcept;

    // Clears every table, builds the default partials (harmonics 11, 16, 14,
    // 12, 10, 6, 4, 2, 1, each at level 1/harmonic, phase and pan 0) and makes
    // them active with no fade, so that the first note on the Sky wave sounds
    // as every later one. Only while no audio thread reads (construction).
    void initDefault() noexcept;

    // Builder thread: renders the partials into a free table and hands it over;
    // the audio thread starts fading to it at its next advanceCrossfade. Each
    // partial goes into every band whose limit its harmonic does not exceed;
    // all bands are divided by the band-0 peak (so bands 1 and 2 may stay below
    // full scale), unless that peak is below 1e-6. Partials with a level or
    // phase that is not finite are left out. Allocates nothing.
    void build (const SkyPartials& partials) noexcept;

    // Builder thread: the table of the latest build (what the voices play once
    // it has faded in), for the views. 512 floats.
    const float* latestTable (int channel, int band) const noexcept;

    // Audio thread, once per block of numSamples: takes a fresh build if there
    // is one (restarting the crossfade from the table playing until now), then
    // moves the crossfade on by numSamples / (0.05 x sampleRate), limited to 1.
    void advanceCrossfade (int numSamples, double sampleRate) noexcept;

    // Audio side, while no block is rendered (preparation): takes a fresh
    // build if there is one and ends the crossfade, so that the first block
    // plays the sky at hand whole instead of fading into it from a table
    // nobody has heard.
    void finishCrossfade() noexcept;

    // Audio thread: the crossfaded sample of a channel (0 left, 1 right) and
    // band (0..2) at a phase in cycles, [0, 1). Out-of-range channels and bands
    // are limited to the nearest one.
    float read (int channel, int band, float phase) const noexcept
    {
        channel = channel <= 0 ? 0 : 1;
        band = band <= 0 ? 0 : (band >= numBands - 1 ? numBands - 1 : band);

        const float a = cubicTableRead (entries (activeTable, channel, band), phase);

        if (crossfade >= 1.0f)
            return a;

        const float b = cubicTableRead (entries (fadingTable, channel, band), phase);
        return b * (1.0f - crossfade) + a * crossfade;
    }

    // Audio thread: both channels of a band at one phase, as two reads would
    // give them.
    void readStereo (int band, float phase, float& left, float& right) const noexcept
    {
        band = band <= 0 ? 0 : (band >= numBands - 1 ? numBands - 1 : band);
        const CubicTablePosition position (phase);

        left = cubicTableRead (entries (activeTable, 0, band), position);
        right = cubicTableRead (entries (activeTable, 1, band), position);

        if (crossfade >= 1.0f)
            return;

        const float fadingLeft = cubicTableRead (entries (fadingTable, 0, band), position);
        const float fadingRight = cubicTableRead (entries (fadingTable, 1, band), position);
        left = fadingLeft * (1.0f - crossfade) + left * crossfade;
        right = fadingRight * (1.0f - crossfade) + right * crossfade;
    }

    // Audio thread: the weight of the active table, 0..1.
    float getCrossfade() const noexcept { return crossfade; }

    // Audio thread: a band's two channels in the active table and in the one
    // fading out (limited to the nearest band) as the cubic pieces of
    // cubicTableRead, for reads of many phases at once: four floats for each
    // entry i at row + i * pieceStride, c3, c2, c1 and y1 (= T[i]) of the
    // piece from entry i to i + 1, so that the read at fraction t is
    // ((c3 t + c2) t + c1) t + y1. Each piece was worked out from its four
    // neighbours with cubicTableRead's own arithmetic, so the reads are the
    // same. An entry's right piece follows its left one (the right row is
    // the left row + rightPiece), so that the 32 bytes at the left row hold
    // both channels of the entry.
    static constexpr int pieceStride = numChannels * 4;
    static constexpr int rightPiece = 4;
    static constexpr int bandStride = tableSize * pieceStride;   // from a band's rows to the next band's

    struct BandRows
    {
        const float* active[numChannels];
        const float* fading[numChannels];
    };

    BandRows bandRows (int band) const noexcept
    {
        band = band <= 0 ? 0 : (band >= numBands - 1 ? numBands - 1 : band);
        return { { cubics[activeTable][band][0][0], cubics[activeTable][band][0][1] },
                 { cubics[fadingTable][band][0][0], cubics[fadingTable][band][0][1] } };
    }

    static SkyPartials defaultPartials() noexcept;

private:
    using Table = float[numChannels][numBands][tableSize];
    using Cubics = float[numBands][tableSize][numChannels][4];

    const float* entries (int table, int channel, int band) const noexcept { return tables[table][channel][band]; }

    // Works out the cubic pieces of a table from its entries.
    void fillCubics (int table) noexcept;

    static constexpr int indexMask = 3;
    static constexpr int freshBit = 4;

    Table tables[numTables];
    alignas (32) Cubics cubics[numTables];

    // Builder thread only.
    int workTable = 0;
    int latestBuilt = 0;

    // The hand-over slot: a table index, plus freshBit while it holds a build
    // the audio thread has not taken yet.
    std::atomic<int> handOver { 0 };

    // Audio thread only.
    int activeTable = 0;
    int fadingTable = 0;
    float crossfade = 1.0f;
};
