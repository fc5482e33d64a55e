// The sync-folder path rules (SyncFolderRules.h).
#include "app/SyncFolderRules.h"

#include "Public/inc/Untils/UntilsConst.h"
#include "platform/registry/RegKey.h"

#include <cerrno>
#include <climits>
#include <dirent.h>
#include <sys/stat.h>

namespace syncrules {

namespace {

constexpr char kSyncDirPathValue[] = "SyncDirPath";
constexpr char kDefaultFolderName[] = "Brindle同步文件夹";
constexpr char kForbiddenChars[] = "*?\"<>|";

// Strips every trailing "/" but stops at one character, so "/a//" becomes "/a" while "/" stays the
// root instead of turning into an empty text.
std::string WithoutTrailingSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The mount point a removable-media path needs: "/media/x", "/mnt/x", "/run/media/user/x"; "" else.
std::string MediaMountOf(const std::string& path)
{
    // Splits from index 1, which takes a leading "/" for granted; CheckLocalPath runs NameCheck
    // first for that reason.
    std::vector<std::string> parts;
    size_t at = 1;
    while (at <= path.size()) {
        const size_t slash = path.find('/', at);
        const size_t end = slash == std::string::npos ? path.size() : slash;
        parts.push_back(path.substr(at, end - at));
        at = end + 1;
    }
    // The depth is the number of components that name the mount: "/media/usb/docs" has depth 2 and
    // gives "/media/usb". "/media" alone is too short and gives "", so it counts as an ordinary
    // path.
    size_t depth = 0;
    if (!parts.empty() && (parts[0] == "media" || parts[0] == "mnt"))
        depth = 2;
    else if (parts.size() >= 2 && parts[0] == "run" && parts[1] == "media")
        depth = 4;
    if (depth == 0 || parts.size() < depth)
        return {};
    std::string mount;
    for (size_t i = 0; i < depth; ++i)
        mount += "/" + parts[i];
    return mount;
}

// stat follows symbolic links, so a link to a folder passes as a folder.
bool IsDirectory(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

// The extern declaration in the header gives this const array external linkage; without it the
// array would be local to this file.
const char* const kDefaultParentSuffixes[4] = {"00019700101000000061", "00019700101000000062",
                                               "00019700101000000063", "00019700101000000064"};

bool IsAtOrBelow(const std::string& path, const std::string& folder)
{
    const std::string p = WithoutTrailingSlash(path);
    const std::string f = WithoutTrailingSlash(folder);
    if (p.empty() || f.empty())
        return false;
    // A matching prefix is not enough: the next character must be "/", or "/a/bc" would count as
    // inside "/a/b". The root needs its own case because its "/" is already part of the prefix.
    return p.compare(0, f.size(), f) == 0 && (p.size() == f.size() || p[f.size()] == '/' || f == "/");
}

int IsCanSync(const std::string& path, const std::string& registered)
{
    // Tests both directions, since a new folder may neither sit inside a registered one nor
    // enclose it.
    return IsAtOrBelow(path, registered) || IsAtOrBelow(registered, path) ? -1 : 0;
}

std::vector<std::string> SplitSyncDirPath(const std::string& value)
{
    std::vector<std::string> paths;
    size_t at = 0;
    // `at` must move past the ";" before the next find uses it. "/a;;/b;" yields "/a" and "/b";
    // the empty stretch between the two separators fails end > at.
    for (size_t end = value.find(';'); end != std::string::npos; at = end + 1, end = value.find(';', at))
        if (end > at)
            paths.push_back(value.substr(at, end - at));
    return paths;
}

int FindCloudFile(const std::string& path, const std::string& syncDirPath, const std::string& except)
{
    for (const std::string& registered : SplitSyncDirPath(syncDirPath)) {
        // Only the excepted folder itself is passed over; registered folders above or below it are
        // still checked.
        if (!except.empty() && WithoutTrailingSlash(registered) == WithoutTrailingSlash(except))
            continue;
        if (IsCanSync(path, registered) == -1)
            return -1;
    }
    return 0;
}

std::string ReadSyncDirPath()
{
    plat::RegKey key;
    std::string value;
    // A key that cannot be opened and a value that cannot be read both give "", which the nesting
    // check treats as no registered folders.
    if (key.Open(plat::RegHive::CurrentUser, TANSY_REG_KEY) != plat::kErrorSuccess ||
        key.QueryString(kSyncDirPathValue, value) != plat::kErrorSuccess)
        return {};
    return value;
}

int FindCloudFile(const std::string& path)
{
    return FindCloudFile(path, ReadSyncDirPath());
}

std::string TrimSpaces(const std::string& text)
{
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool NameCheck(const std::string& path)
{
    // PATH_MAX includes the terminating null, so a path of exactly that many bytes is already too
    // long.
    if (path.size() < 2 || path.front() != '/' || path.back() == '/' || path.size() >= PATH_MAX)
        return false;
    if (path.find_first_of(kForbiddenChars) != std::string::npos)
        return false;
    size_t at = 1;
    while (at <= path.size()) {
        const size_t slash = path.find('/', at);
        const size_t end = slash == std::string::npos ? path.size() : slash;
        const size_t length = end - at;
        // Lengths are in bytes, so a UTF-8 name reaches NAME_MAX with fewer characters. The test
        // of the last character refuses ".", ".." and names such as "docs." together.
        if (length == 0 || length > NAME_MAX || path[end - 1] == '.')
            return false;
        at = end + 1;
    }
    return true;
}

bool OnMissingMount(const std::string& path, const std::vector<std::string>& mountRoots)
{
    const std::string mount = MediaMountOf(path);
    if (mount.empty())
        return false;
    // "/" is skipped because it holds every path and would make any absent drive look mounted.
    for (const std::string& root : mountRoots)
        if (root != "/" && IsAtOrBelow(mount, root))
            return false;
    return true;
}

EPathCheck CheckLocalPath(const std::string& path, const std::vector<std::string>& mountRoots)
{
    if (!NameCheck(path))
        return EPathCheck::Invalid;
    if (OnMissingMount(path, mountRoots))
        return EPathCheck::MissingDrive;
    // The path itself or the nearest part of it that exists must be a folder.
    for (std::string part = path;; part = ParentOf(part)) {
        struct stat st;
        // Climbs until something exists: for "/home/u/new/sub" with only "/home/u" present, the
        // third stat decides.
        if (stat(part.c_str(), &st) == 0)
            return S_ISDIR(st.st_mode) ? EPathCheck::Accepted : EPathCheck::NotAFolder;
        // ENOTDIR means a parent is a file, so climbing further is pointless. Other errors, such
        // as a missing entry or denied access, move on to the parent.
        if (errno == ENOTDIR)
            return EPathCheck::NotAFolder;
        // ParentOf("/") is "/" again, so without this exit a failing stat of the root would loop
        // for ever.
        if (part == "/")
            return EPathCheck::Accepted;
    }
}

std::string JoinPath(const std::string& folder, const std::string& name)
{
    if (name.empty())
        return folder;
    if (folder.empty() || folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

std::string ParentOf(const std::string& path)
{
    const std::string trimmed = WithoutTrailingSlash(path);
    const size_t slash = trimmed.rfind('/');
    // "/a/b/" gives "/a", and "/a" gives "/" rather than an empty text.
    if (slash == std::string::npos)
        return trimmed;
    return slash == 0 ? std::string("/") : trimmed.substr(0, slash);
}

std::string DefaultSyncParent(const std::string& boundPath, const std::string& maxFreeRoot)
{
    if (!boundPath.empty())
        return ParentOf(boundPath);
    return JoinPath(maxFreeRoot.empty() ? std::string("/") : maxFreeRoot, kDefaultFolderName);
}

bool CreateFileEx(const std::string& path)
{
    if (path.empty() || path.front() != '/')
        return false;
    // Starts after the leading "/" and makes parents from the top down: "/a/b/c" handles "/a",
    // then "/a/b". Parents already made stay in place when a later step fails.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (!IsDirectory(part) && ::mkdir(part.c_str(), 0777) != 0)
            return false;
    }
    if (path.back() == '/')
        return IsDirectory(path);
    // mkdir also fails when the name exists, which is how an already present folder gives false.
    return ::mkdir(path.c_str(), 0777) == 0;
}

int64_t CountDirectory(const std::string& path)
{
    // A folder that cannot be opened adds 0. Each level keeps its handle open while its subfolders
    // are counted.
    DIR* dir = ::opendir(path.c_str());
    if (!dir)
        return 0;
    int64_t count = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string child = JoinPath(path, name);
        struct stat st;
        // lstat looks at the link itself, so a link to a folder adds 1 and is not entered. An
        // entry whose lstat fails also adds 1.
        if (lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            count += CountDirectory(child);
        else
            ++count;
    }
    ::closedir(dir);
    return count;
}

} // namespace syncrules
