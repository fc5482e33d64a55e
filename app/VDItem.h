// tagVDItem: one item of an item list (the share, address-book and version windows' selection), as
// the virtual drive and the context menu send it: a cloud id, a display name and a kind (1 folder,
// 2 file, others the virtual drive's own).
#pragma once

#include <string>

struct tagVDItem
{
    // The fields the windows were built for: at most 63 characters of id, 259 of name.
    static constexpr size_t kMaxId = 63;
    static constexpr size_t kMaxName = 259;

    std::u16string ID;
    std::u16string Name;
    int Type = 0;
};
