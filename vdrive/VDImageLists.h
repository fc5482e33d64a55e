// The module's image lists: one slot per icon the drive's items show. The drive's own fourteen icons
// come first, in the order the module appends them (resources 257 folder, 236, 233, 219, 220, 221,
// 222, 223, 224, 227, 228, 229, 230, 232); file-type icons (QMimeDatabase, by the name's extension)
// join on first use, one slot per icon. A slot keeps an icon name: the module's own are
// "lumenfold-<resource>", the file types' the desktop theme's names. Two sizes, small and large, of
// every slot. Thread-safe; slots are never removed, so an index stays valid for the process.
#pragma once

#include "platform/shell/ShellTypes.h"

#include <mutex>
#include <string>
#include <vector>

class CVDImageLists
{
public:
    static constexpr int kSmallSize = 16;
    static constexpr int kLargeSize = 32;

    static CVDImageLists& Instance();

    // (Re)builds the lists with the module's icons; the file-type slots start again.
    void Create();
    // The slot of a module icon resource; -1 when the module has no such icon.
    int IndexOfResource(int resource);
    // The slot of a special item's icon (indices 1 to 11); -1 for any other index.
    int SpecialIcon(int specialIndex);
    // The slot of the file-type icon of a name (folder: the folder icon of the theme).
    int GetSysFileIcon(const std::u16string& name, bool folder);
    // The icon name of a slot; empty for none.
    std::string IconName(int index);
    // A new handle of a slot's icon (the caller frees it with DestroyIcon); null for no slot.
    HICON GetIcon(int index, bool large);

private:
    CVDImageLists() = default;
    void CreateLocked();
    int AddLocked(const std::string& name);

    std::mutex m_lock;
    bool m_created = false;
    std::vector<std::string> m_slots;
};
