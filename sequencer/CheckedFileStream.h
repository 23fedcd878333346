#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

// An output stream on a file that knows whether every byte it was handed
// reached the file. The framework's own file stream gathers small writes in
// a buffer and, when the disk takes that buffer only in part, drops the rest
// and reports nothing; a full disk then leaves a short file that looks
// written. Here every write to the file is checked and the rest of a short
// one tried again, so that the first byte the disk refuses marks the stream
// as failed, with the reason, for good.
//
// What the stream learned stays readable in its record after the stream is
// gone (a WAV writer owns and deletes its stream). One thread writes a
// stream at a time; the record may be read from another.
class CheckedFileStream : public juce::OutputStream
{
public:
    struct Record
    {
        std::atomic<bool> opened { false };
        std::atomic<bool> closed { false };     // flushed, synced and closed
        std::atomic<int> error { 0 };           // errno of the first failure, 0 while all is well
        std::atomic<int64_t> end { 0 };         // bytes the file holds from this stream

        bool failed() const noexcept { return ! opened.load() || error.load() != 0; }
    };

    // Opens the file for writing from its start, creating it when missing
    // (an existing file is emptied first). Writes are gathered in a buffer
    // of bufferSize bytes.
    explicit CheckedFileStream (const juce::File& file, size_t bufferSize = 16384);

    // Writes what the buffer holds, syncs the file to the disk and closes it.
    ~CheckedFileStream() override;

    bool openedOk() const noexcept { return descriptor >= 0; }
    bool failed() const noexcept { return record->failed(); }
    int errorNumber() const noexcept { return record->error.load(); }
    std::shared_ptr<const Record> getRecord() const noexcept { return record; }

    // Writes the buffer to the file (no sync).
    void flush() override;

    // Writes the buffer and makes the file's content durable. False when
    // anything written so far failed.
    bool sync();

    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64 newPosition) override;
    bool write (const void* data, size_t numBytes) override;

private:
    bool writeOut (const char* data, size_t numBytes);
    void fail (int errorNumber) noexcept;

    std::shared_ptr<Record> record = std::make_shared<Record>();
    int descriptor = -1;
    std::vector<char> buffer;
    size_t buffered = 0;
    int64_t position = 0;       // where the next byte goes
    int64_t filePosition = 0;   // where the file's own offset stands

    JUCE_DECLARE_NON_COPYABLE (CheckedFileStream)
};
