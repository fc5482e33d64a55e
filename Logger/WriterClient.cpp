/*
 * Connects a logging process to the log writer over a local socket, starting that program when
 * nothing answers. OpenLog repeats connect, Exchange and StartWriter until it gets a reply, meets
 * an error that waiting cannot cure, or runs out of time. After a successful open m_fd stays
 * connected, and CloseLog sends its request over the same socket before dropping it. Failures to
 * reach the log writer come back as kUnreachable with an errno value in error, while a refusal by
 * the log writer comes back as its own code.
 */
#include "Logger/WriterClient.h"

#include "Logger/WriterProtocol.h"
#include "platform/core/Folders.h"
#include "platform/core/NamedMutex.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace XLOGGER {

namespace {

// How long a writer keeps trying to reach a log writer that is starting, and how long it waits for
// answers. A close waits for the ring to be written out, so it gets longer.
constexpr auto kReachTime = std::chrono::seconds(5);
// The least time between two starts; without it the 5 ms retry loop would spawn a new process on
// every pass.
constexpr auto kRestartPause = std::chrono::milliseconds(500);
constexpr int kReplyMs = 10000;
constexpr int kCloseMs = 15000;

// Returns a connected socket, or -1 with errno set; OpenLog chooses between retrying and giving up
// by that errno.
int ConnectTo(const std::string& path)
{
    sockaddr_un addr{};
    // An equal length is refused too, because the terminating zero also has to fit in sun_path.
    if (path.size() >= sizeof(addr.sun_path)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    addr.sun_family = AF_UNIX;
    memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    // SOCK_SEQPACKET keeps message boundaries, so Exchange can treat one send and one recv as a
    // whole request and reply. SOCK_CLOEXEC keeps the socket out of the log writer that
    // StartWriter spawns.
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        // close may change errno, which the caller still has to read.
        const int e = errno;
        close(fd);
        errno = e;
        return -1;
    }
    return fd;
}

bool Executable(const std::string& path)
{
    return !path.empty() && access(path.c_str(), X_OK) == 0;
}

} // namespace

// Tries the environment variable, then the installation folder, then the build path if compiled
// in. A candidate that is not executable falls through to the next, and an empty result makes
// StartWriter fail with ENOENT.
std::string CWriterClient::WriterProgram()
{
    if (const char* env = std::getenv("TANSY_XLOGWRITER"); env && Executable(env))
        return env;
    if (std::string beside = plat::Folders::Join(plat::Folders::InstallDir(), kWriterProgramName);
        Executable(beside))
        return beside;
#ifdef XLOG_WRITER_BUILD_PATH
    if (Executable(XLOG_WRITER_BUILD_PATH))
        return XLOG_WRITER_BUILD_PATH;
#endif
    return {};
}

bool CWriterClient::WriterRunning()
{
    return plat::NamedMutex::IsHeld(kWriterLockName);
}

bool CWriterClient::StartWriter(int& error)
{
    const std::string program = WriterProgram();
    if (program.empty()) {
        error = ENOENT;
        return false;
    }
    // The log writer outlives us: it must not hold our standard streams (a test runner would wait for
    // them to close), and it detaches itself so that nobody has to reap it.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string arg0 = program;
    std::string arg1 = "--detach";
    char* argv[] = {arg0.data(), arg1.data(), nullptr};
    pid_t pid = 0;
    // posix_spawn returns its error code instead of setting errno.
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        error = rc;
        return false;
    }
    // Reaps the process spawned here, so no zombie stays behind. Its exit status is not examined:
    // true means only that it was spawned, and OpenLog learns by connecting whether a log writer
    // is listening.
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return true;
}

