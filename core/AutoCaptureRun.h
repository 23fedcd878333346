#pragma once

#include <juce_events/juce_events.h>

#include <functional>

class CorvaneProcessor;

// The capture run that CORVANE_AUTOTAP asks for: with no user action it loads
// the factory preset "Solar Corona", plays a fifth (notes 48 and 55) on the
// processor's on-screen keyboard state, captures 15 seconds of the output and
// writes "tap.wav". Its steps run on message-thread timers owned by the run,
// so a processor destroyed before the run is over takes its pending steps with
// it.
class AutoCaptureRun : private juce::Timer
{
public:
    struct Timing
    {
        int presetAfterMs = 4000;     // from start()
        int notesAfterMs = 2000;      // from the preset step
        int writeAfterMs = 15800;     // from the notes
        double captureSeconds = 15.0;
    };

    static constexpr const char* presetName = "Solar Corona";

    explicit AutoCaptureRun (CorvaneProcessor& owner);
    AutoCaptureRun (CorvaneProcessor& owner, Timing timing);
    ~AutoCaptureRun() override;

    // Schedules the first step; message thread or the processor's constructor.
    void start();

    bool isRunning() const noexcept { return step != Step::idle && step != Step::done; }
    bool hasFinished() const noexcept { return step == Step::done; }

    // Loads the preset named presetName; the processor sets it to load that
    // factory preset. Left empty, or with no such preset in the bank, the run
    // goes on with the current sound.
    std::function<void()> loadPreset;

private:
    enum class Step { idle, preset, notes, write, done };

    void timerCallback() override;

    CorvaneProcessor& processor;
    const Timing timing;
    Step step = Step::idle;

    JUCE_DECLARE_NON_COPYABLE (AutoCaptureRun)
};
