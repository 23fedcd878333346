// What the open editor costs while a musician looks at it: the whole editor
// in a window of its own on the display (DISPLAY must name one; run it
// through bench/editor/run-on-virtual-display.sh), its timers running as they
// do in the instrument, view by view (the orrery, then every page in the
// plain layout), in both themes, idle and playing, at display scale 1 and 2.
//
// Idle: no notes, the sequencer stopped and the sky standing at a chosen
// moment. Playing: the sequencer runs a beat and a note sounds every half
// second, so the meter, the playhead and the sky wheel's level move. In both
// a stand-in audio thread renders blocks of 512 at 48 kHz in real time, as a
// host would; its own time is the sound engine's and is left out of the
// editor's share.
//
// Per case and round of a few seconds: the CPU share of the process (every
// thread but the stand-in audio thread, in cores), the share of the message
// thread alone, the milliseconds spent painting per second and the paints
// per second, each printed as min / median / max over the rounds; and over
// all the rounds' paints of the window, the time of one paint (min, median,
// max and 99th percentile): what a steady frame costs.
//
//   editor_cpu_bench [--seconds S] [--rounds R] [--scale 1|2] [--view NAME]
//                    [--theme night|day] [--state idle|playing] [--threads]
// (--threads adds each thread's share per case, from /proc; its ticks are
// coarse, 10 ms.) The view "bare" is the framework's own share: a window of
// the editor's size holding a plain component that fills it once, with the
// processor and the stand-in audio running as for the editor; what the
// editor adds is the rest.
#include "core/CorvaneProcessor.h"
#include "editor/CorvaneEditor.h"
#include "editor/EditorPage.h"
#include "tests/support/DisplayGiven.h"
#include "tests/support/XErrorsIgnored.h"
#include "world/FeedTable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <unistd.h>
#include <functional>
#include <vector>

namespace
{
double processCpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (double) usage.ru_utime.tv_sec + 1.0e-6 * (double) usage.ru_utime.tv_usec
         + (double) usage.ru_stime.tv_sec + 1.0e-6 * (double) usage.ru_stime.tv_usec;
}

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

double wallSeconds()
{
    return juce::Time::getMillisecondCounterHiRes() * 0.001;
}

// The host's audio callback: blocks of 512 at 48 kHz, each at its time.
// While playing, a note sounds for a quarter of every half second.
class StandInAudio : public juce::Thread
{
public:
    explicit StandInAudio (CorvaneProcessor& p) : juce::Thread ("stand-in audio"), processor (p) {}
    ~StandInAudio() override { stopThread (2000); }

    std::atomic<bool> notes { false };
    std::atomic<double> cpuSeconds { 0.0 };

    void run() override
    {
        constexpr int blockSize = 512;
        constexpr double rate = 48000.0;
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (256);

        const double blockMs = 1000.0 * blockSize / rate;
        double next = juce::Time::getMillisecondCounterHiRes();
        std::int64_t block = 0;

        while (! threadShouldExit())
        {
            const double before = threadCpuSeconds();

            midi.clear();
            const auto inHalfSecond = (block * blockSize) % (std::int64_t) (rate / 2);

            if (notes.load() && inHalfSecond < blockSize)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
            else if (inHalfSecond >= (std::int64_t) (rate / 4) && inHalfSecond < (std::int64_t) (rate / 4) + blockSize)
                midi.addEvent (juce::MidiMessage::noteOff (1, 60), 0);

            buffer.clear();
            processor.processBlock (buffer, midi);
            ++block;

            cpuSeconds.store (cpuSeconds.load() + threadCpuSeconds() - before);

            next += blockMs;
            const double wait = next - juce::Time::getMillisecondCounterHiRes();

            if (wait > 1.0)
                juce::Thread::sleep ((int) wait);
            else if (wait < -100.0)
                next = juce::Time::getMillisecondCounterHiRes();
        }
    }

private:
    CorvaneProcessor& processor;
};

// The window's content: the editor, and under it a child that paints nothing
// but is always painted first (its painting is unclipped, so no opaque
// component above it can hide it), while the window's paintOverChildren
// comes last in every paint. The two mark the time the window's paint took.
class PaintTimer : public juce::Component
{
public:
    explicit PaintTimer (juce::Component& content) : editor (content)
    {
        start.setPaintingIsUnclipped (true);
        start.setInterceptsMouseClicks (false, false);
        start.onPaint = [this] { started = juce::Time::getMillisecondCounterHiRes(); };
        addAndMakeVisible (start);
        addAndMakeVisible (content);
        setSize (content.getWidth(), content.getHeight());
    }

    void paintOverChildren (juce::Graphics&) override
    {
        const double ms = juce::Time::getMillisecondCounterHiRes() - started;
        paintMs += ms;
        ++paints;
        frames.push_back (ms);
    }

    void resized() override
    {
        start.setBounds (getLocalBounds());
        editor.setBounds (getLocalBounds());
    }

    double started = 0.0, paintMs = 0.0;
    int paints = 0;
    std::vector<double> frames; // each paint's time, ms

private:
    struct Start : juce::Component
    {
        std::function<void()> onPaint;
        void paint (juce::Graphics&) override { onPaint(); }
    };

