// Folders, names, frames and bounded socket I/O of the local endpoints (EndpointWire.h).
#include "platform/endpoint/EndpointWire.h"

#include "platform/core/Folders.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace plat::endpoint {

namespace {

// A deadline already past gives 0, which makes poll check once without waiting. The cap keeps a
// distant deadline within poll's int.
int RemainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() <= 0 ? 0 : static_cast<int>(std::min<long long>(left.count(), 1 << 30));
}

// 0 when fd is ready for `events` before the deadline, else ETIMEDOUT or poll's errno.
int WaitReady(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        pollfd p{fd, events, 0};
        // The remaining time is worked out anew on each round, so interruptions by signals do not
        // extend the deadline.
        const int n = poll(&p, 1, RemainingMs(deadline));
        // Also reached when poll reports only an error or a hang-up; the caller's next send or
        // recv then returns the actual cause.
        if (n > 0)
            return 0;
        if (n == 0)
            return ETIMEDOUT;
        if (errno != EINTR)
            return errno;
    }
}

// A socket address for folder/name. A path longer than sun_path goes through a descriptor of the
// folder (/proc/self/fd/N/name), which dirFd then holds open for the caller to close.
bool MakeAddress(const std::string& folder, const std::string& name, sockaddr_un& addr, int& dirFd)
{
    addr = {};
    addr.sun_family = AF_UNIX;
    dirFd = -1;
    std::string path = Folders::Join(folder, name);
    // ">=" because the terminating zero must fit too: with the 108 bytes of sun_path on Linux, a
    // path may have 107.
    if (path.size() >= sizeof(addr.sun_path)) {
        dirFd = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (dirFd < 0)
            return false;
        path = "/proc/self/fd/" + std::to_string(dirFd) + "/" + name;
        if (path.size() >= sizeof(addr.sun_path)) {
            close(dirFd);
            dirFd = -1;
            errno = ENAMETOOLONG;
            return false;
        }
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Keeps the folder's descriptor open until connect or bind has used the /proc path, and closes it
// on every way out. A value of -1 means the path was short enough to need none.
class DirFdCloser
{
public:
    explicit DirFdCloser(int& fd) : m_fd(fd) {}
    ~DirFdCloser()
    {
        if (m_fd >= 0)
            close(m_fd);
    }

private:
    int& m_fd;
};

// A fresh non-blocking stream socket and the address of folder/name for it (see MakeAddress for
// dirFd); -1 with errno when either cannot be had.
int SocketFor(const std::string& folder, const std::string& name, sockaddr_un& addr, int& dirFd)
{
    if (!MakeAddress(folder, name, addr, dirFd))
        return -1;
    return socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
}

} // namespace

std::string ClassFolder(const std::string& className)
{
    return Folders::Join(Folders::Join(Folders::RuntimeDir(), "endpoints"), Folders::SafeName(className));
}

bool MakeClassFolder(const std::string& folder)
{
    // The parent is made first, as a directory can only be created inside an existing one. A
    // folder without a slash is refused.
    const size_t slash = folder.rfind('/');
    return slash != std::string::npos && Folders::MakePrivateDir(folder.substr(0, slash)) &&
           Folders::MakePrivateDir(folder);
}

std::vector<std::string> EndpointNames(const std::string& folder)
{
    std::vector<std::string> names;
    for (std::string& name : Folders::Names(folder)) {
        // A name needs at least five characters before its last five can be compared with ".sock".
        if (name[0] == '.' || name.size() < 5 || name.compare(name.size() - 5, 5, ".sock") != 0)
            continue;
        names.push_back(std::move(name));
    }
    // Names begin with their creation time, so descending order puts the newest endpoint first.
    std::sort(names.begin(), names.end(), std::greater<>());
    return names;
}

std::string NewEndpointName()
{
    static std::atomic<unsigned> sequence{0};
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    const unsigned long long ns = static_cast<unsigned long long>(ts.tv_sec) * 1000000000ull +
                                  static_cast<unsigned long long>(ts.tv_nsec);
    char buf[80];
    // Sixteen zero-padded hex digits make text order equal to time order. The process id and the
    // sequence number keep names apart that were made in the same nanosecond.
    std::snprintf(buf, sizeof(buf), "%016llx-%d-%u.sock", ns, static_cast<int>(getpid()), sequence++);
    return buf;
}

std::string EncodeRequest(RequestKind kind, const CopyData& msg, std::string_view title)
{
    RequestHead head{};
    head.magic = kRequestMagic;
    head.kind = static_cast<uint32_t>(kind);
    head.dwData = msg.dwData;
    head.wParam = msg.wParam;
    head.titleLen = static_cast<uint32_t>(title.size());
    head.dataLen = static_cast<uint32_t>(msg.bytes.size());
    // The head goes out as its memory image, which suits two ends on one machine. Title and
    // payload follow without separators; the two lengths mark where each ends.
    std::string out(reinterpret_cast<const char*>(&head), sizeof(head));
    out.append(title);
    out.append(msg.bytes);
    return out;
}

int ConnectTo(const std::string& folder, const std::string& name, Clock::time_point deadline)
{
    sockaddr_un addr;
    int dirFd = -1;
    const int fd = SocketFor(folder, name, addr, dirFd);
    // Set up before fd is tested, because the folder may have been opened even though the socket
    // could not be made.
    DirFdCloser closer(dirFd);
    if (fd < 0)
        return -1;
    // A Unix stream socket connects at once or refuses; EAGAIN means the listener's queue is full.
    for (auto pause = std::chrono::milliseconds(1);;
         pause = std::min(pause * 2, std::chrono::milliseconds(20))) {
        if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0)
            return fd;
        if (errno == EINTR)
            continue;
        // The deadline is looked at only after an attempt, so even a time-out of 0 tries once.
        // EAGAIN gets here only when time is up and so becomes ETIMEDOUT; ECONNREFUSED passes
        // unchanged, and Exchange takes it as the sign of a dead receiver.
        if (errno != EAGAIN || Clock::now() >= deadline) {
            // Saved first, since close may overwrite errno.
            const int err = errno == EAGAIN ? ETIMEDOUT : errno;
            close(fd);
            errno = err;
            return -1;
        }
        // Pauses grow 1, 2, 4, 8, 16 and then stay at 20 ms, shortened near the end so as not to
        // sleep past the deadline.
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - Clock::now()));
    }
}

