// CMmsFile: decoding and the whole-or-nothing write of a saved MMS part (see MmsFile.h).
#include "inc/server/src/MmsFile.h"

#include "inc/toolsHelp/Base64.h"
#include "platform/core/FileIo.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <unistd.h>

namespace {

std::atomic<unsigned> g_tempCounter{0};

// A name of our own beside the part's file; the dot keeps it out of sight while it is written.
std::string TempName(const std::string& folder)
{
    static const unsigned seed = std::random_device{}();
    char name[64];
    std::snprintf(name, sizeof name, "/.mms-%d-%08x-%u.part", static_cast<int>(::getpid()), seed,
                  g_tempCounter.fetch_add(1));
    return folder + name;
}

// The alphabet throughout, "=" only as the padding of the last group.
bool IsBase64(const std::string& text)
{
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        const char c = text[i];
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/')
            continue;
        if (c != '=' || i + 2 < n || (i + 2 == n && text[n - 1] != '='))
            return false;
    }
    return true;
}

} // namespace

bool CMmsFile::Decode(const std::string& base64, std::string& bytes)
{
    if (base64.empty()) {
        bytes.clear();
        return true;
    }
    if (base64.size() % 4 != 0 || !IsBase64(base64))
        return false;
    char* buffer = nullptr;
    if (!CBase64::AllocDecodeBuffer(base64.c_str(), &buffer) || !buffer)
        return false;
    size_t expected = base64.size() / 4 * 3;
    if (base64.back() == '=')
        expected -= base64[base64.size() - 2] == '=' ? 2 : 1;
    // DecodeBinary stops at a NUL and gives 0 for a character outside the alphabet: any shortfall means
    // the text was not all Base64.
    const int count = CBase64::DecodeBinary(base64.c_str(), buffer);
    const bool whole = count >= 0 && static_cast<size_t>(count) == expected;
    if (whole)
        bytes.assign(buffer, expected);
    CBase64::FreeDecodeBuffer(buffer);
    return whole;
}

bool CMmsFile::Write(const std::string& path, const std::string& bytes)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return false;
    const std::string folder = path.substr(0, slash);
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = TempName(folder);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    const bool written = plat::WriteAll(fd, bytes) == 0 && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    // An existing file of the part's name is replaced: a fetched message's parts are always current.
    if (written && closed && ::rename(temp.c_str(), path.c_str()) == 0)
        return true;
    ::unlink(temp.c_str());
    return false;
}
