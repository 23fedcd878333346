#include "sequencer/WavChunks.h"

#include <algorithm>
#include <iterator>

bool wavChunksFitTheFile (const juce::File& file)
{
    const auto id = [] (const char* name) { return (int) juce::ByteOrder::littleEndianInt (name); };

    juce::FileInputStream stream (file);
    if (! stream.openedOk())
        return false;
    juce::BufferedInputStream in (stream, 4096);

    const auto riff = in.readInt();
    if (riff != id ("RIFF") && riff != id ("RF64"))
        return true;
    const auto riffLength = (juce::int64) (juce::uint32) in.readInt();
    if (in.readInt() != id ("WAVE"))
        return true;

    // The reader walks the chunks up to the end the RIFF header gives (an
    // RF64 file's stands in its "ds64" chunk), within the file.
    const auto fileSize = in.getTotalLength();
    const auto end = riff == id ("RIFF") ? std::min (fileSize, 8 + riffLength) : fileSize;
    const int metadata[] { id ("bext"), id ("smpl"), id ("inst"), id ("INST"), id ("cue "), id ("LIST") };

    // Every chunk takes at least its 8 bytes of header, so the walk ends
    // within the file.
    while (in.getPosition() + 8 <= end)
    {
        const auto type = in.readInt();
        const auto length = (juce::int64) (juce::uint32) in.readInt();
        const auto chunkEnd = in.getPosition() + length;

        if (std::find (std::begin (metadata), std::end (metadata), type) != std::end (metadata) && chunkEnd > fileSize)
            return false;

        // (An RF64 data chunk's length stands in its "ds64" chunk: the
        // walk ends there, past the metadata before the audio.)
        if (chunkEnd >= end || ! in.setPosition (chunkEnd + (chunkEnd & 1)))
            break;
    }
    return true;
}
