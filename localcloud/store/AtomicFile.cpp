// Whole-file reading, and replacement through a temporary file (see AtomicFile.h).
#include "localcloud/store/AtomicFile.h"

#include "platform/core/FileIo.h"

#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace localcloud {

// Reads whole files through a stream, and replaces them by writing path + ".tmp" and renaming it
// over the target.
bool ReadWholeFile(const std::string& path, std::string& data)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream raw;
    raw << in.rdbuf();
    data = raw.str();
    return true;
}

bool WriteFileAtomic(const std::string& path, const std::string& text, mode_t mode)
{
    const std::string temp = path + ".tmp";
    // A temporary file left by an interrupted write would make O_EXCL fail. Creating the file anew
    // also makes mode take effect, which open() ignores for an existing file.
    unlink(temp.c_str());
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    // Synced before the rename, or a crash could leave the final name on incomplete content.
    const bool ok = plat::WriteAll(fd, text) == 0 && fsync(fd) == 0;
    close(fd);
    if (!ok || rename(temp.c_str(), path.c_str()) != 0) {
        unlink(temp.c_str());
        return false;
    }
    return true;
}

} // namespace localcloud
