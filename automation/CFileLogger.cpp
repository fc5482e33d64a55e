// Mossel's log (CFileLogger.h). A line is
//   <yyyy-mm-dd hh:mm:ss.mmm> <[LEVEL]> <message>CR LF                       threshold 2 and above
//   <yyyy-mm-dd hh:mm:ss.mmm> <[LEVEL]> <function> <file>:<line> <message>CR LF   thresholds 0 and 1
// written as bytes (no line-end translation), flushed at once, then the file's size checked.
#include "CFileLogger.h"

#include "Public/inc/Untils/UntilsConst.h"
#include "platform/registry/RegKey.h"

#include <cerrno>
#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Filters, formats and appends log lines, and moves the file aside once it has grown to its limit.
// Debug, Info and Error all pass through Write, which uses the source position left by the last
// SetSource call, so that call must come directly before. Open sets the threshold, limits and path
// that Write and Rotate work with. Until it succeeds no line is stored, though errors still set
// the registry flag.
constexpr const char* kLevelNames[] = {"[TRACE]", "[DEBUG]", "[INFO]", "[WARN]", "[ERROR]", "[FATAL]"};
constexpr size_t kMaxSourceFile = 299;
constexpr size_t kMaxFunction = 49;

std::string TimeStamp()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    const size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    // The date and time take 19 characters and the milliseconds four more, which fits the 32 bytes
    // with the terminator.
    std::snprintf(text + n, sizeof text - n, ".%03d", static_cast<int>(millis));
    return text;
}

std::string Format(const char* format, va_list args)
{
    va_list copy;
    // The measuring pass uses up its argument list, so it gets a copy and args stays fresh for the
    // second pass.
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length <= 0)
        return {};
    // One byte more than the text, for the terminator vsnprintf writes; the resize below cuts it
    // off again.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<size_t>(length));
    return text;
}

std::string Numbered(const std::string& path, int i)
{
    return path + "." + std::to_string(i);
}

bool Missing(const std::string& path)
{
    struct stat st{};
    // Only a name that surely does not exist counts as missing. Any other stat error, such as a
    // denied folder, makes it count as taken.
    return ::stat(path.c_str(), &st) != 0 && errno == ENOENT;
}

std::FILE* OpenForAppend(const std::string& path)
{
    // The log is the user's own: created readable by the user alone.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    std::FILE* file = ::fdopen(fd, "ab");
    // The descriptor passes to the stream only when fdopen succeeds; otherwise it has to be closed
    // here.
    if (!file)
        ::close(fd);
    return file;
}

} // namespace

CFileLogger::~CFileLogger()
{
    if (m_file)
        std::fclose(m_file);
}

CFileLogger& CFileLogger::Instance()
{
    static CFileLogger logger;
    return logger;
}

int CFileLogger::Open(const std::string& path, int threshold, int sizeLimitMB, bool rotateByCount, int fileCount)
{
    m_threshold = threshold < kTrace || threshold > kFatal ? kNothing : threshold;
    m_sizeLimitMB = sizeLimitMB;
    m_rotateByCount = rotateByCount;
    m_fileCount = fileCount;
    m_path = path;
    if (m_file)
        std::fclose(m_file);
    m_file = OpenForAppend(m_path);
    return m_file ? 0 : -1;
}

void CFileLogger::SetSource(const char* file, int line, const char* function)
{
    // A null pointer becomes an empty text, since std::string cannot be assigned from null.
    m_sourceFile.assign(file ? file : "");
    if (m_sourceFile.size() > kMaxSourceFile)
        m_sourceFile.resize(kMaxSourceFile);
    m_line = line;
    m_function.assign(function ? function : "");
    if (m_function.size() > kMaxFunction)
        m_function.resize(kMaxFunction);
}

void CFileLogger::Debug(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Write(kDebug, format, args);
    va_end(args);
}

void CFileLogger::Info(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Write(kInfo, format, args);
    va_end(args);
}

void CFileLogger::Error(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Write(kError, format, args);
    va_end(args);
}

void CFileLogger::SwapNibbles(std::string& bytes)
{
    for (char& c : bytes) {
        // Unsigned, because shifting a negative char right would fill the upper half with ones.
        // 0xE6 becomes 0x6E: the cast drops what the left shift pushed above eight bits.
        const auto b = static_cast<unsigned char>(c);
        c = static_cast<char>(static_cast<unsigned char>((b << 4) | (b >> 4)));
    }
}

void CFileLogger::Write(Level level, const char* format, va_list args)
{
    if (level >= m_threshold && m_file) {
        std::string message = Format(format, args) + "\r\n";
        std::string prefix = TimeStamp() + " " + kLevelNames[level] + " ";
        if (m_threshold <= kDebug)
            prefix += m_function + " " + m_sourceFile + ":" + std::to_string(m_line) + " ";
        SwapNibbles(prefix);
        SwapNibbles(message);
        std::fwrite(prefix.data(), 1, prefix.size(), m_file);
        std::fwrite(message.data(), 1, message.size(), m_file);
        std::fflush(m_file);
        struct stat st{};
        // The size is checked after the write, so a file can pass the limit by part of its last
        // line. A limit of 5 means 5242880 bytes; the 64-bit product keeps limits of 2048 MB and
        // more from overflowing an int.
        if (::fstat(::fileno(m_file), &st) == 0 &&
            static_cast<int64_t>(st.st_size) >= static_cast<int64_t>(m_sizeLimitMB) * (1 << 20))
            Rotate();
    }
    // Stands outside the threshold test, so an error that is filtered out still raises the flag.
    if (level == kError)
        RaiseUploadFlag();
}

// Moves the full log to a numbered name and opens a new one; m_file must be open on entry. The
// count includes the live log, so 3 allows ".1" and ".2", and the first free number is taken.
void CFileLogger::Rotate()
{
    std::fclose(m_file);
    m_file = nullptr;
    const int count = m_rotateByCount ? m_fileCount : 2;
    std::string target;
    for (int i = 1; i < count && target.empty(); ++i)
        if (Missing(Numbered(m_path, i)))
            target = Numbered(m_path, i);
    // With all numbers taken, ".1" is the oldest: for a count of 3 it is removed, ".2" becomes
    // ".1" and the log becomes ".2". Moving upwards from 2 keeps each rename's target free. A
    // count below 2 has no numbered names, so the log is only reopened.
    if (target.empty() && count >= 2) {
        std::remove(Numbered(m_path, 1).c_str());
        for (int j = 2; j < count; ++j)
            std::rename(Numbered(m_path, j).c_str(), Numbered(m_path, j - 1).c_str());
        target = Numbered(m_path, count - 1);
    }
    // A failed rename leaves the file under its old name: it keeps growing and the next line tries again.
    if (!target.empty())
        std::rename(m_path.c_str(), target.c_str());
    // If this fails, m_file is null and Write stores nothing more until Open succeeds.
    m_file = OpenForAppend(m_path);
}

void CFileLogger::RaiseUploadFlag()
{
    plat::RegKey key;
    if (key.Create(plat::RegHive::LocalMachine, TANSY_REG_KEY) != plat::kErrorSuccess)
        return;
    key.SetString("UpLoadLog", "1");
}
