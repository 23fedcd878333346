#include "sequencer/TakeLoop.h"

#include "sequencer/LoopAudioFile.h"
#include "sequencer/LoopRecorder.h"

#include <algorithm>
#include <cmath>

int64_t takeLoopFadeLength (int64_t length) noexcept
{
    return std::min<int64_t> (std::max<int64_t> (length, 0) / 8, 128);
}

std::unique_ptr<LoopLayer> makeTakeLoop (const juce::File& take, int bars, double bpm, const LoopRecorder& recorder)
{
    auto reader = openLoopAudioFile (take);
    if (reader == nullptr)
        return {};

    const double tempo = usableTempo (bpm);
    const int barCount = std::clamp (bars, 1, 8);
    const auto length = (int64_t) std::llround (reader->sampleRate * 240.0 / tempo * barCount);
    if (length < 1 || ! recorder.loopMemoryAllows (length))
        return {};

    auto layer = makeLoopLayer();
    layer->sampleRate = reader->sampleRate;
    layer->bars = barCount;
    layer->bpm = tempo;
    layer->source = 2;
    layer->frames = (int32_t) length;

    // The buffer is the loop's length; the take fills what it can of it.
    if (! readLoopAudio (*reader, layer->audio, length))
        return {};

    const auto fade = takeLoopFadeLength (length);
    for (int ch = 0; ch < 2; ++ch)
    {
        auto* samples = layer->audio.getWritePointer (ch);
        for (int64_t i = 0; i < fade; ++i)
        {
            const auto gain = (float) ((double) i / (double) fade);
            samples[i] *= gain;
            samples[length - 1 - i] *= gain;
        }
    }

    // The notes as played, cut at the loop's end. A sidecar that cannot be
    // read leaves the loop without notes (or, when it holds more than the
    // store, with its first ones).
    const auto midiFile = take.withFileExtension (".mid");
    if (midiFile.existsAsFile())
        layer->midi.readMidiFile (midiFile, layer->sampleRate);

    for (int i = 0; i < layer->midi.size(); ++i)
        if (layer->midi[i].position >= length)
            layer->midi[i].size = 0;
    layer->midi.closeHangingNotes (length);

    layer->computePeakOverview();
    return layer;
}
