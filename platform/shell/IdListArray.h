// The shell item list of a data object ("Shell IDList Array", CIDA): the number of items n, then n + 1
// offsets (the folder's absolute list first, then each item's list relative to it), then the lists
// back to back. Offsets count from the start of the block.
#pragma once

#include "platform/shell/GlobalMem.h"
#include "platform/shell/ItemIdList.h"

#include <vector>

#pragma pack(push, 1)
struct CIDA
{
    UINT cidl;
    UINT aoffset[1];
};
#pragma pack(pop)

class CIdListArray
{
public:
    // A new block; null when memory runs out or a list is null.
    static HGLOBAL Build(PCIDLIST_ABSOLUTE folder, const std::vector<PCUIDLIST_RELATIVE>& items);
    // Copies of the folder's list and of each item's (the caller frees them with ILFree). False, with
    // nothing handed out, when the count, an offset or a list runs past the block.
    static bool Parse(const void* block, size_t size, PIDLIST_ABSOLUTE* folder, std::vector<PIDLIST_RELATIVE>& items);
};
