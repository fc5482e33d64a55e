/*
 * Decides where a cloud-drive item lies by walking its item-ID list, and compares a dragged item
 * with a drop target. The received-shares tests rest on one count of the items that follow that
 * folder once leading cloud-root items are skipped. Functions that take a chain apply their test
 * node by node and stop at the first match. The drop tests use ids and full names, or the cached
 * children of the target's catalog.
 */
#include "Util.h"

#include "VDCache.h"
#include "VDModule.h"

#include "sdk/KestrelSdk.h"
#include "platform/core/TextCodec.h"

#include <cstring>
#include <string>

namespace {

constexpr char16_t kCloudRootId16[] = u"00019700101000000001";
constexpr uint32_t kFullNameUnits = 1024;

bool AtEnd(LPCITEMIDLIST item)
{
    // An item of size zero terminates a list, so this also holds for an empty list.
    return ILItemSize(item) == 0;
}

// The first item after the leading cloud-root items, or null for a list that is none of the drive's.
LPCITEMIDLIST AfterRoots(LPCITEMIDLIST list)
{
    if (!VDPidlMgr::IsVDPidl(list))
        return nullptr;
    LPCITEMIDLIST item = list;
    while (!AtEnd(item) && VDPidlMgr::GetItemSpecialIndex(item) == VDSPECIAL_CLOUD_ROOT)
        item = VDPidlMgr::GetNextItem(item);
    return item;
}

// After the leading roots: the received-shares folder followed by how many items (-1: not under it).
int ItemsUnderShares(LPCITEMIDLIST list)
{
    // [root][shares][A][B] gives 2 and [root][shares] gives 0. A list that is not the drive's
    // gives -1, like one that lies elsewhere.
    LPCITEMIDLIST item = AfterRoots(list);
    if (!item || AtEnd(item) || VDPidlMgr::GetItemSpecialIndex(item) != VDSPECIAL_RECEIVED_SHARES)
        return -1;
    int count = 0;
    for (item = VDPidlMgr::GetNextItem(item); !AtEnd(item); item = VDPidlMgr::GetNextItem(item))
        ++count;
    return count;
}

std::u16string ItemFullName(LPCITEMIDLIST list)
{
    char16_t text[kFullNameUnits] = {};
    // Carries the buffer's capacity into the call and is then taken as the length of the name.
    uint32_t length = kFullNameUnits;
    VDPidlMgr::GetFullName(list, text, &length);
    return std::u16string(text, length);
}

std::u16string LastId(LPCITEMIDLIST list)
{
    return VDPidlMgr::IsVDPidl(list) ? VDPidlMgr::IdOf(VDPidlMgr::GetLastItem(list)) : std::u16string();
}

} // namespace

bool Util::IsInRevShareDir(LPCITEMIDLIST list)
{
    // The shares folder itself, with count 0, passes too; only -1 fails.
    return ItemsUnderShares(list) >= 0;
}

bool Util::IsCurRevShareDir(LPCITEMIDLIST list)
{
    return ItemsUnderShares(list) == 0;
}

bool Util::ParIsRevShareDir(LPCITEMIDLIST list)
{
    return ItemsUnderShares(list) == 1;
}

bool Util::IsRevShareTopItem(LPCITEMIDLIST list)
{
    if (!VDPidlMgr::IsVDPidl(list) || VDPidlMgr::GetItemSpecialIndex(list) != VDSPECIAL_RECEIVED_SHARES)
        return false;
    LPCITEMIDLIST second = VDPidlMgr::GetNextItem(list);
    // The second item is tested before the step to the third, so the walk never goes past the
    // terminator.
    return !AtEnd(second) && AtEnd(VDPidlMgr::GetNextItem(second)) && IsCurLimitedItem(list) != 0;
}

bool Util::HasRevShareTopItem(const PidlListNode* first)
{
    for (const PidlListNode* node = first; node && node->pidl; node = node->next)
        if (IsRevShareTopItem(node->pidl))
            return true;
    return false;
}

int Util::IsCurLimitedItem(LPCITEMIDLIST list)
{
    return VDPidlMgr::GetLimited(list);
}

