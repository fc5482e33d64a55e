/*
 * Packs a chain of item lists into one global memory block and reads such a block back. BuildBlock
 * measures the chain, allocates, then copies; ParseBlock checks each list's length before stepping
 * over it. The lists it returns point into the caller's bytes, which must stay locked while they
 * are used.
 */
#include "VDDragDropBlock.h"

#include "platform/shell/ClipFormats.h"

#include <cstdint>
#include <cstring>

namespace vddrag {

UINT NseFormat()
{
    static const UINT format = RegisterClipboardFormat("NSEDRAGDROP");
    return format;
}

HGLOBAL BuildBlock(const PidlListNode* first)
{
    // Summed in 64 bits so that the limit of the 32-bit header can be checked before narrowing.
    uint64_t total = 4;
    for (const PidlListNode* node = first; node && node->pidl; node = node->next)
        total += VDPidlMgr::GetByteSize(node->pidl);
    if (total > UINT32_MAX)
        return nullptr;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_DISCARDABLE | GMEM_DDESHARE, total);
    if (!block)
        return nullptr;
    auto* bytes = static_cast<uint8_t*>(GlobalLock(block));
    if (!bytes) {
        GlobalFree(block);
        return nullptr;
    }
    const uint32_t size = static_cast<uint32_t>(total);
    // Low byte first on any host: a total of 300 (0x12C) is stored as 2C 01 00 00.
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<uint8_t>(size >> (8 * i));
    size_t offset = 4;
    // This walk must end at the same node as the measuring one, or the copies would overrun the
    // block.
    for (const PidlListNode* node = first; node && node->pidl; node = node->next) {
        const UINT length = VDPidlMgr::GetByteSize(node->pidl);
        std::memcpy(bytes + offset, node->pidl, length);
        offset += length;
    }
    GlobalUnlock(block);
    return block;
}

HRESULT ParseBlock(const void* data, size_t size, std::vector<LPCITEMIDLIST>& lists)
{
    lists.clear();
    if (!data || size < 4)
        return E_INVALIDARG;
    const auto* bytes = static_cast<const uint8_t*>(data);
    const uint32_t total = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
    // A medium larger than the total is accepted, and its extra bytes are ignored.
    if (total < 4 || total > size)
        return E_INVALIDARG;
    size_t offset = 4;
    while (offset < total) {
        const size_t length = VDPidlMgr::CheckedSize(bytes + offset, total - offset);
        // A list without items (a cb of 0 where a list should start) is as malformed as one that
        // crosses the end.
        if (length <= 3) {
            lists.clear();
            return E_INVALIDARG;
        }
        lists.push_back(reinterpret_cast<LPCITEMIDLIST>(bytes + offset));
        offset += length;
    }
    return S_OK;
}

} // namespace vddrag
