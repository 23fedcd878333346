/*
 * Turns the addresses on the calling thread's stack into readable text and hands it to the logger
 * on a crash. Each address goes through dladdr for its module and symbol, then the symbol through
 * the C++ demangler.
 */
#include "core/CrashReport.h"

#include <cstdlib>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

namespace
{
// Given a null buffer, __cxa_demangle allocates its result with malloc, hence the free; a name it
// cannot decode gives a non-zero status and is kept as it stands.
juce::String demangled (const char* name)
{
    int status = 0;
    char* readable = abi::__cxa_demangle (name, nullptr, nullptr, &status);
    juce::String result (status == 0 && readable != nullptr ? readable : name);
    std::free (readable);
    return result;
}
} // namespace

juce::String getSymbolisedBacktrace()
{
    void* stack[128];
    const int frames = backtrace (stack, (int) std::size (stack));

    juce::String result;
    for (int i = 0; i < frames; ++i)
    {
        Dl_info info {};
        if (dladdr (stack[i], &info) == 0 || info.dli_sname == nullptr || info.dli_saddr == nullptr)
            continue;

        result << i << ": ";
        if (info.dli_fname != nullptr && *info.dli_fname != 0)
            result << juce::File::createFileWithoutCheckingPath (info.dli_fname).getFileName() << ": ";

        // An address 0x24 bytes past the symbol's start prints as "+ 0x24".
        const auto offset = (juce::int64) ((const char*) stack[i] - (const char*) info.dli_saddr);
        result << demangled (info.dli_sname) << " + 0x" << juce::String::toHexString (offset) << "\r\n";
    }
    return result;
}

void writeCrashReport (void*)
{
    juce::Logger::writeToLog ("CRASH\n" + getSymbolisedBacktrace());
}

void installCrashHandler()
{
    juce::SystemStats::setApplicationCrashHandler (writeCrashReport);
}
