// What sixteen held voices cost through the built VST3 bundle, loaded and
// driven the way a host does it: the audio thread's processor time per block
// (its own clock, so a shared machine's other work does not count), as the
// share of one core, at 48 kHz / 512 and 96 kHz / 64, for
//  - the default patch with no note (what the instrument costs idle),
//  - the default patch with sixteen held notes,
//  - the heaviest patch (unison 7 on both oscillators, sub, noise, ring,
//    Low 24, full drive, the constellation on) with sixteen held notes,
//    and the same patch with no note.
// "voices" is a patch's figure with the notes less the same patch without
// them. Figures are min, median and max over runs of one second of audio,
// the runs of all cases interleaved, and the worst single block as a
// fraction of its period.
//
//     vst3_voice_bench [runs] [path of a Meridane.vst3 bundle]
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace
{
double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

struct Spread
{
    double min, median, max;
};

Spread spreadOf (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return { v.front(), v[v.size() / 2], v.back() };
}

// The bundle folder "Meridane.vst3" around the built module
// (Contents/x86_64-linux/Meridane.so).
juce::String builtBundle()
{
    return juce::File (MERIDANE_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory().getFullPathName();
}

struct Rate
{
    double sampleRate;
    int blockSize;
};

constexpr Rate rates[] { { 48000.0, 512 }, { 96000.0, 64 } };

using Settings = std::vector<std::pair<juce::String, float>>;

const Settings heaviest {
    { "Unison Voices", 1.0f }, { "Sub", 0.6f }, { "Noise", 0.3f }, { "Ring", 0.5f },
    { "Filter Type", 1.0f }, { "Drive", 1.0f }, { "Constellation", 1.0f },
};

class Case
{
public:
    Case (std::string caseName, juce::AudioPluginFormatManager& formats, const juce::PluginDescription& type, Rate r,
          const Settings& settings, bool withNotes)
        : name (std::move (caseName)), rate (r), notes (withNotes)
    {
        juce::String error;
        instance = formats.createPluginInstance (type, r.sampleRate, r.blockSize, error);
        if (instance == nullptr)
        {
            std::fprintf (stderr, "cannot load the plug-in: %s\n", error.toRawUTF8());
            std::exit (1);
        }

        for (const auto& [parameterName, value] : settings)
        {
            bool found = false;
            for (auto* p : instance->getParameters())
                if (p->getName (64) == parameterName)
                {
                    p->beginChangeGesture();
                    p->setValueNotifyingHost (value);
                    p->endChangeGesture();
                    found = true;
                }
            if (! found)
            {
                std::fprintf (stderr, "no parameter named %s\n", parameterName.toRawUTF8());
                std::exit (1);
            }
        }

        instance->setPlayConfigDetails (0, 2, r.sampleRate, r.blockSize);
        instance->prepareToPlay (r.sampleRate, r.blockSize);
        buffer.setSize (2, r.blockSize);
        midi.ensureSize (4096);
    }

    ~Case() { instance->releaseResources(); }

    void block()
    {
        midi.clear();
        if (notes && blockCount == 0)
            for (int k = 0; k < 16; ++k)
                midi.addEvent (juce::MidiMessage::noteOn (1, 36 + 3 * k, (juce::uint8) 100), 0);
        buffer.clear();
        instance->processBlock (buffer, midi);
        ++blockCount;
    }

    void settle (double seconds)
    {
        for (int b = 0; b < (int) (seconds * rate.sampleRate / rate.blockSize); ++b)
            block();
    }

    void run()
    {
        const int blocks = (int) (rate.sampleRate / rate.blockSize);
        const double period = rate.blockSize / rate.sampleRate;
        double total = 0.0, worst = 0.0;
        for (int b = 0; b < blocks; ++b)
        {
            const double t0 = threadCpuSeconds();
            block();
            const double t = threadCpuSeconds() - t0;
            total += t;
            worst = std::max (worst, t);
        }
        shares.push_back (total / (blocks * period));
        worstBlocks.push_back (worst / period);
    }

    std::string name;
    Rate rate;
    std::vector<double> shares, worstBlocks;

private:
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    bool notes;
    int blockCount = 0;
};
} // namespace

int main (int argc, char** argv)
{
    const int runs = argc > 1 ? std::max (3, std::atoi (argv[1])) : 9;
    const juce::String bundle = argc > 2 ? juce::String (argv[2]) : builtBundle();

    // The plug-in's log goes to the temporary folder, not the documents.
    if (std::getenv ("CORVANE_LOG_DIR") == nullptr)
        setenv ("CORVANE_LOG_DIR", juce::File::getSpecialLocation (juce::File::tempDirectory).getFullPathName().toRawUTF8(), 1);

    juce::ScopedJuceInitialiser_GUI framework;
    juce::AudioPluginFormatManager formats;
    formats.addFormat (new juce::VST3PluginFormat());
    juce::OwnedArray<juce::PluginDescription> types;
    formats.getFormat (0)->findAllTypesForFile (types, bundle);
    if (types.size() != 1)
    {
        std::fprintf (stderr, "no plug-in found in %s\n", bundle.toRawUTF8());
        return 1;
    }

    std::printf ("%s\nsixteen held voices through the VST3 bundle: share of one core over %d runs of 1 s\n", bundle.toRawUTF8(), runs);

    for (const auto r : rates)
    {
        std::vector<std::unique_ptr<Case>> cases;
        cases.push_back (std::make_unique<Case> ("default patch, no note", formats, *types[0], r, Settings {}, false));
        cases.push_back (std::make_unique<Case> ("default patch, 16 notes", formats, *types[0], r, Settings {}, true));
        cases.push_back (std::make_unique<Case> ("heaviest patch, no note", formats, *types[0], r, heaviest, false));
        cases.push_back (std::make_unique<Case> ("heaviest patch, 16 notes", formats, *types[0], r, heaviest, true));

        for (auto& c : cases)
            c->settle (1.0);
        for (int i = 0; i < runs; ++i)
            for (auto& c : cases)
                c->run();

        std::printf ("\n%.0f Hz, blocks of %d\n", r.sampleRate, r.blockSize);
        std::printf ("  %-28s %8s %8s %8s   %11s\n", "", "min", "median", "max", "worst block");
        for (auto& c : cases)
        {
            const auto share = spreadOf (c->shares);
            std::printf ("  %-28s %8.4f %8.4f %8.4f   %11.4f\n", c->name.c_str(), share.min, share.median, share.max,
                         spreadOf (c->worstBlocks).max);
        }

        // The voices' own share, run by run: with the notes less without.
        for (int patch = 0; patch < 2; ++patch)
        {
            std::vector<double> voices;
            for (int i = 0; i < runs; ++i)
                voices.push_back (cases[(size_t) (2 * patch + 1)]->shares[(size_t) i] - cases[(size_t) (2 * patch)]->shares[(size_t) i]);
            const auto v = spreadOf (voices);
            std::printf ("  %-28s %8.4f %8.4f %8.4f\n", patch == 0 ? "voices, default patch" : "voices, heaviest patch", v.min, v.median, v.max);
        }
    }
    return 0;
}
