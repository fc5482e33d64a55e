/*
 * Keeps the last known state of a folder's items in a map whose order does much of the work.
 * PathLess places everything below a folder directly after it, so EraseBelow and Move find the
 * start with lower_bound and stop at the first path outside. Records are filled from lstat, which
 * knows nothing of the writing mark, so code that replaces records has to carry that mark over
 * itself.
 */
#include "engine/FolderMirror.h"

#include <vector>

// The writing mark is left out, since it is no change of content. The inode catches a file
// replaced by another of equal size and time.
bool tagMirrorAttr::SameContent(const tagMirrorAttr& other) const
{
    return valid == other.valid && isDir == other.isDir && size == other.size && mtimeNs == other.mtimeNs &&
           ino == other.ino;
}

// Plain string order would put "/a-b" between "/a" and "/a/x", as "-" is below "/", and split the
// folder's run. Here the order is "/a-b", "/a", "/a/x".
bool PathLess::operator()(std::string_view a, std::string_view b) const
{
    const size_t common = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < common; ++i) {
        if (a[i] != b[i])
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
    }
    if (a.size() == b.size())
        return false;
    // One is a prefix of the other: the shorter one goes on with its "/".
    if (a.size() < b.size())
        return static_cast<unsigned char>('/') <= static_cast<unsigned char>(b[common]);
    return static_cast<unsigned char>(a[common]) < static_cast<unsigned char>('/');
}

bool IsStrictlyUnder(std::string_view path, std::string_view folder)
{
    // The folder must come without a trailing "/". "/ab" is not under "/a", and neither is "/a/",
    // which names nothing below it.
    return path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 &&
           path[folder.size()] == '/';
}

tagMirrorAttr CFolderMirror::FromStat(const struct stat& st)
{
    tagMirrorAttr attr;
    attr.isDir = S_ISDIR(st.st_mode);
    attr.size = st.st_size;
    attr.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    attr.ino = st.st_ino;
    return attr;
}

bool CFolderMirror::Read(const std::string& path, tagMirrorAttr& attr)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return false;
    attr = FromStat(st);
    return true;
}

tagMirrorAttr* CFolderMirror::Find(const std::string& path)
{
    const auto it = m_items.find(path);
    return it == m_items.end() ? nullptr : &it->second;
}

void CFolderMirror::EraseBelow(const std::string& path)
{
    // This works also when the path itself has no entry: the search then lands on its first
    // content.
    auto it = m_items.lower_bound(path);
    while (it != m_items.end() && (it->first == path || IsStrictlyUnder(it->first, path)))
        it = m_items.erase(it);
}

void CFolderMirror::Move(const std::string& oldPath, const std::string& newPath)
{
    const bool itself = m_items.count(oldPath) != 0; // not so for the tracked folder
    std::vector<Map::node_type> moved;
    for (auto it = m_items.lower_bound(oldPath);
         it != m_items.end() && (it->first == oldPath || IsStrictlyUnder(it->first, oldPath));)
        moved.push_back(m_items.extract(it++));
    // The contents keep their data: a folder's rename changes nothing of what lies below it.
    for (Map::node_type& node : moved) {
        // The item itself has nothing after the old path and becomes newPath; with "/s/a" moved to
        // "/s/b", "/s/a/x" becomes "/s/b/x".
        node.key() = newPath + node.key().substr(oldPath.size());
        // An insert does not replace: an entry already standing at the new key wins and the moved
        // one is dropped.
        m_items.insert(std::move(node));
    }
    tagMirrorAttr fresh;
    // If the item is already gone again, its moved record stays as it was.
    if (itself && Read(newPath, fresh)) {
        const tagMirrorAttr* old = Find(newPath);
        fresh.writing = old && old->writing;
        m_items[newPath] = fresh;
    }
}

void CFolderMirror::CarryWriting(const CFolderMirror& from)
{
    for (const auto& [path, attr] : from.m_items) {
        if (!attr.writing)
            continue;
        // Marks are only added, and an item missing here is not created.
        const auto it = m_items.find(path);
        if (it != m_items.end())
            it->second.writing = true;
    }
}
