// libFuzzer target of the cloud drive's "NSEDRAGDROP" block as a drop or a paste hands it over from
// any process (vddrag::ParseBlock). Besides a crash, the run aborts when an accepted block's lists do
// not lie back to back inside the declared total and the medium, when a list is not one the drive's
// bounded walk accepts, or when a block built again from the accepted lists differs from the input.
#include "vdrive/VDDragDropBlock.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<LPCITEMIDLIST> lists;
    if (vddrag::ParseBlock(data, size, lists) != S_OK) {
        if (!lists.empty())
            std::abort();
        return 0;
    }
    uint32_t total = 0;
    std::memcpy(&total, data, 4);
    size_t offset = 4;
    std::vector<PidlListNode> nodes(lists.size());
    for (size_t i = 0; i < lists.size(); ++i) {
        const auto* at = reinterpret_cast<const uint8_t*>(lists[i]);
        if (at != data + offset)
            std::abort();
        const size_t length = VDPidlMgr::CheckedSize(at, total - offset);
        if (length <= 3 || offset + length > total || length != VDPidlMgr::GetByteSize(lists[i]))
            std::abort();
        offset += length;
        nodes[i].pidl = const_cast<LPITEMIDLIST>(lists[i]);
        nodes[i].next = i + 1 < lists.size() ? &nodes[i + 1] : nullptr;
    }
    if (offset != total || total > size)
        std::abort();
    HGLOBAL again = vddrag::BuildBlock(nodes.empty() ? nullptr : nodes.data());
    if (!again)
        return 0;
    if (GlobalSize(again) != total || std::memcmp(GlobalLock(again), data, total) != 0)
        std::abort();
    GlobalUnlock(again);
    GlobalFree(again);
    return 0;
}
