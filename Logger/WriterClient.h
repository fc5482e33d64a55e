// The library's end of the handshake with the log writer program (WriterProtocol.h): finds the log
// writer, starts it when none runs, asks it for a ring and later gives the ring back. One client per
// connected CMemWriter; the connection stays open while the writer is connected.
#pragma once

#include <string>

namespace XLOGGER {

class CWriterClient
{
public:
    // Results of OpenLog besides 0.
    static constexpr int kUnreachable = -1; // no log writer could be reached or started

    CWriterClient() = default;
    ~CWriterClient() { Drop(); }
    CWriterClient(const CWriterClient&) = delete;
    CWriterClient& operator=(const CWriterClient&) = delete;

    // 0 with the ring's name and the log writer's program path; kUnreachable with errno-like `error`
    // when nobody answers; otherwise the log writer's refusal code. heldRing: the ring this writer
    // used before the log writer went away, or "".
    int OpenLog(int rawDump, const std::string& program, const std::string& configFile,
                const std::string& section, const std::string& heldRing, std::string& ringName,
                std::string& writerProgram, int& error);
    // Waits (bounded) until the log writer has written what the ring holds, then lets the ring go.
    void CloseLog(const std::string& program, const std::string& ringName);
    // Closes the connection without CloseLog; the log writer treats it the same way.
    void Drop();

    // The log writer program: $TANSY_XLOGWRITER, else "xlogwriter" beside the running program, else
    // the one this build made. Empty when none is executable.
    static std::string WriterProgram();
    // True while a log writer serves this user.
    static bool WriterRunning();

private:
    bool Exchange(const std::string& request, std::string& reply, int timeoutMs);
    static bool StartWriter(int& error);

    int m_fd = -1;
};

} // namespace XLOGGER
