// The course of one MMS file through the parser (CMMSPduParser.h): the file into the input buffer,
// the headers and their mandatory fields, the body of a sent or retrieved message, and its parts into
// files beside the MMS file.
#include "CMMSPduParser.h"

#include "automation/CFileLogger.h"

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kSendReq = 0x80;
constexpr int kRetrieveConf = 0x84;

// The file's bytes; false with a DEBUG line when it cannot be opened, is empty or cannot be held.
bool ReadMmsFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        MOSSEL_LOG_DEBUG("CMMSPduParser::Parse, open %s failed!", path.c_str());
        return false;
    }
    struct stat st = {};
    const long long size =
        ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? static_cast<long long>(st.st_size) : 0;
    if (size <= 0) {
        MOSSEL_LOG_DEBUG("CMMSPduParser::Parse, file size is %lld!", size);
        ::close(fd);
        return false;
    }
    try {
        bytes.assign(static_cast<size_t>(size), 0);
    } catch (const std::bad_alloc&) {
        MOSSEL_LOG_DEBUG("CMMSPduParser::Parse, new BYTE failed!");
        ::close(fd);
        return false;
    }
    // A file that shrank since fstat keeps zeros at its end, as a read into a zeroed buffer does.
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
    }
    ::close(fd);
    return true;
}

} // namespace

bool CMMSPduParser::Parse(const char* path, std::vector<std::string>& list)
{
    if (!path) {
        MOSSEL_LOG_DEBUG("CMMSPduParser::Parse, filename is NULL!");
        return false;
    }
    m_path = path;
    const bool parsed = ParseLoaded(m_path, list);
    m_buffer.clear();
    m_buffer.shrink_to_fit();
    m_end = nullptr;
    return parsed;
}

bool CMMSPduParser::ParseLoaded(const std::string& path, std::vector<std::string>& list)
{
    std::vector<uint8_t> bytes;
    if (!ReadMmsFile(path, bytes))
        return false;
    Cursor cursor = LoadBuffer(std::move(bytes));

    m_headers.clear();
    if (!parseHeaders(cursor)) {
        MOSSEL_LOG_DEBUG("CMMSPduParser::Parse, call parseHeaders failed!");
        return false;
    }
    const int type = m_headers.octetOf(0x8C);
    if (!checkMandatoryHeader(m_headers)) {
        MOSSEL_LOG_DEBUG("CMMSPduParser::Parse, call checkMandatoryHeader failed!");
        return false;
    }
    CPduBody body;
    if (type == kSendReq || type == kRetrieveConf)
        body = parseMultipartBody(cursor);
    if (body.partCount() == 0) {
        MOSSEL_LOG_DEBUG("CMMSPduParser::Parse, attachment count is %d!", body.partCount());
        return false;
    }
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return false;
    body.writePartToAttachFile(path.substr(0, slash + 1));
    body.collectPartFiles(path, list);
    return true;
}
