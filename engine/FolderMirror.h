// CFolderMirror: what a tracked folder holds, item by item (every file and folder below it, not the
// folder itself), taken when tracking starts and kept current by the tracker's event handlers. After an
// item is gone it can no longer be asked; the mirror still tells whether a change altered anything and
// whether a large file is still being written. Not locked: its TrackedFolder guards it.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

struct tagMirrorAttr
{
    bool valid = true; // false: reported added, but gone before it could be looked at
    bool isDir = false;
    bool writing = false; // written to since a writer last closed it
    int64_t size = 0;
    int64_t mtimeNs = 0;
    uint64_t ino = 0;

    // Equal as far as a change of content goes: type, size, last write and the file itself.
    bool SameContent(const tagMirrorAttr& other) const;
};

// Orders paths as if each ended in "/", so that everything below a folder sorts right after it.
// Names compare byte by byte, letter case counting.
struct PathLess
{
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};

// True when path lies strictly below folder.
bool IsStrictlyUnder(std::string_view path, std::string_view folder);

class CFolderMirror
{
public:
    using Map = std::map<std::string, tagMirrorAttr, PathLess>;

    static tagMirrorAttr FromStat(const struct stat& st);
    // The item as it is now (links not followed); false when it cannot be looked at.
    static bool Read(const std::string& path, tagMirrorAttr& attr);

    void Set(const std::string& path, const tagMirrorAttr& attr) { m_items[path] = attr; }
    tagMirrorAttr* Find(const std::string& path);
    // Forgets the item and everything below it.
    void EraseBelow(const std::string& path);
    // The item and everything below it now lie under newPath; the item itself is read again there.
    // Also for the tracked folder, which is not in the mirror: its contents move.
    void Move(const std::string& oldPath, const std::string& newPath);
    // Keeps the writing marks of `from` for the items this mirror holds too (a mirror built afresh).
    void CarryWriting(const CFolderMirror& from);
    size_t Size() const { return m_items.size(); }
    void Swap(CFolderMirror& other) { m_items.swap(other.m_items); }

private:
    Map m_items;
};
