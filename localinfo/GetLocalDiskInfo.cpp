// The drives. Linux has no drive letters; what a person would call a drive is a file system mounted
// whole from a device or a share. Pseudo file systems (proc, sysfs, tmpfs, cgroup ...) and bind mounts
// of a part of a file system (a container's /etc/hosts) are left out: their space is nobody's disk or
// is reported where the file system itself is mounted.
#include "GetLocalDiskInfo.h"

#include "platform/core/TextCodec.h"

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace {

// Network file systems: mounted from "host:/path" or "//host/share", not from a device.
const std::set<std::string> kNetworkTypes = {"nfs",   "nfs4", "cifs", "smb3",
                                             "smbfs", "9p",   "ceph", "fuse.sshfs"};

// mountinfo escapes blanks and backslashes as octal (\040, \134).
std::string Unescape(const std::string& field)
{
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        const bool octal = i + 3 < field.size() && std::string_view(field).substr(i + 1, 3).find_first_not_of(
                                                       "01234567") == std::string_view::npos;
        if (field[i] == '\\' && octal) {
            out += static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

// udev names labels with \xNN for blanks and slashes ("My\x20Disk").
std::string UnescapeLabel(const std::string& name)
{
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        if (name.compare(i, 2, "\\x") == 0 && i + 3 < name.size() &&
            std::isxdigit(static_cast<unsigned char>(name[i + 2])) &&
            std::isxdigit(static_cast<unsigned char>(name[i + 3]))) {
            out += static_cast<char>(std::stoi(name.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            out += name[i];
        }
    }
    return out;
}

} // namespace

int CGetLocalDiskInfo::GetDriveRoots(std::vector<tagMount>& mounts) const
{
    std::string table;
    if (!ReadText("/proc/self/mountinfo", table))
        return errno ? errno : ENOENT;
    std::istringstream lines(table);
    for (std::string line; std::getline(lines, line);) {
        // id parent major:minor root mount-point options [optional...] - type source super-options
        std::istringstream fields(line);
        std::string id, parent, device, root, mountPoint, options, field, type, source;
        fields >> id >> parent >> device >> root >> mountPoint >> options;
        while (fields >> field && field != "-") {
        }
        fields >> type >> source;
        if (mountPoint.empty() || type.empty() || root != "/")
            continue;
        const bool wanted =
            (!source.empty() && source.front() == '/') || mountPoint == "/" || kNetworkTypes.count(type) > 0;
        if (!wanted)
            continue;
        tagMount mount{Unescape(mountPoint), Unescape(source), type};
        std::erase_if(mounts, [&](const tagMount& m) { return m.mountPoint == mount.mountPoint; });
        mounts.push_back(std::move(mount));
    }
    return 0;
}

int CGetLocalDiskInfo::Collect(InfoGroupMap& map) const
{
    std::vector<tagMount> mounts;
    if (const int error = GetDriveRoots(mounts); error != 0)
        return error;
    for (const tagMount& mount : mounts)
        CollectDrive(mount, map);
    return 0;
}

void CGetLocalDiskInfo::CollectDrive(const tagMount& mount, InfoGroupMap& map) const
{
    if (CollectVolume(mount, map) == 0)
        return;
    const std::u16string title(plat::TextCodec::Utf8ToUtf16(mount.mountPoint));
    Put(map, title, u"Size", std::to_string(GetFolderSize(Under(mount.mountPoint))));
}

int CGetLocalDiskInfo::CollectVolume(const tagMount& mount, InfoGroupMap& map) const
{
    struct statvfs volume
    {
    };
    if (statvfs(Under(mount.mountPoint).c_str(), &volume) != 0)
        return errno;
    const std::u16string title(plat::TextCodec::Utf8ToUtf16(mount.mountPoint));
    const uint64_t unit = volume.f_frsize ? volume.f_frsize : volume.f_bsize;
    InfoMap& keys = map[title];
    Put(keys, u"RootPathName", LabelOf(mount.source));
    // Unsigned: an identifier with its top bit set is not a negative number.
    Put(keys, u"VolumeSerialNumber", std::to_string(static_cast<uint64_t>(volume.f_fsid)));
    Put(keys, u"MaximumComponentLength", std::to_string(volume.f_namemax));
    Put(keys, u"FileSystemFlags", std::to_string(volume.f_flag));
    Put(keys, u"FreeBytesAvailableToCaller", std::to_string(volume.f_bavail * unit));
    Put(keys, u"TotalNumberOfBytes", std::to_string(volume.f_blocks * unit));
    Put(keys, u"TotalNumberOfFreeBytes", std::to_string(volume.f_bfree * unit));
    return 0;
}

// The file system's label: the name under /dev/disk/by-label whose link leads to the mount's device.
std::string CGetLocalDiskInfo::LabelOf(const std::string& source) const
{
    if (source.empty() || source.front() != '/')
        return {};
    namespace fs = std::filesystem;
    const fs::path labels = Under("/dev/disk/by-label");
    const fs::path device = fs::path(Under(source)).lexically_normal();
    std::error_code ec;
    for (fs::directory_iterator it(labels, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path target = fs::read_symlink(it->path(), ec);
        if (ec) {
            ec.clear();
            continue;
        }
        const fs::path resolved = target.is_absolute() ? fs::path(Under(target.string())) : labels / target;
        if (resolved.lexically_normal() == device)
            return UnescapeLabel(it->path().filename().string());
    }
    return {};
}

uint64_t CGetLocalDiskInfo::GetFolderSize(const std::string& folder)
{
    namespace fs = std::filesystem;
    struct stat top
    {
    };
    if (lstat(folder.c_str(), &top) != 0 || !S_ISDIR(top.st_mode))
        return 0;
    uint64_t total = 0;
    std::vector<fs::path> pending{folder};
    while (!pending.empty()) {
        const fs::path current = std::move(pending.back());
        pending.pop_back();
        std::error_code ec;
        for (fs::directory_iterator it(current, ec), end; !ec && it != end; it.increment(ec)) {
            struct stat entry
            {
            };
            if (lstat(it->path().c_str(), &entry) != 0)
                continue;
            if (S_ISDIR(entry.st_mode)) {
                if (entry.st_dev == top.st_dev)
                    pending.push_back(it->path());
            } else if (S_ISREG(entry.st_mode)) {
                total += static_cast<uint64_t>(entry.st_size);
            }
        }
    }
    return total;
}