int ListenAt(const std::string& folder, const std::string& name)
{
    sockaddr_un addr;
    int dirFd = -1;
    const int fd = SocketFor(folder, name, addr, dirFd);
    DirFdCloser closer(dirFd);
    if (fd < 0)
        return -1;
    // bind creates the socket file and fails if the name is already taken, hence the unique names
    // of NewEndpointName. Once the queue of waiting connections is full, ConnectTo sees EAGAIN.
    if (bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0 || listen(fd, 64) != 0) {
        const int err = errno;
        close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

int SendAll(int fd, std::string_view data, Clock::time_point deadline)
{
    while (!data.empty()) {
        // MSG_NOSIGNAL turns a write to a closed peer into EPIPE; otherwise SIGPIPE would by
        // default end the process.
        const ssize_t n = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n > 0) {
            data.remove_prefix(static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            return errno == EPIPE ? ECONNRESET : errno;
        // Waits only when the socket's buffer is full; a request that fits goes out without a
        // poll.
        if (const int rc = WaitReady(fd, POLLOUT, deadline))
            return rc;
    }
    return 0;
}

int ReadExact(int fd, void* buffer, size_t size, Clock::time_point deadline)
{
    char* out = static_cast<char*>(buffer);
    while (size > 0) {
        // Reading comes before waiting, so bytes that have already arrived are taken even after
        // the deadline. Exchange relies on this to collect a refusal after a failed send.
        const ssize_t n = recv(fd, out, size, 0);
        if (n > 0) {
            out += n;
            size -= static_cast<size_t>(n);
            continue;
        }
        // The peer closed before size bytes came; the buffer may then be partly filled.
        if (n == 0)
            return ECONNRESET;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN)
            return errno;
        if (const int rc = WaitReady(fd, POLLIN, deadline))
            return rc;
    }
    return 0;
}

bool PeerUid(int fd, uid_t& uid)
{
    ucred cred{};
    socklen_t len = sizeof(cred);
    // The kernel recorded these credentials when the connection was set up, so the peer need not
    // send anything. On failure uid stays untouched.
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof(cred))
        return false;
    uid = cred.uid;
    return true;
}

} // namespace plat::endpoint