bool CWriterClient::Exchange(const std::string& request, std::string& reply, int timeoutMs)
{
    // MSG_NOSIGNAL turns a send to a closed peer into an error return; otherwise SIGPIPE could end
    // the logging process.
    if (m_fd < 0 ||
        send(m_fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
        return false;
    pollfd p{m_fd, POLLIN, 0};
    int rc;
    // A wait interrupted by a signal starts again with the full timeout.
    while ((rc = poll(&p, 1, timeoutMs)) < 0 && errno == EINTR) {
    }
    if (rc <= 0)
        return false;
    std::string buf(kWriterMessageMax, '\0');
    // Zero bytes means the peer closed without answering, which counts as a failure just like a
    // time-out.
    const ssize_t n = recv(m_fd, buf.data(), buf.size(), 0);
    if (n <= 0)
        return false;
    reply.assign(buf.data(), static_cast<size_t>(n));
    return true;
}

int CWriterClient::OpenLog(int rawDump, const std::string& program, const std::string& configFile,
                           const std::string& section, const std::string& heldRing, std::string& ringName,
                           std::string& writerProgram, int& error)
{
    Drop();
    error = 0;
    // The log writer runs elsewhere: a configuration file named relative to our folder must say where.
    std::string config = configFile;
    // If getcwd fails, the relative name is sent unchanged.
    if (!config.empty() && config[0] != '/') {
        char cwd[4096];
        if (getcwd(cwd, sizeof(cwd)))
            config = plat::Folders::Join(cwd, config);
    }
    const std::string request =
        heldRing.empty() ? PackFields({"OPEN", std::to_string(rawDump), program, config, section})
                         : PackFields({"OPEN", std::to_string(rawDump), program, config, section, heldRing});
    const std::string socketPath = WriterSocketPath();
    const auto deadline = std::chrono::steady_clock::now() + kReachTime;
    auto lastStart = std::chrono::steady_clock::time_point{};
    for (;;) {
        m_fd = ConnectTo(socketPath);
        if (m_fd >= 0) {
            std::string reply;
            if (Exchange(request, reply, kReplyMs)) {
                const std::vector<std::string> fields = UnpackFields(reply.data(), reply.size());
                // Success needs "0", the ring name and the writer program. In any other reply a
                // first field that reads as 0 becomes 1, so a refusal never looks like success.
                if (fields.size() >= 3 && fields[0] == "0") {
                    ringName = fields[1];
                    writerProgram = fields[2];
                    return 0;
                }
                Drop();
                const int code = std::atoi(fields[0].c_str());
                return code != 0 ? code : 1;
            }
            // A log writer on its way out closes without answering: start another one.
            Drop();
        } else if (errno != ENOENT && errno != ECONNREFUSED) {
            // ENOENT means there is no socket file and ECONNREFUSED that nobody listens on it;
            // both can pass once a log writer starts. Other errors end the attempt at once.
            error = errno;
            return kUnreachable;
        }
        const auto now = std::chrono::steady_clock::now();
        // The deadline is checked only between attempts, so an Exchange waiting up to 10 s for its
        // reply can run past the 5 s limit.
        if (now >= deadline) {
            error = ETIMEDOUT;
            return kUnreachable;
        }
        // lastStart begins at the clock's epoch, so the first failed attempt starts a log writer
        // at once. If that was at 0 ms, retries follow about every 5 ms and the next start comes
        // no earlier than 500 ms.
        if (now - lastStart >= kRestartPause) {
            lastStart = now;
            if (!StartWriter(error))
                return kUnreachable;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void CWriterClient::CloseLog(const std::string& program, const std::string& ringName)
{
    std::string reply;
    // The reply's content is not used; waiting for it holds the caller until the log writer
    // answers, closes or 15 s pass. The socket is dropped in every case.
    Exchange(PackFields({"CLOSE", program, ringName}), reply, kCloseMs);
    Drop();
}

void CWriterClient::Drop()
{
    if (m_fd >= 0)
        close(m_fd);
    // Resetting to -1 lets Drop be called repeatedly and makes a later Exchange fail at once
    // instead of using a closed descriptor.
    m_fd = -1;
}

} // namespace XLOGGER
