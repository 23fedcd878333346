#include "sequencer/WavRepair.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace
{
// A take's header is about a hundred bytes; a WAV of another program may
// carry metadata before its audio, but not this much.
constexpr int headerWindow = 65536;

uint32_t readLittle32 (const uint8_t* p) noexcept
{
    return (uint32_t) p[0] | ((uint32_t) p[1] << 8) | ((uint32_t) p[2] << 16) | ((uint32_t) p[3] << 24);
}

uint16_t readLittle16 (const uint8_t* p) noexcept
{
    return (uint16_t) (p[0] | (p[1] << 8));
}

uint64_t readLittle64 (const uint8_t* p) noexcept
{
    return (uint64_t) readLittle32 (p) | ((uint64_t) readLittle32 (p + 4) << 32);
}

void putLittle (uint8_t* p, uint64_t value, int numBytes) noexcept
{
    for (int i = 0; i < numBytes; ++i)
        p[i] = (uint8_t) (value >> (8 * i));
}

bool writeAt (int descriptor, int64_t offset, const void* data, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*> (data);
    while (size > 0)
    {
        const auto written = ::pwrite (descriptor, bytes, size, (off_t) offset);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        offset += written;
        size -= (size_t) written;
    }
    return true;
}

bool writeLittle (int descriptor, int64_t offset, uint64_t value, int numBytes)
{
    uint8_t bytes[8];
    putLittle (bytes, value, numBytes);
    return writeAt (descriptor, offset, bytes, (size_t) numBytes);
}
} // namespace

WavRepair::Layout WavRepair::read (const juce::File& file)
{
    Layout layout;
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return layout;

    layout.fileSize = in.getTotalLength();
    juce::HeapBlock<uint8_t> header (headerWindow);
    const int got = in.read (header.get(), headerWindow);
    if (got < 12)
        return layout;

    const bool riff = std::memcmp (header.get(), "RIFF", 4) == 0;
    layout.rf64 = std::memcmp (header.get(), "RF64", 4) == 0;
    if ((! riff && ! layout.rf64) || std::memcmp (header.get() + 8, "WAVE", 4) != 0)
        return layout;

    bool haveFormat = false;
    uint64_t ds64DataBytes = 0;
    for (int64_t at = 12; at + 8 <= got;)
    {
        const auto* chunk = header.get() + at;
        const auto size = readLittle32 (chunk + 4);
        const auto body = at + 8;

        if (std::memcmp (chunk, "data", 4) == 0)
        {
            if (! haveFormat)
                return layout;
            layout.dataStart = body;
            layout.claimedBytes = (layout.rf64 && size == 0xFFFFFFFFu) ? (int64_t) ds64DataBytes : (int64_t) size;
            layout.valid = layout.dataStart <= layout.fileSize;
            return layout;
        }

        if (std::memcmp (chunk, "fmt ", 4) == 0 && size >= 16 && body + 16 <= got)
        {
            layout.numChannels = readLittle16 (chunk + 10);
            layout.sampleRate = (double) readLittle32 (chunk + 12);
            layout.bytesPerFrame = readLittle16 (chunk + 20);
            haveFormat = layout.numChannels > 0 && layout.bytesPerFrame > 0;
        }
        else if (std::memcmp (chunk, "ds64", 4) == 0 && size >= 28 && body + 16 <= got)
        {
            layout.ds64Start = at;
            ds64DataBytes = readLittle64 (chunk + 16);
        }
        else if (std::memcmp (chunk, "JUNK", 4) == 0 && at == 12 && size == 28)
        {
            layout.junkStart = at;
        }

        at = body + (int64_t) size + (size & 1);
    }
    return layout;
}

int64_t WavRepair::setLengthFromData (const juce::File& file)
{
    const auto layout = read (file);
    if (! layout.valid)
        return -1;

    const int descriptor = ::open (file.getFullPathName().toRawUTF8(), O_RDWR | O_CLOEXEC);
    if (descriptor < 0)
        return -1;

    auto frames = layout.heldFrames();
    auto dataBytes = frames * layout.bytesPerFrame;
    const auto headerBytes = layout.dataStart - 8;     // what the RIFF size counts before the audio
    bool ok = true;

    // A part frame at the end (the last write cut short) is no sample.
    if (layout.fileSize > layout.dataStart + dataBytes)
        ok = ::ftruncate (descriptor, (off_t) (layout.dataStart + dataBytes)) == 0;

    // A chunk of odd length is followed by a pad byte; on a full disk there
    // may be no room for it, and readers manage without.
    int64_t pad = 0;
    if ((dataBytes & 1) != 0 && writeAt (descriptor, layout.dataStart + dataBytes, "", 1))
        pad = 1;

    const auto riffBytes = headerBytes + dataBytes + pad;
    constexpr int64_t most32 = 0xFFFFFFFFLL;

    if (ok && layout.rf64 && layout.ds64Start >= 0)
    {
        ok = writeLittle (descriptor, layout.ds64Start + 8, (uint64_t) riffBytes, 8)
          && writeLittle (descriptor, layout.ds64Start + 16, (uint64_t) dataBytes, 8);
    }
    else if (ok && riffBytes > most32 && layout.junkStart >= 0)
    {
        // The writer keeps a JUNK chunk of exactly the size of an RF64 size
        // chunk for this.
        uint8_t ds64[36] {};
        std::memcpy (ds64, "ds64", 4);
        putLittle (ds64 + 4, 28, 4);
        putLittle (ds64 + 8, (uint64_t) riffBytes, 8);
        putLittle (ds64 + 16, (uint64_t) dataBytes, 8);
        putLittle (ds64 + 24, (uint64_t) frames, 8);
        ok = writeAt (descriptor, 0, "RF64", 4) && writeLittle (descriptor, 4, (uint64_t) most32, 4)
          && writeAt (descriptor, layout.junkStart, ds64, sizeof (ds64))
          && writeLittle (descriptor, layout.dataStart - 4, (uint64_t) most32, 4);
    }
    else if (ok)
    {
        // Beyond what a RIFF header counts, with no room for more: readers
        // are shown as many whole frames as it can count.
        auto counted = riffBytes;
        if (riffBytes > most32)
        {
            frames = (most32 - headerBytes) / layout.bytesPerFrame;
            dataBytes = frames * layout.bytesPerFrame;
            counted = headerBytes + dataBytes;
        }
        ok = writeLittle (descriptor, 4, (uint64_t) counted, 4)
          && writeLittle (descriptor, layout.dataStart - 4, (uint64_t) dataBytes, 4);
    }

    ok = ok && ::fsync (descriptor) == 0;
    ::close (descriptor);
    return ok ? frames : -1;
}