    Start start;
    juce::Component& editor;
};

// What the bare window shows: the ground, painted whenever the window asks.
struct BareContent : juce::Component
{
    BareContent() { setOpaque (true); }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff101418)); }
};

struct View
{
    const char* name;
    int page;
    bool orrery;
};

const View views[] {
    { "orrery", synthPage, true },  { "synth", synthPage, false },         { "orbit", orbitPage, false },
    { "drums", drumsPage, false },  { "sequencer", sequencerPage, false }, { "matrix", matrixPage, false },
    { "world", worldPage, false },  { "fx", fxPage, false },               { "loops", loopsPage, false },
};

struct Round
{
    double process, message, paintMsPerSecond, paintsPerSecond;
    std::vector<double> frames;
};

struct Spread
{
    double min, median, max;
};

Spread spreadOf (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return { v.front(), v[v.size() / 2], v.back() };
}

} // namespace

// The framework's own loop step: with false it sleeps until the next event,
// as the loop of a program or a host does. (runDispatchLoopUntil polls
// instead, waking every millisecond, which would count as the editor's.)
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
void runFor (double seconds)
{
    bool done = false;
    juce::Timer::callAfterDelay (juce::jmax (1, (int) (seconds * 1000.0)), [&done] { done = true; });

    while (! done)
        juce::dispatchNextMessageOnSystemQueue (false);
}

Round measureRound (double seconds, PaintTimer& window, StandInAudio& audio)
{
    window.paintMs = 0.0;
    window.paints = 0;
    window.frames.clear();

    const double wall0 = wallSeconds(), process0 = processCpuSeconds(), message0 = threadCpuSeconds();
    const double audio0 = audio.cpuSeconds.load();

    runFor (seconds);

    const double wall = wallSeconds() - wall0;
    const double audioCpu = audio.cpuSeconds.load() - audio0;

    return { (processCpuSeconds() - process0 - audioCpu) / wall, (threadCpuSeconds() - message0) / wall,
             window.paintMs / wall, (double) window.paints / wall, window.frames };
}

// CPU seconds of each thread of the process by name, from /proc.
std::map<std::string, double> threadSeconds()
{
    std::map<std::string, double> seconds;
    const double tick = (double) sysconf (_SC_CLK_TCK);

    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
    {
        const auto stat = task.getChildFile ("stat").loadFileAsString();
        const int open = stat.indexOfChar ('('), close = stat.lastIndexOfChar (')');

        if (open < 0 || close < open)
            continue;

        const auto name = stat.substring (open + 1, close).toStdString();
        const auto fields = juce::StringArray::fromTokens (stat.substring (close + 2), " ", "");

        // utime and stime are fields 14 and 15 of the line, 12 and 13 after the name.
        if (fields.size() > 12)
            seconds[name] += (fields[11].getDoubleValue() + fields[12].getDoubleValue()) / tick;
    }

    return seconds;
}

void printHeader()
{
    std::printf ("%-10s %-5s %-7s %-5s | %-26s | %-26s | %-24s | %s\n", "view", "theme", "state", "scale",
                 "process, cores (min/med/max)", "message thread, cores", "paint ms per second",
                 "paints/s (min/med/max) | one paint, ms (min, median, max, 99th %)");
}

// The window on the desktop, shown for a while, and the table's heading.
void showWindow (PaintTimer& window)
{
    window.setTopLeftPosition (0, 0);
    window.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    window.setVisible (true);
    runFor (2.0);
    printHeader();
}

// Rounds of a case, measured and printed as one line (and each thread's
// share, when asked).
void measureCase (const char* view, const char* theme, const char* state, int scale, int rounds, double seconds,
                  PaintTimer& window, StandInAudio& audio, bool showThreads)
{
    std::vector<double> process, message, paintMs, paints, frames;
    const auto threadsBefore = threadSeconds();
    const double threadsWall0 = wallSeconds();

    for (int r = 0; r < rounds; ++r)
    {
        const auto round = measureRound (seconds, window, audio);
        process.push_back (round.process);
        message.push_back (round.message);
        paintMs.push_back (round.paintMsPerSecond);
        paints.push_back (round.paintsPerSecond);
        frames.insert (frames.end(), round.frames.begin(), round.frames.end());
    }

    const auto p = spreadOf (process), m = spreadOf (message), t = spreadOf (paintMs), r = spreadOf (paints);

    // One paint of the window: smallest, median, largest and 99th percentile.
    std::sort (frames.begin(), frames.end());
    const auto frameAt = [&frames] (double q)
    {
        return frames.empty() ? 0.0 : frames[juce::jmin (frames.size() - 1, (size_t) (q * (double) frames.size()))];
    };

    std::printf ("%-10s %-5s %-7s x%-4d | %.3f / %.3f / %.3f      | %.3f / %.3f / %.3f      | %6.1f / %6.1f / %6.1f   | %5.1f / %5.1f / %5.1f | %.2f / %.2f / %.2f / %.2f\n",
                 view, theme, state, scale, p.min, p.median, p.max, m.min, m.median, m.max, t.min, t.median, t.max,
                 r.min, r.median, r.max, frames.empty() ? 0.0 : frames.front(), frameAt (0.5),
                 frames.empty() ? 0.0 : frames.back(), frameAt (0.99));

    if (showThreads)
    {
        const double wall = wallSeconds() - threadsWall0;

        for (const auto& [name, after] : threadSeconds())
        {
            const auto before = threadsBefore.find (name);
            const double used = after - (before != threadsBefore.end() ? before->second : 0.0);

            if (used > 0.0)
                std::printf ("    thread %-24s %.3f cores\n", name.c_str(), used / wall);
        }
    }

    std::fflush (stdout);
}

