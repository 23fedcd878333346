#include "fuzz/FuzzHarness.h"
#include "fuzz/FuzzLoopPlayer.h"
#include "fuzz/FuzzScratch.h"
#include "sequencer/LoopAudioFile.h"
#include "sequencer/TakeLoop.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace
{
// Tempos the loop panel may place a take at: the session's, or the
// sequencer's limited to 20..400.
const double tempos[] { 20.0, 60.0, 97.5, 120.0, 174.0, 400.0 };

// The input: one byte for the bars (low three bits, 1 to 8) and the tempo
// (the rest), four for the length of the take's WAV file (little-endian),
// the WAV file, and the rest its MIDI sidecar (none when there is no rest).
struct Take
{
    int bars = 1;
    double bpm = 120.0;
    const std::uint8_t* wav = nullptr;
    std::size_t wavSize = 0;
    const std::uint8_t* midi = nullptr;
    std::size_t midiSize = 0;
};

bool split (const std::uint8_t* data, std::size_t size, Take& take)
{
    if (size < 5)
        return false;

    take.bars = 1 + (data[0] & 7);
    take.bpm = tempos[(data[0] >> 3) % std::size (tempos)];
    std::uint32_t wavSize = 0;
    for (int i = 0; i < 4; ++i)
        wavSize |= (std::uint32_t) data[1 + i] << (8 * i);

    take.wav = data + 5;
    take.wavSize = std::min<std::size_t> (wavSize, size - 5);
    take.midi = take.wav + take.wavSize;
    take.midiSize = size - 5 - take.wavSize;
    return true;
}

// Notes the loop's MIDI leaves on at its end.
bool notesHangAtTheEnd (const MidiEventStore& midi)
{
    bool on[16][128] {};
    for (int i = 0; i < midi.size(); ++i)
    {
        const auto& e = midi[i];
        if (e.size != 3)
            continue;
        const int type = e.data[0] & 0xf0, channel = e.data[0] & 0x0f, note = e.data[1] & 0x7f;
        if (type == 0x90 && e.data[2] > 0)
            on[channel][note] = true;
        else if (type == 0x80 || type == 0x90)
            on[channel][note] = false;
    }

    for (const auto& channel : on)
        for (bool held : channel)
            if (held)
                return true;
    return false;
}
} // namespace

// A take placed into a loop slot, its WAV file and its MIDI sidecar read
// together: whatever their bytes, no loop comes of it, or one of exactly the
// bars asked for at the tempo and the take's rate (8 to 384 kHz), two
// channels, every sample finite and within full scale, silent at both ends, its notes within its length with none left hanging, and it
// plays finite sound through the loop transport.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    Take take;
    if (! split (data, size, take))
        return 0;

    const auto folder = fuzzScratchFolder ("take_loop");
    const auto wav = folder.getChildFile ("take.wav"), midi = folder.getChildFile ("take.mid");
    wav.replaceWithData (take.wav, take.wavSize);
    if (take.midiSize > 0)
        midi.replaceWithData (take.midi, take.midiSize);
    else
        midi.deleteFile();

    auto& player = fuzzLoopPlayer();
    auto layer = makeTakeLoop (wav, take.bars, take.bpm, player.recorder);
    if (layer == nullptr)
        return 0;

    const auto length = layer->usedLength();
    fuzzCheck (layer->sampleRate >= minLoopFileRate && layer->sampleRate <= maxLoopFileRate, "the take's rate, 8 to 384 kHz");
    fuzzCheck (layer->bars == take.bars && layer->bpm == take.bpm && layer->source == 2, "the bars and tempo asked for, the full mix");
    fuzzCheck (length == std::llround (layer->sampleRate * 240.0 / take.bpm * take.bars), "exactly that many bars long");
    fuzzCheck (layer->audio.getNumChannels() == 2 && layer->audio.getNumSamples() == length && player.recorder.loopMemoryAllows (length),
               "two channels of its length, within the loop memory budget");

    for (int ch = 0; ch < 2; ++ch)
    {
        const auto* samples = layer->audio.getReadPointer (ch);
        for (int64_t i = 0; i < length; ++i)
            fuzzCheck (std::isfinite (samples[i]) && std::abs (samples[i]) <= 1.0f, "every sample finite, within full scale");
        fuzzCheck (takeLoopFadeLength (length) == 0 || (samples[0] == 0.0f && samples[length - 1] == 0.0f),
                   "silent at both ends, where the fades start and end");
    }

    for (int i = 0; i < layer->midi.size(); ++i)
    {
        const auto& e = layer->midi[i];
        fuzzCheck (e.size == 0 || (e.size <= 3 && e.position >= 0 && e.position < length), "every event within the loop");
    }
    fuzzCheck (! notesHangAtTheEnd (layer->midi), "no note left hanging at the loop's end");

    fuzzCheck (player.recorder.replaceLayer (FuzzLoopPlayer::slot, std::move (layer)), "the loop is placed into the slot");
    player.playTheSlot();
    return 0;
}
