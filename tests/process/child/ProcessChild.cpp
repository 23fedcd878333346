// A fresh process for the tests of what the first processor of a process sets
// up once: the log file, the crash handler and the update check. The test
// program starts it with an environment of its choosing and reads what it
// prints and what it leaves on disk.
//
//   process_child processors <count> <standalone|plugin>
//   process_child crash <standalone|plugin>
//   process_child update <site address> <wait ms>
//   process_child at-once <site address> <wait ms>
//   process_child shutdown-during-check <site address>
//   process_child take <file>      records a take into the file until it is
//                                  killed; prints "kept <samples>" once the
//                                  take has been kept on the disk twice

#include "core/CorvaneProcessor.h"
#include "core/UpdateCheck.h"
#include "sequencer/LoopRecorder.h"
#include "tests/feeds/FeedsNowhere.h"
#include "world/FeedTable.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <csignal>
#include <dirent.h>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace child
{
void makeNextProcessor (const std::string& wrapper)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (wrapper == "standalone" ? juce::AudioProcessor::wrapperType_Standalone
                                                                          : juce::AudioProcessor::wrapperType_VST3);
}

// Exported from this program so that the crash report can name it.
__attribute__ ((visibility ("default"), noinline)) void crashHere (volatile int* where)
{
    *where = 1;
}

// The names of this process's threads.
std::vector<std::string> threadNames()
{
    std::vector<std::string> names;
    if (DIR* tasks = opendir ("/proc/self/task"))
    {
        while (auto* entry = readdir (tasks))
        {
            if (entry->d_name[0] == '.')
                continue;
            std::ifstream comm (std::string ("/proc/self/task/") + entry->d_name + "/comm");
            std::string name;
            std::getline (comm, name);
            names.push_back (name);
        }
        closedir (tasks);
    }
    return names;
}

bool updateThreadExists()
{
    for (auto& name : threadNames())
        if (name == "Meridane update")
            return true;
    return false;
}

