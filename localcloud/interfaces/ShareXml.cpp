// Pieces shared by the share and share-link interfaces.
#include "localcloud/interfaces/ShareXml.h"

#include "localcloud/Cloud.h"
#include "localcloud/frame/Reply.h"
#include "localcloud/frame/Request.h"
#include "localcloud/interfaces/DiskXml.h"
#include "localcloud/store/ShareStore.h"
#include "localcloud/store/ShareTree.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace localcloud {

// Helpers for the share interfaces: they read account lists and page bounds from requests, find
// out whose disk a shared folder is on, and write shared items and share records into replies.
// Items are looked up on the owner's disk, not the caller's, and a tombstoned item counts as
// absent. ShareListTexts takes every child element whatever its name, skips other nodes, and keeps
// an empty element as an empty text.
std::vector<std::string> ShareListTexts(const pugi::xml_node& list)
{
    std::vector<std::string> texts;
    for (pugi::xml_node item = list.first_child(); item; item = item.next_sibling()) {
        if (item.type() == pugi::node_element)
            texts.emplace_back(item.text().get());
    }
    return texts;
}

// A request that names no account means the caller's own.
bool ShareOwnAccount(const CRequest& request, const std::string& given)
{
    return given.empty() || given == request.m_caller.account;
}

// Turns the 1-based, inclusive range of a request into the half-open [begin, stop) over count
// entries. Of 10 entries, "3" to "5" gives begin 2 and stop 5. An end below 1 or beyond count
// means up to the last entry. A start of 11 gives 10 and 10, an empty page.
void SharePage(const std::string& start, const std::string& end, size_t count, size_t& begin, size_t& stop)
{
    // Raised to at least 1, because first - 1 is cast to an unsigned type below and a negative
    // value would wrap round.
    const int64_t first = std::max<int64_t>(1, DecimalOr(start, 1));
    int64_t last = DecimalOr(end, 0);
    if (last < 1 || last > static_cast<int64_t>(count))
        last = static_cast<int64_t>(count);
    begin = std::min(static_cast<size_t>(first - 1), count);
    // When the end lies before the start, stop is lifted to begin: "8" to "5" gives 7 and 7, so
    // callers can loop without a check.
    stop = std::max(begin, static_cast<size_t>(last));
}

// The caller's own live folder wins, before any share is looked at. Otherwise the owner of the
// first accepted folder share that contains folderId is returned; a share not accepted gives no
// access, and a file share cannot contain a folder.
std::optional<int64_t> SharedFolderOwner(CCloud& cloud, int64_t caller, const std::string& folderId)
{
    CShareStore store(cloud.Db(), cloud.Clock());
    // Held across all the lookups, so that the shares and the folder tree are read in one state.
    auto lock = cloud.Db().Lock();
    const auto own = cloud.Disk().FindCatalog(caller, folderId);
    if (own && !own->tombstoned)
        return caller;
    CShareTree tree(cloud.Disk());
    for (const auto& [share, member] : store.Received(caller)) {
        if (member.status == kShareAccepted && share.objType == kShareObjectFolder &&
            tree.FolderInside(share.ownerId, share.objId, folderId))
            return share.ownerId;
    }
    return std::nullopt;
}

// Any objType other than the file one is looked up as a folder. On false, name keeps its old
// value.
bool SharedItemName(CCloud& cloud, int64_t ownerId, int objType, const std::string& objId, std::string& name)
{
    if (objType == kShareObjectFile) {
        const auto file = cloud.Disk().FindContent(ownerId, objId);
        if (!file || file->tombstoned)
            return false;
        name = file->name;
        return true;
    }
    const auto folder = cloud.Disk().FindCatalog(ownerId, objId);
    if (!folder || folder->tombstoned)
        return false;
    name = folder->name;
    return true;
}

// The item is checked before anything is appended, so false leaves parent unchanged and the caller
// must leave the item out of its count.
bool AddSharedItem(CCloud& cloud, pugi::xml_node parent, const CShareRow& share, size_t sharees)
{
    pugi::xml_node info;
    if (share.objType == kShareObjectFile) {
        const auto file = cloud.Disk().FindContent(share.ownerId, share.objId);
        if (!file || file->tombstoned)
            return false;
        info = AddContentInfo(parent, *file, share.owner);
    } else {
        const auto folder = cloud.Disk().FindCatalog(share.ownerId, share.objId);
        if (!folder || folder->tombstoned)
            return false;
        info = AddCatalogInfo(parent, *folder, share.owner);
    }
    info.child("isShared").text().set("1");
    AddText(info, "shareDoneeCount", std::to_string(sharees));
    return true;
}

// Writes one record from values the caller has already looked up; nothing is read from the store.
// No members gives an empty list with length 0. The returned node is a handle into parent's
// document, so the caller can add to it while that document lives.
pugi::xml_node AddShareRecord(pugi::xml_node parent, const char* element, const std::string& sharer,
                              const std::vector<CShareMember>& members, int objType, const std::string& objId,
                              const std::string& name, const std::string& shareType)
{
    pugi::xml_node record = parent.append_child(element);
    AddText(record, "sharer", sharer);
    pugi::xml_node list = record.append_child("shareeInfoList");
    list.append_attribute("length") = static_cast<unsigned long long>(members.size());
    for (const CShareMember& member : members) {
        pugi::xml_node sharee = list.append_child("shareeInfo");
        AddText(sharee, "sharee", member.sharee);
        AddText(sharee, "role", member.role);
        AddText(sharee, "status", std::to_string(member.status));
        // The read mark as the service numbers it: "1" read, "2" not read yet (the filter's numbers).
        AddText(sharee, "readStus", member.readStatus == 1 ? "1" : "2");
        AddText(sharee, "oprType", "1");
    }
    pugi::xml_node rsc = record.append_child("shareRscID");
    AddText(rsc, "objID", objId);
    AddText(rsc, "objType", std::to_string(objType));
    AddText(rsc, "name", name);
    AddText(record, "shareType", shareType);
    return record;
}

} // namespace localcloud
