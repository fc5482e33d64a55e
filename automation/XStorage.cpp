// A local file as text (XStorage.h).
//
// The page's host reads its own local files through this; the path is trusted as the page is. What
// is read is bounded: only a regular file (a folder, a pipe or a device cannot be opened as one), and
// at most kMaxFileBytes, so a large file is refused rather than read cut or held whole in memory.
#include "XStorage.h"

#include "CFileLogger.h"
#include "ScriptArgs.h"

#include "platform/com/BStr.h"
#include "platform/core/TextCodec.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr off_t kMaxFileBytes = 64 * 1024 * 1024;

bool IsUtf8Name(std::u16string_view cp)
{
    std::u16string upper(cp);
    for (char16_t& c : upper)
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - u'a' + u'A');
    return upper == u"UTF-8" || upper == u"UTF8";
}

// Up to size bytes of the file; false when it cannot be opened as a regular file or read.
bool ReadBytes(const std::string& path, off_t size, std::string& bytes)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st
    {
    };
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return false;
    }
    bytes.resize(static_cast<size_t>(size));
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    close(fd);
    // A file that shrank since its size was taken ends where the read ended.
    bytes.resize(done);
    return true;
}

// The bytes as a text-mode stream delivers them: everything from the first Ctrl-Z on is gone and each
// CR LF pair is one LF; a CR alone stays. The text then ends at its first zero byte.
std::string TextModeBytes(std::string_view raw)
{
    raw = raw.substr(0, raw.find('\x1A'));
    raw = raw.substr(0, raw.find('\0'));
    std::string text;
    text.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i)
        if (raw[i] != '\r' || i + 1 == raw.size() || raw[i + 1] != '\n')
            text.push_back(raw[i]);
    return text;
}

} // namespace

HRESULT CXStorage::getFileAsText(BSTR path, BSTR cp, BSTR* retVal)
{
    static constexpr const char* kFunction = "CXStorage::getFileAsText";
    if (!retVal)
        return E_POINTER;
    *retVal = nullptr;
    const std::string file = mossel::PathText(path);
    struct stat st
    {
    };
    if (file.empty() || stat(file.c_str(), &st) != 0)
        return S_OK;
    if (st.st_size > kMaxFileBytes) {
        MOSSEL_LOG_NAMED(kFunction, Error, "File(%s) is too large: %lld bytes", file.c_str(),
                         static_cast<long long>(st.st_size));
        return S_OK;
    }
    std::string bytes;
    if (!ReadBytes(file, st.st_size, bytes)) {
        MOSSEL_LOG_NAMED(kFunction, Error, "Open file(%s) failed!", file.c_str());
        return S_OK;
    }
    const std::string text = TextModeBytes(bytes);
    const std::u16string wide = IsUtf8Name(plat::BStrView(cp)) ? plat::TextCodec::Utf8ToUtf16(text)
                                                               : plat::TextCodec::AnsiToUtf16(text);
    // An empty file is an empty string, not null.
    *retVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    return *retVal ? S_OK : E_OUTOFMEMORY;
}
