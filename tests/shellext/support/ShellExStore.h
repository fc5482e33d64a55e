// Fixtures of TansyShellEx's tests: a registry store of the test's own (the installation folder in the
// machine hive's "setup", the bound folders in "SyncDirPath"), this test program named as the file
// manager the module answers, and two stand-ins for the GUI program's side: a raw overlay-state pipe
// server whose answers the test chooses (for answers the real server never gives: short, long, none,
// busy) and a command window that records what it is sent.
//
// Waits are deadlines on conditions (Waiting.h); nothing here measures time.
#pragma once

#include "shellext/ShellExConst.h"

#include "platform/core/TextCodec.h"
#include "platform/endpoint/CopyData.h"
#include "platform/endpoint/LocalEndpoint.h"
#include "platform/endpoint/MessagePipe.h"
#include "platform/registry/RegKey.h"
#include "vdrive/support/ShellStore.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>
#include <filesystem>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace shellextest {

// This program counts as the file manager (the module's host test reads the setting).
inline void NameThisProgramTheHost()
{
    setenv(shellex::kShellHostEnv, program_invocation_short_name, 1);
}

class ShellExStore : public vdrivetest::ShellStore
{
protected:
    void SetUp() override
    {
        ShellStore::SetUp();
        NameThisProgramTheHost();
    }
    static void SetSetup(const std::string& folder)
    {
        plat::RegKey key;
        ASSERT_EQ(key.Create(plat::RegHive::LocalMachine, shellex::kTansyKey), plat::kErrorSuccess);
        ASSERT_EQ(key.SetString(shellex::kSetupValue, folder), plat::kErrorSuccess);
    }
    static void SetSyncDirPath(const std::string& value)
    {
        plat::RegKey key;
        ASSERT_EQ(key.Create(plat::RegHive::CurrentUser, shellex::kTansyKey), plat::kErrorSuccess);
        ASSERT_EQ(key.SetString(shellex::kSyncDirPathValue, value), plat::kErrorSuccess);
    }
};

// The UTF-8 path of a UTF-16LE request.
inline std::string PathOfRequest(const std::string& bytes)
{
    std::u16string wide;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                             (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    return plat::TextCodec::Utf16ToUtf8(wide);
}

// UTF-16LE bytes of a UTF-8 text, without a terminator.
inline std::string Utf16Bytes(const std::string& utf8)
{
    std::string bytes;
    for (const char16_t unit : plat::TextCodec::Utf8ToUtf16(utf8)) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

inline std::string StateBytes(int32_t state)
{
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[static_cast<size_t>(i)] = static_cast<char>((static_cast<uint32_t>(state) >> (8 * i)) & 0xFF);
    return bytes;
}

// A raw server of the overlay-state pipe at its real name. Each request gets the bytes Answer() gives
// for its path (none: no answer at all). Busy(): the server stops accepting and its listen queue is
// filled, as a server with every place taken.
class RawStateServer
{
public:
    RawStateServer()
    {
        m_fd = plat::ListenMessagePipe(plat::MessagePipePath(shellex::kStatePipeName), 1);
        if (m_fd >= 0 && pipe(m_wake) == 0)
            m_thread = std::thread([this] { Run(); });
    }
    ~RawStateServer()
    {
        if (m_thread.joinable()) {
            [[maybe_unused]] const ssize_t n = write(m_wake[1], "x", 1);
            m_thread.join();
            close(m_wake[0]);
            close(m_wake[1]);
        }
        for (int fd : m_fillers)
            close(fd);
        if (m_fd >= 0) {
            close(m_fd);
            unlink(plat::MessagePipePath(shellex::kStatePipeName).c_str());
        }
    }
    bool Ok() const { return m_thread.joinable(); }

    // The answer to every path not given one of its own; empty: no answer.
    void AnswerAll(std::string bytes)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_default = std::move(bytes);
    }
    void Answer(const std::string& path, std::string bytes)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_answers[path] = std::move(bytes);
    }
    std::vector<std::string> Requests() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_requests;
    }
    size_t Connections() const { return m_connections.load(); }

    // Stops accepting and fills the listen queue: a connect now finds every place taken.
    bool Busy()
    {
        m_busy = true;
        // The server thread takes no connection after it has seen the change.
        [[maybe_unused]] const ssize_t woken = write(m_wake[1], "b", 1);
        while (!m_busySeen.load())
            std::this_thread::yield();
        const std::string path = plat::MessagePipePath(shellex::kStatePipeName);
        for (int i = 0; i < 64; ++i) {
            const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            path.copy(addr.sun_path, sizeof addr.sun_path - 1);
            if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
                const bool full = errno == EAGAIN;
                close(fd);
                return full;
            }
            m_fillers.push_back(fd);
        }
        return false;
    }

private:
    void Run()
    {
        std::vector<int> clients;
        for (;;) {
            std::vector<pollfd> fds{{m_wake[0], POLLIN, 0}};
            if (m_busy)
                m_busySeen = true;
            if (!m_busy)
                fds.push_back({m_fd, POLLIN, 0});
            for (int c : clients)
                fds.push_back({c, POLLIN, 0});
            if (poll(fds.data(), fds.size(), 100) < 0 && errno != EINTR)
                break;
            if (fds[0].revents) {
                char why = 0;
                if (read(m_wake[0], &why, 1) != 1 || why == 'x')
                    break;
                continue;
            }
            if (!m_busy && (fds[1].revents & POLLIN)) {
                const int c = accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
                if (c >= 0) {
                    clients.push_back(c);
                    ++m_connections;
                }
            }
            for (size_t i = m_busy ? 1 : 2; i < fds.size(); ++i) {
                if (!fds[i].revents)
                    continue;
                char buffer[1024];
                const ssize_t n = recv(fds[i].fd, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    close(fds[i].fd);
                    std::erase(clients, fds[i].fd);
                    continue;
                }
                const std::string path = PathOfRequest(std::string(buffer, static_cast<size_t>(n)));
                std::string answer;
                {
                    std::lock_guard<std::mutex> lock(m_lock);
                    m_requests.push_back(path);
                    const auto it = m_answers.find(path);
                    answer = it != m_answers.end() ? it->second : m_default;
                }
                if (!answer.empty())
                    send(fds[i].fd, answer.data(), answer.size(), MSG_NOSIGNAL);
            }
        }
        for (int c : clients)
            close(c);
    }

    int m_fd = -1;
    int m_wake[2] = {-1, -1};
    std::atomic<bool> m_busy{false};
    std::atomic<bool> m_busySeen{false};
    std::atomic<size_t> m_connections{0};
    std::vector<int> m_fillers;
    std::thread m_thread;
    mutable std::mutex m_lock;
    std::string m_default;
    std::map<std::string, std::string> m_answers;
    std::vector<std::string> m_requests;
};

// The GUI program's command window as a recorder: every message it is sent, answered 2.
class CommandRecorder
{
public:
    int Open()
    {
        return m_endpoint.Open(shellex::kCommandWindowClass, "", [this](const plat::CopyData& msg) {
            std::lock_guard<std::mutex> lock(m_lock);
            m_messages.push_back(msg);
            return 2;
        });
    }
    void Close() { m_endpoint.Close(); }
    std::vector<plat::CopyData> Messages() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_messages;
    }

private:
    plat::LocalEndpoint m_endpoint;
    mutable std::mutex m_lock;
    std::vector<plat::CopyData> m_messages;
};

// The descriptors this process has open.
inline size_t OpenDescriptors()
{
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

} // namespace shellextest
