/*
 * Appends the library's own error lines to a text file that the first report opens and that
 * rotates by size into numbered backups. Report formats the time first, then takes m_lock, opens
 * the file, rotates it when it has grown too large and writes one line. OpenLocked, RotateLocked
 * and BackupPath take no lock themselves and use m_path as it stands, so their callers hold
 * m_lock. ReportError sends everything to the one process-wide instance.
 */
#include "Logger/ErrorLog.h"

#include "Logger/XLogSystem.h"
#include "platform/core/Folders.h"

#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace XLOGGER {

namespace {

bool IsFile(const std::string& path)
{
    struct stat st
    {
    };
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

std::string CErrorLog::DefaultPath()
{
    std::string exe = HostProgramPath();
    if (exe.empty())
        exe = "program";
    const size_t slash = exe.rfind('/');
    // "/opt/app/tool" gives "/opt/app", "/tool" keeps the slash and gives "/", and a bare "tool"
    // gives ".".
    const std::string folder = slash == std::string::npos ? "." : exe.substr(0, slash == 0 ? 1 : slash);
    std::string name = slash == std::string::npos ? exe : exe.substr(slash + 1);
    // Everything from the last '.' of the name gives way to "Log.txt"; Linux programs mostly have none.
    if (const size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0)
        name.erase(dot);
    name += "Log.txt";
    if (access(folder.c_str(), W_OK) == 0)
        return plat::Folders::Join(folder, name);
    const std::string fallback = plat::Folders::Join(plat::Folders::DataDir(), "Tansy/log");
    plat::Folders::MakeDirs(fallback, 0700);
    return plat::Folders::Join(fallback, name);
}

CErrorLog& CErrorLog::Instance()
{
    static CErrorLog* log = new CErrorLog(DefaultPath());
    return *log;
}

CErrorLog::CErrorLog(std::string path) : m_path(std::move(path)) {}

CErrorLog::~CErrorLog()
{
    if (m_file)
        fclose(m_file);
}

void CErrorLog::SetPath(const std::string& path)
{
    std::lock_guard lock(m_lock);
    if (m_file)
        fclose(m_file);
    m_file = nullptr;
    // Forces the next OpenLocked to count the backups that lie beside the new path.
    m_backupCount = -1;
    m_path = path.empty() ? DefaultPath() : path;
}

void CErrorLog::Flush()
{
    std::lock_guard lock(m_lock);
    if (m_file)
        fflush(m_file);
}

std::string CErrorLog::Path() const
{
    std::lock_guard lock(m_lock);
    return m_path;
}

std::string CErrorLog::BackupPath(int k) const
{
    const size_t slash = m_path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : m_path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? m_path : m_path.substr(slash + 1);
    // The number goes before the file name, not the path: "/tmp/toolLog.txt" with k = 2 becomes
    // "/tmp/2_toolLog.txt", so a rotation renames within one folder.
    return folder + std::to_string(k) + "_" + name;
}

bool CErrorLog::OpenLocked()
{
    if (m_file)
        return true;
    if (m_backupCount < 0) {
        m_backupCount = 0;
        // The count is one past the highest backup found, so gaps below it are taken as used: with
        // only "3_" present it becomes 4.
        for (int k = kBackups - 1; k >= 0; --k) {
            if (IsFile(BackupPath(k))) {
                m_backupCount = k + 1;
                break;
            }
        }
    }
    const int fd = open(m_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    m_file = fdopen(fd, "ab");
    if (!m_file) {
        // A failed fdopen leaves the descriptor with the caller, so it has to be closed here.
        close(fd);
        return false;
    }
    struct stat st
    {
    };
    // What earlier runs wrote counts towards the rotation limit.
    m_size = fstat(fd, &st) == 0 ? st.st_size : 0;
    return true;
}

void CErrorLog::RotateLocked()
{
    // Backup 0 is the oldest. With all five taken it is removed, 1 to 4 move down to 0 to 3, and
    // the current file becomes 4.
    if (m_backupCount >= kBackups) {
        std::remove(BackupPath(0).c_str());
        for (int k = 1; k < kBackups; ++k)
            std::rename(BackupPath(k).c_str(), BackupPath(k - 1).c_str());
        m_backupCount = kBackups - 1;
    }
    // Needs an open file. The stream is closed before the rename, as it would otherwise go on
    // writing into the backup.
    fclose(m_file);
    m_file = nullptr;
    std::rename(m_path.c_str(), BackupPath(m_backupCount).c_str());
    ++m_backupCount;
    OpenLocked();
}

void CErrorLog::Report(const char* text, const char* sourceFile, int line, bool flush)
{
    char cut[kTextLimit];
    if (!text)
        text = "";
    if (strnlen(text, kTextLimit) >= kTextLimit) {
        memcpy(cut, text, 508);
        // 508 bytes of text, three dots and the terminator fill the 512 bytes of cut.
        memcpy(cut + 508, "...", 4);
        text = cut;
    }
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    localtime_r(&ts.tv_sec, &local);

    std::lock_guard lock(m_lock);
    if (!OpenLocked())
        return;
    // Tested before the write, so a file may pass the limit by its last line.
    if (m_size > kRotateSize) {
        RotateLocked();
        if (!m_file)
            return;
    }
    const int n = fprintf(m_file, "%04d/%02d/%02d %02d:%02d:%02d %03d %s [%s %d]\r\n", local.tm_year + 1900,
                          local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                          static_cast<int>(ts.tv_nsec / 1000000), text, sourceFile ? sourceFile : "", line);
    if (n > 0)
        m_size += n;
    if (flush)
        fflush(m_file);
}

void ReportError(const char* text, const char* sourceFile, int line, int flush)
{
    CErrorLog::Instance().Report(text, sourceFile, line, flush != 0);
}

std::string SystemErrorText(int code)
{
    char buf[1024];
    // This form of strerror_r returns the text by pointer and may leave buf unused, so only msg is
    // read.
    const char* msg = strerror_r(code, buf, sizeof(buf));
    if (!msg || !*msg)
        return "HRESULT:" + std::to_string(code);
    std::string text(msg);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
        text.pop_back();
    return text;
}

} // namespace XLOGGER
