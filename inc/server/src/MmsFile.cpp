// CMmsFile: the whole-or-nothing write of a saved MMS part (see MmsFile.h).
#include "inc/server/src/MmsFile.h"

#include "platform/core/FileIo.h"

#include <atomic>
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

} // namespace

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
