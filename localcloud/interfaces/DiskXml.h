// The folder and file entries of the disk's XML replies ("catalogInfo", "contentInfo"), written in the
// order the client's record readers list their fields. Every interface that answers folder or file
// entries (listings, creation, file information, shares) appends them with these two functions.
#pragma once

#include <pugixml.hpp>

#include <string>

namespace localcloud {

struct CCatalogRow;
struct CContentRow;

// Appends <catalogInfo> for a folder of owner's disk to parent and returns it.
pugi::xml_node AddCatalogInfo(pugi::xml_node parent, const CCatalogRow& row, const std::string& owner);
// Appends <contentInfo> for a file of owner's disk to parent and returns it.
pugi::xml_node AddContentInfo(pugi::xml_node parent, const CContentRow& row, const std::string& owner);
// Appends what a change-feed record says beyond the entry (DiskListing.h): the folder's level
// ("catalogLevel", folders only), and for a moved record "moved" 1 with the item's id as "proxyID".
void AddFeedMarks(pugi::xml_node info, int level, bool moved, const std::string& itemId);
// The part of a file name behind its last dot ("" when there is none).
std::string SuffixOf(const std::string& name);

} // namespace localcloud
