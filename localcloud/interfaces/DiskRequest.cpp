// Helpers of the disk interfaces' handlers.
#include "localcloud/interfaces/DiskRequest.h"

#include "localcloud/frame/Reply.h"
#include "localcloud/frame/Request.h"
#include "localcloud/interfaces/DiskXml.h"
#include "localcloud/store/ContentMeta.h"
#include "localcloud/store/Ids.h"

#include <cerrno>
#include <cstdlib>

namespace localcloud {

// A missing node, a missing child and an empty element all read as "", so each passes as the
// caller's own account. Only a non-empty text that differs from the caller's account fails,
// compared exactly.
bool OwnAccount(const CRequest& request, const pugi::xml_node& node, const char* name)
{
    const std::string given = node.child(name).text().get();
    return given.empty() || given == request.m_caller.account;
}

std::vector<std::string> ListTexts(const pugi::xml_node& list, const char* item)
{
    std::vector<std::string> texts;
    // Takes direct children only. An item without text still adds an empty string, so the result
    // has one entry per item element.
    for (const pugi::xml_node entry : list.children(item))
        texts.emplace_back(entry.text().get());
    return texts;
}

std::string CatalogOrRoot(const std::string& id)
{
    return id.empty() ? CIds::kRootCatalogId : id;
}

pugi::xml_node AddFileInfo(pugi::xml_node parent, const CContentRow& row, const std::string& owner,
                           CContentMeta& meta)
{
    pugi::xml_node info = AddContentInfo(parent, row, owner);
    const std::vector<std::string> tags = meta.Tags(row.no);
    // Appended after DiskXml's fields, and also for a file without tags, which gets an empty list.
    // realContentID is left out instead when there is no original.
    pugi::xml_node list = info.append_child("contentTAGList");
    for (const std::string& tag : tags)
        AddText(list, "item", tag);
    if (const std::string real = meta.RealContentId(row.no); !real.empty())
        AddText(info, "realContentID", real);
    return info;
}

} // namespace localcloud