void pumpMessages (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

int processors (int count, const std::string& wrapper)
{
    std::vector<std::unique_ptr<CorvaneProcessor>> all;
    for (int i = 0; i < count; ++i)
    {
        makeNextProcessor (wrapper);
        all.push_back (std::make_unique<CorvaneProcessor>());
    }
    juce::Logger::writeToLog ("child done");
    return 0;
}

// The handler in place for a fault, before and after the processor.
void* faultHandler()
{
    struct sigaction current {};
    sigaction (SIGSEGV, nullptr, &current);
    return reinterpret_cast<void*> (current.sa_handler);
}

int crash (const std::string& wrapper)
{
    const auto before = faultHandler();
    makeNextProcessor (wrapper);
    CorvaneProcessor processor;
    std::cout << "fault-handler-kept=" << (faultHandler() == before) << std::endl;
    crashHere (nullptr);
    return 0;
}

int update (const juce::String& site, int waitMs)
{
    FeedTable::setEndpoint (FeedTable::updates, site);
    const auto start = juce::Time::getMillisecondCounterHiRes();

    std::vector<std::unique_ptr<CorvaneProcessor>> two;
    for (int i = 0; i < 2; ++i)
    {
        makeNextProcessor ("plugin");
        two.push_back (std::make_unique<CorvaneProcessor>());
    }
    const auto scheduled = scheduledUpdateCheckDelayMs();

    while (getUpdateState().load() == updateNotChecked && juce::Time::getMillisecondCounterHiRes() - start < waitMs)
        pumpMessages (20);

    const auto after = juce::Time::getMillisecondCounterHiRes() - start;
    // Long enough for a second check, had the second processor scheduled one.
    pumpMessages (1000);

    // The check re-arms once the message thread has seen it end.
    const auto rearmStart = juce::Time::getMillisecondCounterHiRes();
    while (scheduledUpdateCheckDelayMs() == 0 && juce::Time::getMillisecondCounterHiRes() - rearmStart < waitMs)
        pumpMessages (20);

    std::cout << "state=" << getUpdateState().load() << " after=" << (int) after
              << " version=" << getUpdateVersion() << " scheduled=" << scheduled
              << " rearmed=" << scheduledUpdateCheckDelayMs() << std::endl;
    return 0;
}

// Two processors of the standalone program made at the same moment on two
// threads, and a third after them: which of them set the process up, whether
// the crash handler took the place of the one before, and the update check.
int atOnce (const juce::String& site, int waitMs)
{
    FeedTable::setEndpoint (FeedTable::updates, site);
    const auto handlerBefore = faultHandler();
    const auto start = juce::Time::getMillisecondCounterHiRes();

    std::atomic<int> waiting { 2 };
    const auto make = [&waiting]
    {
        makeNextProcessor ("standalone");
        waiting.fetch_sub (1);
        while (waiting.load() > 0) {}
        return std::make_unique<CorvaneProcessor>();
    };

    std::unique_ptr<CorvaneProcessor> first, second;
    std::thread other ([&] { second = make(); });
    first = make();
    other.join();
    makeNextProcessor ("standalone");
    CorvaneProcessor third;

    while (getUpdateState().load() == updateNotChecked && juce::Time::getMillisecondCounterHiRes() - start < waitMs)
        pumpMessages (20);
    const auto after = juce::Time::getMillisecondCounterHiRes() - start;
    // Long enough for a second check, had a later processor scheduled one.
    pumpMessages (1000);

    std::cout << "owners=" << (first->ranProcessSetUp() ? 1 : 0) + (second->ranProcessSetUp() ? 1 : 0)
              << " third-owns=" << third.ranProcessSetUp()
              << " handler-installed=" << (faultHandler() != handlerBefore)
              << " state=" << getUpdateState().load() << " after=" << (int) after << std::endl;
    return 0;
}

int shutdownDuringCheck (const juce::String& site)
{
    // A sanitizer may start a thread of its own with the first other thread.
    std::thread ([] {}).join();
    const auto threadsBefore = threadNames().size();
    {
        juce::ScopedJuceInitialiser_GUI framework;
        FeedTable::setEndpoint (FeedTable::updates, site);
        scheduleUpdateCheck (10);

        // The thread comes 10 ms on, or as soon as a busy machine gets to it.
        const auto giveUp = juce::Time::getMillisecondCounterHiRes() + 60000.0;
        while (! updateThreadExists() && juce::Time::getMillisecondCounterHiRes() < giveUp)
            pumpMessages (20);
        std::cout << "worker-started=" << updateThreadExists() << std::endl;
        pumpMessages (200);
    }
    // With the framework gone, no thread of its is left: the check's thread
    // (and what its request started) has been waited for.
    std::cout << "threads-left=" << (int) (threadNames().size() - threadsBefore) << std::endl;
    return 0;
}
// The test signal of a take (left; the right is its half) and notes: one
// every 24 blocks, held for 12, so that a kill leaves some hanging.
int take (const juce::File& file)
{
    LoopRecorder recorder;
    recorder.prepare (48000.0, 512);
    if (! recorder.startTakeRecording (file, 2, 120.0))
    {
        std::cout << "not started: " << recorder.statusText << std::endl;
        return 1;
    }

    juce::AudioBuffer<float> output (2, 512);
    bool told = false;
    for (int64_t block = 0;; ++block)
    {
        juce::MidiBuffer midi;
        if (block % 24 == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60 + (int) (block / 24) % 12, (juce::uint8) 100), 7);
        if (block % 24 == 12)
            midi.addEvent (juce::MidiMessage::noteOff (1, 60 + (int) (block / 24) % 12), 7);

        recorder.processCommands (0.0);
        recorder.captureMidi (midi, 1, 512);
        for (int i = 0; i < 512; ++i)
        {
            const auto k = block * 512 + i;
            const auto value = (float) ((k % 2000) - 1000) / 1024.0f;
            output.setSample (0, i, value);
            output.setSample (1, i, 0.5f * value);
        }
        recorder.processTakeBlock (output, 512);

        if (! told && recorder.takeKeeper != nullptr && recorder.takeKeeper->rounds() >= 2)
        {
            std::cout << "kept " << recorder.takeSamples.load() << std::endl;
            told = true;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
}
} // namespace child

int main (int argc, char** argv)
{
    const std::vector<std::string> args (argv + 1, argv + argc);
    // The engines of the processors made here reach no public service.
    pointFeedsNowhere();

    if (args.size() == 2 && args[0] == "shutdown-during-check")
        return child::shutdownDuringCheck (args[1]);

    juce::ScopedJuceInitialiser_GUI framework;
    if (args.size() == 3 && args[0] == "processors")
        return child::processors (std::stoi (args[1]), args[2]);
    if (args.size() == 2 && args[0] == "crash")
        return child::crash (args[1]);
    if (args.size() == 3 && args[0] == "update")
        return child::update (args[1], std::stoi (args[2]));
    if (args.size() == 2 && args[0] == "take")
        return child::take (juce::File (args[1]));
    if (args.size() == 3 && args[0] == "at-once")
        return child::atOnce (args[1], std::stoi (args[2]));

    std::cerr << "unknown role" << std::endl;
    return 2;
}
