// The image lists of a cloud-drive view: small icons, large icons and the 76 x 70 thumbnails, the
// number of pictures each holds, where the module's own icons sit in the icon lists, and which picture
// an item's small icon and thumbnail are (by item id). Filled by CreateImageLists/CreateImageListsFrame
// (VDImages.h).
#pragma once

#include "VDImageList.h"

#include <array>
#include <map>
#include <memory>
#include <string>

struct ShellImageLists
{
    // The module's icons, in the order they are appended to the icon lists.
    static constexpr std::array<int, 14> kModuleIcons = {257, 236, 233, 219, 220, 221, 222,
                                                         223, 224, 227, 228, 229, 230, 232};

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
    // The index of a module icon by its number; -1 for one not appended.
    int IconIndex(int icon) const;
    // How many lists the holder keeps (0 to 3).
    int Lists() const { return (smallList ? 1 : 0) + (largeList ? 1 : 0) + (thumbList ? 1 : 0); }
};
