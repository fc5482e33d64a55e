// libFuzzer target of the log writer's socket messages: a log writer serves in this process (on the
// socket of a private runtime folder) and each input is one client connection sending up to four
// arbitrary messages, with a configuration file of the input's making. Aborts when a message gets no
// answer, or an OPEN is answered with a ring that is no ring name or cannot be opened. The
// configuration's "/" become "_", so a trace file can only be named inside the private home.
#include "FuzzHome.h"

#include "Logger/MemWriter.h"
#include "Logger/RingLayout.h"
#include "Logger/WriterProtocol.h"
#include "Logger/writer/LogWriterServer.h"
#include "Logger/writer/RingDrain.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// How long a message may go unanswered: a close waits for its ring to be written out first.
constexpr int kAnswerMs = 30000;

std::atomic<bool> g_stop{false};
std::atomic<bool> g_serving{false};

// The serving thread; stopped when the process ends.
struct CServerThread
{
    ~CServerThread()
    {
        g_stop.store(true);
        if (thread.joinable())
            thread.join();
    }
    std::thread thread;
} g_server;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// The log writer ends a while after its last client; start it again when it has.
void EnsureServing()
{
    if (g_serving.load())
        return;
    if (g_server.thread.joinable())
        g_server.thread.join();
    g_serving.store(true);
    g_server.thread = std::thread([] {
        XLOGGER::CLogWriterServer server;
        server.Run(g_stop);
        g_serving.store(false);
    });
}

int Connect()
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = XLOGGER::WriterSocketPath();
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        EnsureServing();
        const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0)
            return fd;
        close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::abort(); // the log writer never came up
}

std::string Join(const std::vector<std::string>& fields)
{
    std::string out;
    for (size_t i = 0; i < fields.size(); ++i)
        out += (i ? std::string(1, '\0') : std::string()) + fields[i];
    return out;
}

std::string Exchange(int fd, const std::string& message)
{
    if (send(fd, message.data(), message.size(), MSG_NOSIGNAL) < 0)
        return {};
    pollfd p{fd, POLLIN, 0};
    int ready;
    while ((ready = poll(&p, 1, kAnswerMs)) < 0 && errno == EINTR) {
        // libFuzzer's timer signal
    }
    Check(ready == 1);
    std::string reply(XLOGGER::kWriterMessageMax, '\0');
    const ssize_t n = recv(fd, reply.data(), reply.size(), 0);
    Check(n > 0);
    reply.resize(static_cast<size_t>(n));
    return reply;
}

// An opened ring must be one the writers can use: attach to it and leave one record.
void UseRing(const std::string& ring)
{
    Check(XLOGGER::CRingDrain::IsRingName(ring));
    XLOGGER::CMemWriter writer;
    Check(writer.Attach(ring) == 1);
    const std::string record = std::string(sizeof(XLOGGER::tagXLogRecordHead), '\0') + "fuzz";
    writer.WriteRecord(record.data(), static_cast<unsigned>(record.size()), nullptr);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("XDG_DOCUMENTS_DIR", (fuzzhome::Home() + "/Documents").c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const std::string config = fuzzhome::Home() + "/log.ini";
    std::string ini = in.ConsumeRandomLengthString(512);
    std::replace(ini.begin(), ini.end(), '/', '_');
    fuzzhome::WriteFile(config, ini);

    const int fd = Connect();
    for (int i = 0; i < 4 && in.remaining_bytes() > 0; ++i) {
        const std::string message = in.ConsumeRandomLengthString(1024);
        std::vector<std::string> fields = XLOGGER::UnpackFields(message.data(), message.size());
        // The configuration a message names is ours (or none): never a file of the machine.
        if (fields.size() > 3 && !fields[3].empty())
            fields[3] = config;
        if (Join(fields).empty())
            continue; // an empty packet reads as the end of the connection
        const std::vector<std::string> reply = [&] {
            const std::string text = Exchange(fd, Join(fields));
            return XLOGGER::UnpackFields(text.data(), text.size());
        }();
        if (fields[0] == "OPEN" && reply[0] == "0") {
            Check(reply.size() == 3);
            UseRing(reply[1]);
        }
    }
    close(fd);
    return 0;
}
