#include "sequencer/FileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

FileLock::FileLock (const juce::File& file)
{
    const auto path = file.getFullPathName();
    if (path.isEmpty())
        return;

    // flock, not fcntl: its locks belong to the open file, so two holders
    // in one process exclude each other too.
    descriptor = ::open (path.toRawUTF8(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return;

    int result;
    do
        result = ::flock (descriptor, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);

    if (result != 0)
        release();
}

FileLock::~FileLock()
{
    release();
}

void FileLock::release() noexcept
{
    if (descriptor >= 0)
        ::close (descriptor);
    descriptor = -1;
}