const char* argument (int argc, char** argv, const char* name)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp (argv[i], name) == 0)
            return argv[i + 1];
    return nullptr;
}
} // namespace

int main (int argc, char** argv)
{
    const double seconds = argument (argc, argv, "--seconds") != nullptr ? std::atof (argument (argc, argv, "--seconds")) : 3.0;
    const int rounds = argument (argc, argv, "--rounds") != nullptr ? std::max (1, std::atoi (argument (argc, argv, "--rounds"))) : 3;
    const char* onlyView = argument (argc, argv, "--view");
    const char* onlyTheme = argument (argc, argv, "--theme");
    const char* onlyState = argument (argc, argv, "--state");
    const char* onlyScale = argument (argc, argv, "--scale");
    bool showThreads = false;
    for (int i = 1; i < argc; ++i)
        showThreads = showThreads || std::strcmp (argv[i], "--threads") == 0;

    if (! testdisplay::displayGiven())
    {
        std::printf ("editor_cpu_bench opens a window: run it on a display (bench/editor/run-on-virtual-display.sh)\n");
        return 1;
    }

    ignoreXErrorsLikeAHost();
    juce::ScopedJuceInitialiser_GUI framework;

    // No network: the sky stays the modeled one and nothing is fetched.
    netAllowMask.store (0);

    {
        CorvaneProcessor processor;
        processor.prepareToPlay (48000.0, 512);

        // A sky standing at a chosen moment: 2024-03-20 14:05 UTC.
        processor.astro.setSkyTime (1710943500000LL);

        // A beat on the kick row for the playing cases.
        for (int step = 0; step < 16; step += 4)
            processor.sequencer.pattern.levels[0][0][step].store (0.9f);

        if (onlyView != nullptr && std::strcmp (onlyView, "bare") == 0)
        {
            StandInAudio audio (processor);
            audio.startThread (juce::Thread::Priority::highest);
            BareContent content;
            content.setSize (CorvaneEditor::canvasWidth, CorvaneEditor::canvasHeight);

            {
                PaintTimer window (content);
                showWindow (window);

                for (int scale : { 1, 2 })
                {
                    if (onlyScale != nullptr && std::atoi (onlyScale) != scale)
                        continue;

                    window.setSize (CorvaneEditor::canvasWidth * scale, CorvaneEditor::canvasHeight * scale);
                    runFor (1.5);
                    measureCase ("bare", "-", "idle", scale, rounds, seconds, window, audio, showThreads);
                }

                window.removeFromDesktop();
                window.removeChildComponent (&content);
            }

            audio.stopThread (2000);
            return 0;
        }

        std::unique_ptr<CorvaneEditor> editor (dynamic_cast<CorvaneEditor*> (processor.createEditorIfNeeded()));

        if (editor == nullptr)
        {
            std::printf ("no editor\n");
            return 1;
        }

        StandInAudio audio (processor);
        audio.startThread (juce::Thread::Priority::highest);

        {
            PaintTimer window (*editor);
            showWindow (window);

            for (int scale : { 1, 2 })
            {
                if (onlyScale != nullptr && std::atoi (onlyScale) != scale)
                    continue;

                window.setSize (CorvaneEditor::canvasWidth * scale, CorvaneEditor::canvasHeight * scale);

                for (const auto& view : views)
                {
                    if (onlyView != nullptr && std::strcmp (onlyView, view.name) != 0)
                        continue;

                    for (bool night : { true, false })
                    {
                        if (onlyTheme != nullptr && std::strcmp (onlyTheme, night ? "night" : "day") != 0)
                            continue;

                        for (bool playing : { false, true })
                        {
                            if (onlyState != nullptr && std::strcmp (onlyState, playing ? "playing" : "idle") != 0)
                                continue;

                            editor->applyTheme (night);
                            editor->setOrreryView (view.orrery);
                            editor->showPage (view.page);

                            if (processor.sequencer.playing.load() != playing)
                                editor->togglePlay();
                            audio.notes.store (playing);

                            // The first paints of a view and its caches come first.
                            runFor (1.5);

                            measureCase (view.name, night ? "night" : "day", playing ? "playing" : "idle", scale, rounds,
                                         seconds, window, audio, showThreads);
                        }
                    }
                }
            }

            if (processor.sequencer.playing.load())
                editor->togglePlay();

            window.removeFromDesktop();
            window.removeChildComponent (editor.get());
        }

        audio.stopThread (2000);
        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    return 0;
}
