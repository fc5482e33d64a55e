// Putting a finished download in place (PlaceDownload.h).
#include "engine/Task/PlaceDownload.h"

#include "engine/ConflictName.h"
#include "engine/FileDigest.h"
#include "engine/PathUtil.h"
#include "engine/TrackFilter.h"
#include "platform/core/FileOps.h"
#include "platform/misc/TextLog.h"
#include "sdk/KestrelSdk.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The file's bytes reach the disk before its name takes the target's place.
void SyncToDisk(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

// Clears the target's name first, then claims it with a rename that refuses to replace anything.
bool PlaceDownloadedFile(const std::string& temp, const std::string& target, const std::string& tempMd5)
{
    struct stat st = {};
    // lstat looks at a link itself, so a link, even a dangling one, is moved aside below and its
    // destination stays untouched.
    if (::lstat(target.c_str(), &st) == 0) {
        if (S_ISREG(st.st_mode) && st.st_size == 0) {
            ::unlink(target.c_str());
        } else if (S_ISREG(st.st_mode) && SameKnownDigest(Md5Of(target), tempMd5)) {
            // The target holds the content already.
            if (::unlink(temp.c_str()) == 0 || errno == ENOENT) {
                TrackFilter::ItemPlaced(target);
                return true;
            }
            TANSY_SYNC_LOG(misc::LOG_ERROR, "Delete download file Error! Error code:%d", errno);
            return false;
        } else {
            // The two parts are joined as they are, so GetFileDir has to keep the trailing
            // separator.
            const std::string backup = GetFileDir(target) + ConflictCopyFileName(GetFileName(target, true));
            // A failed backup does not return here: while the target still holds its name, the
            // rename below fails too and the temporary file stays.
            if (const int rc = plat::RenameNoReplace(target, backup); rc != 0)
                TANSY_SYNC_LOG(misc::LOG_ERROR, "冲突备份失败 %s -> %s: %s", target.c_str(), backup.c_str(),
                               std::strerror(rc));
            else
                TrackFilter::ItemPlaced(target); // emptied by the engine, should the move below fail
        }
    }
    // Flushed before the rename, or a crash could leave the target's name on a file whose data
    // never reached the disk.
    SyncToDisk(temp);
    if (const int rc = plat::RenameNoReplace(temp, target); rc != 0) {
        TANSY_SYNC_LOG(misc::LOG_ERROR, "Move download file Error! %s: %s", target.c_str(),
                       std::strerror(rc));
        return false;
    }
    TrackFilter::ItemPlaced(target);
    return true;
}
