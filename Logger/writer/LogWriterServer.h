// The log writer's service loop: answers the logging library's OpenLog and CloseLog on the per-user
// socket (WriterProtocol.h), keeps one CRingDrain per trace file, and ends itself a little while after
// its last client has gone. Writers that ask for the same trace file share one ring, whatever process
// they are in; a client whose connection closes without CloseLog (its process ended) is let go the
// same way.
#pragma once

#include "Logger/writer/RingDrain.h"

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace XLOGGER {

class CLogWriterServer
{
public:
    // How long the log writer stays up without clients.
    static constexpr int kLingerMs = 3000;

    CLogWriterServer() = default;
    ~CLogWriterServer();
    CLogWriterServer(const CLogWriterServer&) = delete;
    CLogWriterServer& operator=(const CLogWriterServer&) = delete;

    // Binds the socket (the caller holds the single-instance lock) and serves until idle or stopped.
    // Returns the program's exit code.
    int Run(const std::atomic<bool>& stop);

private:
    bool Listen();
    void Accept();
    // False when the client is gone.
    bool Serve(int fd);
    std::string Open(int fd, const std::vector<std::string>& fields);
    std::string Close(int fd, const std::vector<std::string>& fields);
    void Release(int fd, bool flush);
    void DropClient(int fd);

    int m_listen = -1;
    std::string m_socketPath;
    std::map<int, std::string> m_clients;                       // socket -> trace file ("" before OPEN)
    std::map<std::string, std::unique_ptr<CRingDrain>> m_rings; // trace file -> its ring
};

} // namespace XLOGGER
