#include "core/ProcessLog.h"

#include "core/Platform.h"

#include <memory>

namespace
{
// Lives until the process ends; hands the framework's logger back before the
// file logger goes, so that nothing logged during exit reaches a dead object.
struct ProcessLogger
{
    std::unique_ptr<juce::FileLogger> logger;

    ProcessLogger()
    {
        auto folder = getLogFolder();
        if (folder == juce::File())
        {
            juce::Logger::outputDebugString ("Meridane: no documents folder and no CORVANE_LOG_DIR, so no log file is kept");
            return;
        }

        // A folder that cannot be made leaves the logger's writes failing
        // quietly; the program runs on regardless.
        folder.createDirectory();
        logger = std::make_unique<juce::FileLogger> (folder.getChildFile ("meridane.log"), getLogWelcomeText(), maxLogFileBytes);
        juce::Logger::setCurrentLogger (logger.get());
    }

    ~ProcessLogger()
    {
        if (logger != nullptr && juce::Logger::getCurrentLogger() == logger.get())
            juce::Logger::setCurrentLogger (nullptr);
    }
};
} // namespace

juce::File getLogFolder()
{
    if (auto fromEnvironment = getEnvironmentVariable ("CORVANE_LOG_DIR"); fromEnvironment && fromEnvironment->isNotEmpty())
        return juce::File::getCurrentWorkingDirectory().getChildFile (*fromEnvironment);

    return getProductFolder();
}

juce::String getLogWelcomeText()
{
    auto system = juce::SystemStats::getOperatingSystemName();
    if (system.isEmpty())
        system = "Unknown OS";
    return juce::String ("Meridane ") + JucePlugin_VersionString + " on " + system;
}

juce::FileLogger* setUpProcessLog()
{
    static ProcessLogger processLogger;
    return processLogger.logger.get();
}
