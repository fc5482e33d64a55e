// The "NSEDRAGDROP" block: cloud items as they travel in a drag or on the clipboard. Little-endian:
// a 32-bit total byte count (these 4 bytes included), then the items' lists from the namespace root,
// back to back, each taking exactly its VDPidlMgr::GetByteSize.
//
// The block may come from any process (clipboard, drag), so the reader trusts nothing: every list
// and every cb inside it must lie within the declared total, and the total within the medium's real
// size. A list crossing the end, a cb of 0 before the end or a total below 4 refuses the whole block.
#pragma once

#include "VDPidlMgr.h"

#include "platform/shell/GlobalMem.h"

#include <vector>

namespace vddrag {

// The registered id of "NSEDRAGDROP" (one id for the whole process).
UINT NseFormat();

// A new block of the chain's lists (up to its first node without a list); null when memory runs out.
HGLOBAL BuildBlock(const PidlListNode* first);
// The lists inside size bytes at data, pointing into data; E_INVALIDARG for a malformed block (lists
// is then empty). A block of exactly 4 bytes holds no list.
HRESULT ParseBlock(const void* data, size_t size, std::vector<LPCITEMIDLIST>& lists);

} // namespace vddrag