bool Util::HasLimitedItem(const PidlListNode* first)
{
    for (const PidlListNode* node = first; node && node->pidl; node = node->next)
        if (IsCurLimitedItem(node->pidl))
            return true;
    return false;
}

bool Util::IsCurVDsysFolder(const PidlListNode* first)
{
    for (const PidlListNode* node = first; node && node->pidl; node = node->next) {
        if (!VDPidlMgr::IsVDPidl(node->pidl) || AtEnd(node->pidl))
            continue;
        LPCITEMIDLIST rest = node->pidl;
        // Skips at most one root item, recognised by an id that contains the root id. If nothing
        // follows it, the list is the cloud root itself.
        if (VDPidlMgr::IdOf(rest).find(kCloudRootId16) != std::u16string::npos)
            rest = VDPidlMgr::GetNextItem(rest);
        if (AtEnd(rest) || VDPidlMgr::GetItemType(node->pidl) == VDPIDL_SPECIAL)
            return true;
    }
    return false;
}

LPITEMIDLIST Util::AddMyFilePidl(LPCITEMIDLIST list)
{
    if (!list)
        return nullptr;
    // A list that already starts at the root is still copied, so the caller can free the result in
    // either case.
    if (VDPidlMgr::IsVDPidl(list) && !AtEnd(list) && VDPidlMgr::IdOf(list).find(kCloudRootId16) != std::u16string::npos)
        return VDPidlMgr::Copy(list);
    const std::u16string name(VDModule::FixedSpecialName(VDSPECIAL_CLOUD_ROOT));
    VDItemFields root;
    root.kind = VDPIDL_SPECIAL;
    root.name = name;
    root.specialIndex = VDSPECIAL_CLOUD_ROOT;
    LPITEMIDLIST rootItem = VDPidlMgr::Create(root);
    LPITEMIDLIST joined = rootItem ? VDPidlMgr::Concatenate(rootItem, list) : nullptr;
    // The joined list is separate from this temporary item. If the item could not be created, the
    // result is null.
    VDPidlMgr::Delete(rootItem);
    return joined;
}

bool _DragDropInSamePath(LPCITEMIDLIST item, LPCITEMIDLIST target)
{
    if (!VDPidlMgr::IsVDPidl(item) || !VDPidlMgr::IsVDPidl(target))
        return false;
    // Equal last ids mean the item is dropped on itself.
    if (LastId(item) == LastId(target))
        return true;
    // Full names are joined with '/' (VDPidlMgr::GetFullName).
    const std::u16string itemName = ItemFullName(item);
    // Cutting "a/b/c" at the last slash leaves "a/b", the folder the item lies in, which is
    // compared with the target's full name. A name without a slash has no such folder and gives
    // false.
    const size_t cut = itemName.rfind(u'/');
    return cut != std::u16string::npos && itemName.substr(0, cut) == ItemFullName(target);
}

bool Util::HasSameDirEx(LPCITEMIDLIST item, LPCITEMIDLIST target)
{
    if (!VDPidlMgr::IsVDPidl(item) || !VDPidlMgr::IsVDPidl(target) || AtEnd(item))
        return false;
    // Folders of received shares come from the share-file cache, which is not part of this module yet:
    // with nothing cached to compare, the answer is false, as for any uncached catalog.
    if (IsInRevShareDir(target))
        return false;
    // Cached names are narrow, so the item's name is converted once, before the loop.
    const std::string name = plat::TextCodec::Utf16ToAnsi(VDPidlMgr::NameOf(VDPidlMgr::GetLastItem(item)));
    tagGetDiskParam param;
    param.catalogID = plat::TextCodec::Utf16ToAnsi(LastId(target));
    tagGetDiskRet children;
    if (CVDCache::GetInstance()->GetDiskFromCache(param, children) != 0)
        return false;
    // Only folders are compared; a file of the same name in the target does not count. A catalog
    // with nothing cached leaves the list empty and gives false.
    for (const tagCatalogInfo& catalog : children.catalogList)
        if (catalog.catalogName == name)
            return true;
    return false;
}
