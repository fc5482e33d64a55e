// The sync folders' state file (SyncDirStateFile.h).
#include "app/SyncDirStateFile.h"

#include "platform/core/FileIo.h"
#include "platform/core/TextCodec.h"
#include "platform/ini/IniFile.h"

#include <chrono>
#include <thread>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Turns a map of folder paths and state numbers into INI text in a locked file, and back.
// LockedFile opens and locks the file for as long as the object lives, and ReadStates parses
// whatever its descriptor gives. Read waits for the lock without a limit, ReadWithin until a
// deadline. Write builds the whole text before it opens the file, so a failure while building
// leaves the old content as it was.
constexpr char kSection[] = "SyncDir";

// Sole owner of one descriptor and the lock on it. Copying is ruled out because two owners would
// close the same descriptor twice.
class LockedFile
{
public:
    LockedFile(const std::string& path, int flags, int lockKind)
    {
        // The mode counts only when the flags hold O_CREAT. Closing on exec matters for the lock
        // too: a program started meanwhile would inherit the descriptor and keep the flock after
        // it is closed here.
        m_fd = open(path.c_str(), flags | O_CLOEXEC, 0600);
        // A file that opened but could not be locked is closed again, so a descriptor of 0 or more
        // from this constructor means both open and locked.
        if (m_fd >= 0 && flock(m_fd, lockKind) != 0) {
            close(m_fd);
            m_fd = -1;
        }
    }
    // Opened for reading; the shared lock is tried until the deadline and the file stays open either way.
    LockedFile(const std::string& path, std::chrono::steady_clock::time_point deadline, bool& locked)
    {
        locked = false;
        m_fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (m_fd < 0)
            return;
        for (;;) {
            if (flock(m_fd, LOCK_SH | LOCK_NB) == 0) {
                locked = true;
                return;
            }
            // Only a lock held elsewhere or an interrupted call is worth another try; waiting does
            // not cure other errors.
            if (errno != EWOULDBLOCK && errno != EINTR)
                return;
            // Tested after the attempt, so a timeout of 0 still tries once; the wait can run over
            // by about one sleep.
            if (std::chrono::steady_clock::now() >= deadline)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    ~LockedFile()
    {
        if (m_fd >= 0)
            close(m_fd); // also releases the lock
    }
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;
    int Fd() const { return m_fd; }

private:
    int m_fd = -1;
};

SyncDirStates ReadStates(int fd)
{
    SyncDirStates states;
    if (fd < 0)
        return states;
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(n));
    plat::IniFile ini;
    ini.Parse(text);
    const int count = ini.GetInt(kSection, "FileCount", 0);
    for (int i = 0; i < count; ++i) {
        std::string name;
        // An index without a name is skipped and the rest still read: with FileCount 3 and no
        // 1_FileName, entries 0 and 2 are returned. A path listed twice keeps its later state.
        if (!ini.Find(kSection, std::to_string(i) + "_FileName", name))
            continue;
        states[plat::TextCodec::AnsiToUtf16(name)] =
            ini.GetInt(kSection, std::to_string(i) + "_FileState", 0);
    }
    return states;
}

} // namespace

SyncDirStates CSyncDirStateFile::Read() const
{
    LockedFile file(m_path, O_RDONLY, LOCK_SH);
    return ReadStates(file.Fd());
}

SyncDirStates CSyncDirStateFile::ReadWithin(int timeoutMs, bool* locked) const
{
    bool had = false;
    LockedFile file(m_path, std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs), had);
    if (locked)
        *locked = had;
    return ReadStates(file.Fd());
}

bool CSyncDirStateFile::Write(const SyncDirStates& states) const
{
    plat::IniFile ini;
    if (ini.SetString(kSection, "FileCount", std::to_string(states.size())) != 0)
        return false;
    int i = 0;
    // The index follows the map's order, so the paths are numbered in ascending order from 0: two
    // folders give the indexes 0 and 1 and a FileCount of 2.
    for (const auto& [path, state] : states) {
        if (ini.SetString(kSection, std::to_string(i) + "_FileName", plat::TextCodec::Utf16ToAnsi(path)) !=
                0 ||
            ini.SetString(kSection, std::to_string(i) + "_FileState", std::to_string(state)) != 0)
            return false;
        ++i;
    }
    // Opened without O_TRUNC, which would empty the file before the lock is had, under a reader
    // that still holds its shared lock.
    LockedFile file(m_path, O_RDWR | O_CREAT, LOCK_EX);
    // Emptying does not move the file offset, which is still 0 from the open, so the text starts
    // at the beginning.
    return file.Fd() >= 0 && ftruncate(file.Fd(), 0) == 0 && plat::WriteAll(file.Fd(), ini.Text()) == 0;
}
