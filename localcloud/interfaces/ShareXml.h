// Pieces shared by the share and share-link interfaces (IShare.cpp, IShareList.cpp, IOutLink.cpp,
// IOutLinkOpen.cpp): request numbers and id lists, the caller's own account, the share record's XML, the
// shared item's name and entry, and the result codes these interfaces answer with.
#pragma once

#include "localcloud/ResultCodes.h"

#include <pugixml.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace localcloud {

class CCloud;
class CRequest;
struct CShareMember;
struct CShareRow;

// Codes of the share and link interfaces, as the client's error table names them.
enum EShareResult : int
{
    // More than 200 items in one link request (the client tells the user to share at most 200 files at
    // a time), more than 10 links in one deletion, or nothing named at all: the frame's bad-request code.
    kResultLinkTooMany = kResultBadRequest,
    kResultNoPermission = 204009409,  // not the caller's to see or to save
    kResultShareTooMany = 204009450,  // too many items shared at once
    kResultFixedItem = 204009459,     // the root and the system folders cannot be shared
    kResultLinkCodeWrong = 204009511, // the extraction code is missing or wrong
    kResultShareesTooMany = 204009538,
    kResultBadAccount = 204009152, // sharing with oneself
    kResultShareMissing = 204009407,
    kResultLinkMissing = 204009408,
};

inline constexpr size_t kMaxShareItems = 200;
inline constexpr size_t kMaxSharees = 200;
inline constexpr size_t kMaxLinkItems = 200;
inline constexpr size_t kMaxLinkDeletes = 10;

// The texts of a list element's element children, in order.
std::vector<std::string> ShareListTexts(const pugi::xml_node& list);
// True when given is empty or the caller's own account.
bool ShareOwnAccount(const CRequest& request, const std::string& given);
// The page first..last (counted from 1) of count entries as [begin, end) indexes; a start below 1 is
// 1, an end below 1 (or not a number) is the last entry.
void SharePage(const std::string& start, const std::string& end, size_t count, size_t& begin, size_t& stop);

// The name of the owner's live item, or false when it is gone.
bool SharedItemName(CCloud& cloud, int64_t ownerId, int objType, const std::string& objId, std::string& name);
// Appends the live item's catalogInfo or contentInfo (marked shared, with its sharee count); false when
// the item is gone.
bool AddSharedItem(CCloud& cloud, pugi::xml_node parent, const CShareRow& share, size_t sharees);
// The account whose disk holds the folder the caller may list: their own, or the owner of a folder
// share they accepted that contains it. Called with the database lock held or not (it takes it).
std::optional<int64_t> SharedFolderOwner(CCloud& cloud, int64_t caller, const std::string& folderId);
// Appends <element> holding sharer, shareeInfoList, shareRscID (objID, objType, name) and shareType.
pugi::xml_node AddShareRecord(pugi::xml_node parent, const char* element, const std::string& sharer,
                              const std::vector<CShareMember>& members, int objType, const std::string& objId,
                              const std::string& name, const std::string& shareType);

} // namespace localcloud
