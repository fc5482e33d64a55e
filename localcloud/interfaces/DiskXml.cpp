// The disk's folder and file entries in XML replies.
#include "localcloud/interfaces/DiskXml.h"

#include "localcloud/frame/Reply.h"
#include "localcloud/store/ContentMeta.h"
#include "localcloud/store/Disk.h"

namespace localcloud {

// The fields appear in the reply in the order of these calls, so moving a line changes the
// document. owner fills both the owner and the modifier element.
pugi::xml_node AddCatalogInfo(pugi::xml_node parent, const CCatalogRow& row, const std::string& owner)
{
    pugi::xml_node info = parent.append_child("catalogInfo");
    AddText(info, "catalogName", row.name);
    AddText(info, "catalogID", row.catalogId);
    AddText(info, "catalogType", std::to_string(row.type));
    AddText(info, "isShared", "0");
    AddText(info, "createTime", row.createTime);
    AddText(info, "updateTime", row.updateTime);
    AddText(info, "parentCatalogID", row.parentId);
    AddText(info, "dirEtag", row.etag);
    AddText(info, "tombstoned", row.tombstoned ? "1" : "0");
    AddText(info, "isFixedDir", row.fixed ? "1" : "0");
    AddText(info, "owner", owner);
    AddText(info, "modifier", owner);
    return info;
}

// As with folders, the call order is the element order. owner is written three times, as
// ownerMSISDN, owner and modifier.
pugi::xml_node AddContentInfo(pugi::xml_node parent, const CContentRow& row, const std::string& owner)
{
    pugi::xml_node info = parent.append_child("contentInfo");
    AddText(info, "contentID", row.contentId);
    AddText(info, "contentName", row.name);
    AddText(info, "parentCatalogId", row.catalogId);
    AddText(info, "contentSize", std::to_string(row.size));
    AddText(info, "contentDesc", row.description);
    // Worked out from the name, as the suffix below is, so a renamed file can answer with another
    // type while its bytes stay the same.
    AddText(info, "contentType", CContentMeta::ContentTypeOf(row.name));
    AddText(info, "isShared", "0");
    AddText(info, "updateTime", row.updateTime);
    AddText(info, "uploadTime", row.uploadTime);
    AddText(info, "contentSuffix", SuffixOf(row.name));
    AddText(info, "ownerMSISDN", owner);
    AddText(info, "fileEtag", row.etag);
    AddText(info, "digest", row.digest);
    AddText(info, "tombstoned", row.tombstoned ? "1" : "0");
    // The same number goes out under two element names, and both must stay equal.
    AddText(info, "fileVersion", std::to_string(row.version));
    AddText(info, "version", std::to_string(row.version));
    AddText(info, "owner", owner);
    AddText(info, "modifier", owner);
    return info;
}

// Appends to an entry that already exists, so call it after AddCatalogInfo or AddContentInfo to
// keep the marks behind the entry's own fields. A level of 0 or less leaves catalogLevel out;
// moved is written in either case.
void AddFeedMarks(pugi::xml_node info, int level, bool moved, const std::string& itemId)
{
    if (level > 0)
        AddText(info, "catalogLevel", std::to_string(level));
    AddText(info, "moved", moved ? "1" : "0");
    if (moved)
        AddText(info, "proxyID", itemId);
}

std::string SuffixOf(const std::string& name)
{
    const size_t dot = name.rfind('.');
    // "a.tar.gz" gives "gz" and ".profile" gives "profile", while "name" and "name." give "". The
    // case of the suffix is kept.
    return dot == std::string::npos || dot + 1 == name.size() ? std::string() : name.substr(dot + 1);
}

} // namespace localcloud
