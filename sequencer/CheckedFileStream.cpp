#include "sequencer/CheckedFileStream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

CheckedFileStream::CheckedFileStream (const juce::File& file, size_t bufferSize)
    : buffer (std::max<size_t> (bufferSize, 16))
{
    const auto path = file.getFullPathName();
    if (path.isEmpty())
    {
        fail (ENOENT);
        return;
    }

    do
        descriptor = ::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    while (descriptor < 0 && errno == EINTR);

    if (descriptor < 0)
    {
        fail (errno);
        return;
    }
    record->opened.store (true);
}

CheckedFileStream::~CheckedFileStream()
{
    if (descriptor >= 0)
    {
        sync();
        if (::close (descriptor) != 0 && errno != EINTR)
            fail (errno);
        descriptor = -1;
    }
    record->closed.store (true);
}

void CheckedFileStream::fail (int errorNumber) noexcept
{
    int expected = 0;
    record->error.compare_exchange_strong (expected, errorNumber != 0 ? errorNumber : EIO);
}

bool CheckedFileStream::writeOut (const char* data, size_t numBytes)
{
    // A short write is tried again for the rest: the disk either takes it
    // then or says why it cannot.
    while (numBytes > 0)
    {
        const auto written = ::write (descriptor, data, numBytes);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
        {
            fail (written < 0 ? errno : EIO);
            return false;
        }

        data += written;
        numBytes -= (size_t) written;
        filePosition += written;
        if (filePosition > record->end.load())
            record->end.store (filePosition);
    }
    return true;
}

void CheckedFileStream::flush()
{
    if (buffered == 0)
        return;

    const auto count = buffered;
    buffered = 0;
    if (! failed())
        writeOut (buffer.data(), count);
}

bool CheckedFileStream::sync()
{
    flush();
    if (failed())
        return false;

    while (::fsync (descriptor) != 0)
        if (errno != EINTR)
        {
            // Some filesystems only find out at this point that the data
            // does not fit.
            fail (errno);
            return false;
        }
    return true;
}

bool CheckedFileStream::setPosition (juce::int64 newPosition)
{
    if (newPosition == position)
        return true;

    // After a failure the stream still moves (a WAV writer goes back to its
    // header), but nothing more is written.
    flush();
    if (newPosition < 0)
        return false;

    if (descriptor < 0)
        return false;

    const auto landed = ::lseek (descriptor, (off_t) newPosition, SEEK_SET);
    if (landed < 0)
    {
        fail (errno);
        return false;
    }
    position = filePosition = landed;
    return true;
}

bool CheckedFileStream::write (const void* data, size_t numBytes)
{
    // After the first failure nothing more is written: what the file holds
    // is then exactly what reached it before.
    if (failed())
        return false;
    if (numBytes == 0)
        return true;

    const auto* bytes = static_cast<const char*> (data);
    if (buffered + numBytes <= buffer.size())
    {
        std::memcpy (buffer.data() + buffered, bytes, numBytes);
        buffered += numBytes;
        position += (int64_t) numBytes;
        return true;
    }

    flush();
    if (failed())
        return false;

    position += (int64_t) numBytes;
    if (numBytes >= buffer.size())
        return writeOut (bytes, numBytes);

    std::memcpy (buffer.data(), bytes, numBytes);
    buffered = numBytes;
    return true;
}
