// Whole-file replacement through a temporary file (see AtomicFile.h).
#include "localcloud/store/AtomicFile.h"

#include <fcntl.h>
#include <unistd.h>

namespace localcloud {

bool WriteFileAtomic(const std::string& path, const std::string& text, mode_t mode)
{
    const std::string temp = path + ".tmp";
    unlink(temp.c_str());
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    const bool ok =
        write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && fsync(fd) == 0;
    close(fd);
    if (!ok || rename(temp.c_str(), path.c_str()) != 0) {
        unlink(temp.c_str());
        return false;
    }
    return true;
}

} // namespace localcloud
