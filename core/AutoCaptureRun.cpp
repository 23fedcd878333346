/*
 * Walks the capture run through its steps on one repeating timer, where each callback does its
 * step's work, sets the next step and restarts the timer with that step's delay.
 */
#include "core/AutoCaptureRun.h"

#include "core/CorvaneProcessor.h"

AutoCaptureRun::AutoCaptureRun (CorvaneProcessor& owner)
    : AutoCaptureRun (owner, Timing())
{
}

AutoCaptureRun::AutoCaptureRun (CorvaneProcessor& owner, Timing t)
    : processor (owner), timing (t)
{
}

AutoCaptureRun::~AutoCaptureRun()
{
    // The timer has to stop while this object is still whole, as its callback is virtual.
    stopTimer();
}

void AutoCaptureRun::start()
{
    step = Step::preset;
    startTimer (timing.presetAfterMs);
}

void AutoCaptureRun::timerCallback()
{
    switch (step)
    {
        case Step::preset:
            if (loadPreset)
                loadPreset();
            step = Step::notes;
            startTimer (timing.notesAfterMs);
            break;

        case Step::notes:
            processor.keyboardState.noteOn (1, 48, 0.8f);
            processor.keyboardState.noteOn (1, 55, 0.8f);
            processor.startTapCapture (timing.captureSeconds);
            step = Step::write;
            // By default this leaves 800 ms beyond the 15 s capture before the file is written.
            startTimer (timing.writeAfterMs);
            break;

        case Step::write:
            stopTimer();
            processor.writeTapFile();
            processor.keyboardState.allNotesOff (1);
            step = Step::done;
            break;

        case Step::idle:
        case Step::done:
            stopTimer();
            break;
    }
}
