// ShellImageLists: the cloud drive's image lists. Each cloud view owns one: its small, large and
// 76 x 70 thumbnail lists, the number of pictures each holds, where the module's own icons sit in the
// icon lists, and which picture an item's small icon and thumbnail are (by item id), filled by
// CreateImageLists/CreateImageListsFrame (VDImages.h).
//
// One more exists for the whole process (Module()): the module's icon slots that the icon extractor
// hands out, standing in for the system's image list. The drive's fourteen icons come first, in the
// order the module appends them; file-type icons (QMimeDatabase, by the name's extension) join on first
// use, one slot per icon. A slot keeps an icon name: the module's own are "lumenfold-<resource>", the
// file types' the desktop theme's names. The slots are thread-safe and never removed, so an index stays
// valid for the process.
#pragma once

#include "VDImageList.h"

#include "platform/shell/ShellTypes.h"

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct ShellImageLists
{
    // The module's icons, in the order they are appended to the icon lists.
    static constexpr std::array<int, 14> kModuleIcons = {257, 236, 233, 219, 220, 221, 222,
                                                         223, 224, 227, 228, 229, 230, 232};
    static constexpr int kSmallSize = 16;
    static constexpr int kLargeSize = 32;

    std::unique_ptr<VDImageList> smallList;
    std::unique_ptr<VDImageList> largeList;
    std::unique_ptr<VDImageList> thumbList;
    int smallCount = 0;
    int largeCount = 0;
    int thumbCount = 0;
    // The index of each of kModuleIcons in both icon lists (-1: none), in kModuleIcons' order.
    std::array<int, kModuleIcons.size()> iconIndex{};
    std::map<std::u16string, int> smallIconOfItem;
    std::map<std::u16string, int> thumbOfItem;

    ShellImageLists() { iconIndex.fill(-1); }
    ShellImageLists(const ShellImageLists&) = delete;
    ShellImageLists& operator=(const ShellImageLists&) = delete;

    // Takes a view's lists, counts and item maps from other (which keeps none); the icon slots stay.
    void TakeListsFrom(ShellImageLists& other);

    // The index of a module icon by its number; -1 for one not appended.
    int IconIndex(int icon) const;
    // How many lists the holder keeps (0 to 3).
    int Lists() const { return (smallList ? 1 : 0) + (largeList ? 1 : 0) + (thumbList ? 1 : 0); }

    // The process-wide lists of the module.
    static ShellImageLists& Module();

    // The icon slots. (Re)builds them with the module's icons; the file-type slots start again.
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
    void CreateLocked();
    int AddLocked(const std::string& name);

    std::mutex m_slotLock;
    bool m_slotsCreated = false;
    std::vector<std::string> m_slots;
};
