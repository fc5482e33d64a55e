/*
 * Carries out copy, move and delete on lists of paths, one item at a time, and tallies the outcome
 * in an SFileOpResult. Copy and Move share Transfer, which checks the item, picks a free target
 * with TargetOf, asks the hooks and only then touches the disk; Delete keeps the same check, ask,
 * act order. A failed or refused item doesn't stop those after it, while a cancel ends the loop
 * and leaves finished items as they are. Existence tests look at a link itself, so a dangling link
 * still counts as an item.
 */
#include "LocalFileOps.h"

#include "CopyHooks.h"

#include <QFile>
#include <QString>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/syscall.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

bool IsDir(const std::string& path)
{
    std::error_code ec;
    return fs::is_directory(fs::symlink_status(path, ec));
}

bool Exists(const fs::path& path)
{
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// A rename that never replaces an item already there.
bool RenameNoReplace(const std::string& from, const std::string& to, int& error)
{
#ifdef SYS_renameat2
    if (syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 1u /* RENAME_NOREPLACE */) == 0)
        return true;
    error = errno;
    // Only ENOSYS (the kernel lacks the call) and EINVAL (the filesystem rejects the flag) fall
    // through to the check and plain rename below. Other errors, such as EEXIST or EXDEV, go
    // straight back to the caller.
    if (error != ENOSYS && error != EINVAL)
        return false;
#endif
    if (Exists(to)) {
        error = EEXIST;
        return false;
    }
    if (std::rename(from.c_str(), to.c_str()) == 0)
        return true;
    error = errno;
    return false;
}

// The target of a copy: "<stem> - 副本<ext>" (then " (2)", " (3)", ...) when copying into the source's
// own folder; empty when another item holds the name.
fs::path TargetOf(const fs::path& source, const fs::path& folder, bool copy)
{
    fs::path target = folder / source.filename();
    if (!Exists(target))
        return target;
    // A clash gets a new name only for a copy within one folder. The empty path returned otherwise
    // makes Transfer report the item as failed.
    if (!copy || source.parent_path() != folder)
        return {};
    const bool dir = IsDir(source.string());
    // A file's suffix goes before its last extension: a.tar.gz becomes "a.tar - 副本.gz", then
    // "a.tar - 副本 (2).gz". A folder's name is kept whole, so v1.2 becomes "v1.2 - 副本".
    const std::string stem = dir ? source.filename().string() : source.stem().string();
    const std::string ext = dir ? std::string() : source.extension().string();
    for (int n = 1; n < 1000; ++n) {
        target = folder / (stem + " - 副本" + (n > 1 ? " (" + std::to_string(n) + ")" : std::string()) + ext);
        if (!Exists(target))
            return target;
    }
    return {};
}

bool CopyTree(const fs::path& source, const fs::path& target)
{
    std::error_code ec;
    // A link is copied as a link, never followed out of the tree.
    if (fs::is_symlink(fs::symlink_status(source, ec))) {
        fs::copy_symlink(source, target, ec);
        return !ec;
    }
    if (IsDir(source.string())) {
        // create_directory also returns false when the directory is already there, so a tree is
        // never merged into an existing one.
        if (!fs::create_directory(target, ec))
            return false;
        for (const fs::directory_entry& entry : fs::directory_iterator(source, ec))
            if (!CopyTree(entry.path(), target / entry.path().filename()))
                return false;
        return !ec;
    }
    return fs::copy_file(source, target, fs::copy_options::none, ec) && !ec;
}

} // namespace

UINT CLocalFileOps::Ask(UINT operation, const std::string& source, const std::string& destination)
{
    // IsDir doesn't follow links, so a link to a folder passes unasked, like a file.
    if (!IsDir(source))
        return IDYES;
    const DWORD destinationAttributes = destination.empty() ? 0 : FILE_ATTRIBUTE_DIRECTORY;
    return m_hooks.Ask(m_owner, operation, source, FILE_ATTRIBUTE_DIRECTORY, destination, destinationAttributes);
}

SFileOpResult CLocalFileOps::Copy(const std::vector<std::string>& sources, const std::string& folder)
{
    return Transfer(FO_COPY, sources, folder);
}

SFileOpResult CLocalFileOps::Move(const std::vector<std::string>& sources, const std::string& folder)
{
    return Transfer(FO_MOVE, sources, folder);
}

SFileOpResult CLocalFileOps::Transfer(UINT operation, const std::vector<std::string>& sources, const std::string& folder)
{
    SFileOpResult result;
    const bool copy = operation == FO_COPY;
    for (const std::string& source : sources) {
        const fs::path from = fs::path(source).lexically_normal();
        const fs::path into = fs::path(folder).lexically_normal();
        // A folder never goes inside itself, and a move to where it is does nothing.
        const std::string fromText = from.string();
        // The closing slash keeps siblings apart: /a/b into /a/bc compares "/a/b/" with "/a/bc/"
        // and may go on, while /a/b into /a/b/c matches and is refused.
        const std::string intoText = into.string() + "/";
        if (!Exists(from) || intoText.compare(0, fromText.size() + 1, fromText + "/") == 0 ||
            (!copy && from.parent_path() == into)) {
            result.failed.push_back(source);
            continue;
        }
        const fs::path target = TargetOf(from, into, copy);
        if (target.empty()) {
            result.failed.push_back(source);
            continue;
        }
        const UINT answer = Ask(operation, source, target.string());
        if (answer == IDCANCEL) {
            result.cancelled = true;
            break;
        }
        if (answer != IDYES) {
            ++result.skipped;
            continue;
        }
        bool ok = false;
        if (copy) {
            ok = CopyTree(from, target);
        } else {
            int error = 0;
            ok = RenameNoReplace(from.string(), target.string(), error);
            // A rename can't cross filesystems (EXDEV), so the move becomes a copy followed by a
            // removal. The source is removed only after CopyTree reports success for the whole
            // tree.
            if (!ok && error == EXDEV && CopyTree(from, target)) {
                std::error_code ec;
                ok = fs::remove_all(from, ec) != static_cast<std::uintmax_t>(-1) && !ec;
            }
        }
        if (ok)
            ++result.done;
        else
            result.failed.push_back(source);
    }
    return result;
}

SFileOpResult CLocalFileOps::Delete(const std::vector<std::string>& paths)
{
    SFileOpResult result;
    for (const std::string& path : paths) {
        if (!Exists(path)) {
            result.failed.push_back(path);
            continue;
        }
        const UINT answer = Ask(FO_DELETE, path, {});
        if (answer == IDCANCEL) {
            result.cancelled = true;
            break;
        }
        if (answer != IDYES) {
            ++result.skipped;
            continue;
        }
        if (QFile::moveToTrash(QString::fromStdString(path)))
            ++result.done;
        else
            result.failed.push_back(path);
    }
    return result;
}
