// CBehaviorLog: appends, claims and settles of Behavior.log under the process mutex and the file lock.
#include "inc/server/src/BehaviorLog.h"

#include "platform/core/FileIo.h"
#include "platform/core/Folders.h"
#include "service/Log.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kLogName = "Behavior.log";
constexpr const char* kPendingName = "Behavior.log.pending";
constexpr const char* kLockName = ".Behavior.log.lock";
constexpr const char* kFlushLockName = ".Behavior.log.flush";
constexpr const char* kLineEnd = "\r\n";

// Created while the library loads and never destroyed before the process ends, so an init after a
// sign-in can never replace it under a thread that holds it.
std::mutex g_behaviorLock;

int OpenLockFile(const std::string& path)
{
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
}

// The threads of this process, then the other processes: held for the scope.
class CLogGuard
{
public:
    explicit CLogGuard(const std::string& lockPath) : m_lock(g_behaviorLock), m_fd(OpenLockFile(lockPath))
    {
        while (m_fd >= 0 && ::flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                ::close(m_fd);
                m_fd = -1;
            }
        }
    }
    ~CLogGuard()
    {
        if (m_fd >= 0)
            ::close(m_fd); // releases the flock
    }
    CLogGuard(const CLogGuard&) = delete;
    CLogGuard& operator=(const CLogGuard&) = delete;

    bool Held() const { return m_fd >= 0; }

private:
    std::lock_guard<std::mutex> m_lock;
    int m_fd;
};

// Appends data to the file at path; a part written before a failure is cut off again.
bool AppendFile(const std::string& path, const std::string& data, long long* sizeAfter = nullptr)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    struct stat st
    {
    };
    bool ok = ::fstat(fd, &st) == 0;
    const off_t before = st.st_size;
    if (ok && plat::WriteAll(fd, data) != 0) {
        if (::ftruncate(fd, before) != 0)
            CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, "CBehaviorLog", "%s cannot be cut back",
                                  path.c_str());
        ok = false;
    }
    if (ok && sizeAfter) {
        ok = ::fstat(fd, &st) == 0;
        *sizeAfter = st.st_size;
    }
    return ::close(fd) == 0 && ok;
}

bool ReadFile(const std::string& path, std::string& text)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    text.clear();
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return true;
}

bool Exists(const std::string& path)
{
    struct stat st
    {
    };
    return ::lstat(path.c_str(), &st) == 0;
}

} // namespace

CBehaviorLog::CBehaviorLog(std::string folder)
    : m_folder(std::move(folder)), m_path(plat::Folders::Join(m_folder, kLogName))
{
    plat::Folders::MakeDirs(m_folder);
}

std::string CBehaviorLog::DefaultFolder()
{
    return plat::Folders::Join(plat::Folders::DocumentsDir(), "Tansy");
}

long long CBehaviorLog::Append(const std::string& line)
{
    CLogGuard guard(plat::Folders::Join(m_folder, kLockName));
    long long size = -1;
    if (!guard.Held() || !AppendFile(m_path, line + kLineEnd, &size))
        return -1;
    return size;
}

bool CBehaviorLog::Claim(tagBehaviorPending& pending, std::vector<std::string>& lines)
{
    CLogGuard guard(plat::Folders::Join(m_folder, kLockName));
    if (!guard.Held())
        return false;
    const int flushLock = OpenLockFile(plat::Folders::Join(m_folder, kFlushLockName));
    if (flushLock < 0)
        return false;
    if (::flock(flushLock, LOCK_EX | LOCK_NB) != 0) { // another flush is on its way
        ::close(flushLock);
        return false;
    }
    const std::string pendingPath = plat::Folders::Join(m_folder, kPendingName);
    bool ready = false;
    if (Exists(pendingPath)) {
        // Left by a flush whose process ended before it settled: its lines go out again, with ours.
        std::string text;
        ready = !Exists(m_path) ||
                (ReadFile(m_path, text) && AppendFile(pendingPath, text) && ::unlink(m_path.c_str()) == 0);
    } else {
        ready = ::rename(m_path.c_str(), pendingPath.c_str()) == 0;
    }
    std::string text;
    if (!ready || !ReadFile(pendingPath, text)) {
        ::close(flushLock);
        return false;
    }
    lines = SplitLines(text);
    pending.strPath = pendingPath;
    pending.hFlushLock = flushLock;
    return true;
}

// Puts lines in front of what the log holds now, so the log stays in the order the records were made:
// the whole text goes to a temporary file that then replaces the log.
bool CBehaviorLog::PutBack(const std::string& lines)
{
    std::string current;
    if (Exists(m_path) && !ReadFile(m_path, current))
        return false;
    const std::string temp = m_path + ".tmp";
    ::unlink(temp.c_str());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool written = plat::WriteAll(fd, lines + current) == 0 && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !written || ::rename(temp.c_str(), m_path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

void CBehaviorLog::Settle(tagBehaviorPending& pending, const std::vector<std::string>& failed)
{
    {
        CLogGuard guard(plat::Folders::Join(m_folder, kLockName));
        std::string back;
        for (const std::string& line : failed)
            back += line + kLineEnd;
        if (guard.Held() && (back.empty() || PutBack(back)))
            ::unlink(pending.strPath.c_str());
        else
            CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, "CBehaviorLog::Settle",
                                  "%zu records cannot go back into %s; %s stays for the next flush",
                                  failed.size(), m_path.c_str(), pending.strPath.c_str());
    }
    Release(pending);
}

void CBehaviorLog::Release(tagBehaviorPending& pending)
{
    if (pending.hFlushLock >= 0)
        ::close(pending.hFlushLock); // releases the flush lock
    pending.hFlushLock = -1;
}

std::vector<std::string> CBehaviorLog::SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t at = text.find(kLineEnd); at != std::string::npos; at = text.find(kLineEnd, from)) {
        lines.push_back(text.substr(from, at - from));
        from = at + 2;
    }
    return lines;
}
