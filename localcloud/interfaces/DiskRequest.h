// Helpers of the disk and transfer interfaces' handlers (ICatalogOps.cpp, IContent.cpp,
// IContentLists.cpp, ICatalog.cpp, the upload/download ones): the account check every request
// makes, the texts of a request's lists, and a file entry with what the file's metadata adds to
// DiskXml's entry (tags, the original of a link).
#pragma once

#include <pugixml.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace localcloud {

class CContentMeta;
class CRequest;
struct CContentRow;

// The account a request names under name is empty (not given) or the caller's own.
bool OwnAccount(const CRequest& request, const pugi::xml_node& node, const char* name);
// The texts of the item children of a list element, in order.
std::vector<std::string> ListTexts(const pugi::xml_node& list, const char* item);
// A folder id of a request: the root for an empty one.
std::string CatalogOrRoot(const std::string& id);
// <contentInfo> of DiskXml with the file's tags (contentTAGList) and, for a link, realContentID.
pugi::xml_node AddFileInfo(pugi::xml_node parent, const CContentRow& row, const std::string& owner,
                           CContentMeta& meta);

} // namespace localcloud
