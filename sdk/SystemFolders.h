// CSystemFolders: how a whole folder listing (SyncLsAll) shows the disk's system folders. Three of them
// stand first, in a fixed order; two are never shown. The server's catalog ids carry the fixed id
// inside a longer id, so a fragment matches anywhere in the id.
#pragma once

#include "inc/server/src/CatalogInfo.h"

#include <vector>

class CSystemFolders
{
public:
    CSystemFolders() = delete;

    // Puts the folders whose ids contain "00019700101000000044", "...043" and "...046" first, in this
    // order (of several with one fragment the last one listed stays, the others go), drops those
    // containing "...502" or "...500", and keeps every other entry in list order.
    static void Arrange(std::vector<tagCatalogInfo>& list);
};
