#pragma once

#include <functional>

// Ctrl-C in the terminal the program was started from (SIGINT) and a request
// to end it (SIGTERM, as `kill` or a shutdown sends) quit the program the
// way its close button does, so that it saves what the close button saves:
// the framework's own Ctrl-C handling quit without saving anything, and
// SIGTERM ended the program on the spot.
//
// A signal may land on any thread, the audio thread included, and its
// handler may do almost nothing: it only writes a byte to a pipe whose other
// end the message loop watches, and the message thread then calls onSignal
// once for every signal. One object at a time in the process; made and
// destroyed on the message thread, which gets the previous handlers back.
class QuitSignals
{
public:
    explicit QuitSignals (std::function<void()> onSignal);
    ~QuitSignals();

    QuitSignals (const QuitSignals&) = delete;
    QuitSignals& operator= (const QuitSignals&) = delete;

private:
    void readPipe (int readEnd);

    std::function<void()> onSignal;
    int pipeEnds[2] { -1, -1 };
};
