// Building and reading shell item lists.
#include "platform/shell/IdListArray.h"

#include <cstring>

// Packs a folder's list and its items' lists into one block and unpacks such a block into separate
// lists. Both directions keep the folder at index 0 of a common vector, so one loop serves folder
// and items, and list i has its offset at byte 4 * (1 + i). Parse clones each list through
// ILCloneChecked, so its results do not point into the block.
HGLOBAL CIdListArray::Build(PCIDLIST_ABSOLUTE folder, const std::vector<PCUIDLIST_RELATIVE>& items)
{
    if (!folder)
        return nullptr;
    std::vector<PCUIDLIST_RELATIVE> lists{folder};
    lists.insert(lists.end(), items.begin(), items.end());
    // The count plus one offset per list: with two items, 4 * (1 + 3) = 16 bytes come before the
    // folder's list.
    size_t size = sizeof(UINT) * (1 + lists.size());
    for (PCUIDLIST_RELATIVE list : lists) {
        if (!list)
            return nullptr;
        size += ILGetSize(list);
    }
    // Offsets are stored as 32-bit values, so a larger block could not be described.
    if (size > 0xFFFFFFFFu)
        return nullptr;
    HGLOBAL block = GlobalAlloc(GHND, size);
    if (!block)
        return nullptr;
    auto* bytes = static_cast<uint8_t*>(GlobalLock(block));
    const UINT count = static_cast<UINT>(items.size());
    std::memcpy(bytes, &count, sizeof count);
    size_t at = sizeof(UINT) * (1 + lists.size());
    for (size_t i = 0; i < lists.size(); ++i) {
        const UINT offset = static_cast<UINT>(at);
        std::memcpy(bytes + sizeof(UINT) * (1 + i), &offset, sizeof offset);
        const UINT listSize = ILGetSize(lists[i]);
        std::memcpy(bytes + at, lists[i], listSize);
        at += listSize;
    }
    GlobalUnlock(block);
    return block;
}

bool CIdListArray::Parse(const void* block, size_t size, PIDLIST_ABSOLUTE* folder,
                         std::vector<PIDLIST_RELATIVE>& items)
{
    items.clear();
    if (folder)
        *folder = nullptr;
    if (!block || size < sizeof(UINT))
        return false;
    const auto* bytes = static_cast<const uint8_t*>(block);
    UINT count;
    std::memcpy(&count, bytes, sizeof count);
    if (size / sizeof(UINT) < static_cast<size_t>(count) + 2)
        return false; // the count and its count + 1 offsets alone would run past the block
    std::vector<PIDLIST_RELATIVE> lists;
    for (UINT i = 0; i <= count; ++i) {
        UINT offset;
        std::memcpy(&offset, bytes + sizeof(UINT) * (1 + i), sizeof offset);
        PIDLIST_RELATIVE list = offset < size ? ILCloneChecked(bytes + offset, size - offset) : nullptr;
        if (!list) {
            // The clones made so far still belong to this function; folder and items are set only
            // after the loop, so the caller has nothing to free.
            for (PIDLIST_RELATIVE done : lists)
                ILFree(done);
            return false;
        }
        lists.push_back(list);
    }
    // Without a folder pointer nobody would receive the first clone, so it is freed here.
    if (folder)
        *folder = lists.front();
    else
        ILFree(lists.front());
    items.assign(lists.begin() + 1, lists.end());
    return true;
}
