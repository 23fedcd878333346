// What restoring a project that names an aux sample costs, as hosts restore
// state again and again (preset browsing, undo, duplicated tracks): the
// process's resident memory after 1, 10, 20, 50 and 100 restores of a
// project naming a 60-second stereo sample at 48 kHz, and the time a
// restore takes (min, median, max).
#include "bench/BenchFigures.h"
#include "core/CorvaneProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace
{
// Field 1 of statm, counting from zero, is the resident set in pages, so it is multiplied by the
// page size and divided by 1.0e6 for decimal megabytes: 25600 pages of 4096 bytes give 104.9.
// Where that file cannot be read there are no fields and the result is 0.
double residentMegabytes()
{
    juce::StringArray fields;
    fields.addTokens (juce::File ("/proc/self/statm").loadFileAsString(), " ", "");
    return fields.size() > 1 ? (double) fields[1].getLargeIntValue() * (double) sysconf (_SC_PAGESIZE) / 1.0e6 : 0.0;
}

// Writes 110 Hz on the left and 220 Hz on the right, 2880000 frames each. The writer owns the
// stream and is destroyed on return, so the file is closed before main loads it. False means no
// writer could be made or the write failed.
bool writeSample (const juce::File& file)
{
    constexpr double rate = 48000.0;
    constexpr int frames = (int) (60 * rate);
    juce::AudioBuffer<float> buffer (2, frames);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < frames; ++i)
            buffer.setSample (ch, i, 0.4f * (float) std::sin (2.0 * 3.14159265358979 * 110.0 * (ch + 1) * i / rate));

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), rate, 2, 24, {}, 0));
    return writer != nullptr && writer->writeFromAudioSampleBuffer (buffer, 0, frames);
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI framework;

    // The name is one not yet taken, so the recursive delete at the end removes only what this run
    // made.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("meridane-restore-bench", {});
    folder.createDirectory();
    const auto sample = folder.getChildFile ("sea.wav");
    if (! writeSample (sample))
    {
        std::printf ("could not write the sample\n");
        return 1;
    }

    juce::MemoryBlock project;
    {
        CorvaneProcessor source;
        source.astro.shutdown();
        source.loadAuxTexture (sample);
        source.getStateInformation (project);
    }

    CorvaneProcessor processor;
    processor.astro.shutdown();
    std::printf ("restores of a project naming a 60 s stereo aux sample at 48 kHz\n");
    // Taken after the sample was generated and the source processor destroyed, so memory the
    // allocator kept from those steps already counts in this baseline.
    std::printf ("before the first: %.0f MB resident\n", residentMegabytes());

    std::vector<double> times;
    for (int n = 1; n <= 100; ++n)
    {
        const auto start = BenchFigures::Clock::now();
        processor.setStateInformation (project.getData(), (int) project.getSize());
        // The time is stored before the memory reading, which keeps the file read and the printing
        // out of it.
        times.push_back (BenchFigures::microsecondsSince (start) / 1000.0);
        if (n == 1 || n == 10 || n == 20 || n == 50 || n == 100)
            std::printf ("after %3d: %6.0f MB resident\n", n, residentMegabytes());
    }

    // Sorting loses the order of the restores. With 100 times the median is index 50, the upper of
    // the two middle values.
    std::sort (times.begin(), times.end());
    std::printf ("a restore: min %.2f ms, median %.2f ms, max %.2f ms\n", times.front(), times[times.size() / 2], times.back());
    folder.deleteRecursively();
    return 0;
}
