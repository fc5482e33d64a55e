// Readers of the folder record and the folder-tree nodes: CICatalog::ParseCatalogInfo, the two listings
// that read folder entries by forward lookup (ParseOpenCatalogInfo, ParseMsgCatalogInfo), parseCatalog
// (whole tree, system folders left out) and parseCatalogNode (multi-create trees). Every reader of the
// record goes through its one field table.
//
// A record's children may come in any order: the reader yields what looking each field up from the first
// child would (the first of equally named ones counts, an absent one empties its field), in one walk
// over the children, as change feeds bring thousands of entries. The tree readers follow one catalogNode
// level per call and refuse a reply deeper than CATALOG_TREE_MAX_DEPTH, so a hostile reply cannot exhaust the
// stack. Like the file record's reader, these open no trace of their own: a listing calls them once per
// entry, and the parse operation around them is traced.
#include "inc/server/src/CatalogInfo.h"

#include "inc/server/src/FieldTable.h"
#include "inc/server/src/ICatalog.h"
#include "inc/server/src/ServerFrame.h"
#include "inc/server/src/ServerRequest.h"
#include "platform/markup/Markup.h"

#include <array>
#include <iterator>
#include <string>
#include <string_view>
#include <unordered_map>

namespace {

// The folder record's fields by the child elements they are read from, in record order: a text has its
// text member, a number (atoi of the text) its int member. The parent comes under both spellings of its
// element: the record's reader prefers "parentCatalogID" when it says something, the listings read by
// forward lookup know only "parentCatalogId".
struct tagCatalogField
{
    const char* name;
    std::string tagCatalogInfo::*text;
    int tagCatalogInfo::*number;
};

constexpr tagCatalogField T_CATALOG_FIELDS[] = {
    {"catalogName", &tagCatalogInfo::catalogName, nullptr},
    {"catalogID", &tagCatalogInfo::catalogID, nullptr},
    {"catalogType", &tagCatalogInfo::catalogType, nullptr},
    {"isShared", &tagCatalogInfo::isShared, nullptr},
    {"createTime", &tagCatalogInfo::createTime, nullptr},
    {"updateTime", &tagCatalogInfo::updateTime, nullptr},
    {"catalogLevel", &tagCatalogInfo::catalogLevel, nullptr},
    {"shareDoneeCount", &tagCatalogInfo::shareDoneeCount, nullptr},
    {"ETagOprType", &tagCatalogInfo::ETagOprType, nullptr},
    {"shareFlag", &tagCatalogInfo::shareFlag, nullptr},
    {"readFlag", &tagCatalogInfo::readFlag, nullptr},
    {"isCancel", &tagCatalogInfo::isCancel, nullptr},
    {"openType", &tagCatalogInfo::openType, nullptr},
    {"realCatalogID", &tagCatalogInfo::realCatalogID, nullptr},
    {"parentCatalogId", &tagCatalogInfo::parentCatalogID, nullptr},
    {"parentCatalogID", &tagCatalogInfo::parentCatalogID, nullptr},
    {"dirEtag", &tagCatalogInfo::dirEtag, nullptr},
    {"tombstoned", &tagCatalogInfo::tombstoned, nullptr},
    {"proxyID", &tagCatalogInfo::proxyID, nullptr},
    {"moved", nullptr, &tagCatalogInfo::moved},
    {"isFixedDir", nullptr, &tagCatalogInfo::isFixedDir},
    {"isSynced", nullptr, &tagCatalogInfo::isSynced},
    {"owner", &tagCatalogInfo::owner, nullptr},
    {"modifier", &tagCatalogInfo::modifier, nullptr},
    {"path", &tagCatalogInfo::path, nullptr},
    {"shareType", &tagCatalogInfo::shareType, nullptr},
};

constexpr size_t kSlots = std::size(T_CATALOG_FIELDS);

constexpr size_t Slot(std::string_view name)
{
    return FieldSlot(T_CATALOG_FIELDS, name);
}

constexpr size_t kParentLower = Slot("parentCatalogId");
constexpr size_t kParentUpper = Slot("parentCatalogID");

// The fields of the listings read by forward lookup, in the order each listing's server sends them:
// the public listing in record order up to the parent, the message listing with catalogID before
// catalogName and createTime before isShared.
constexpr size_t T_OPEN_LISTING_ORDER[] = {
    Slot("catalogName"), Slot("catalogID"),     Slot("catalogType"),  Slot("isShared"),
    Slot("createTime"),  Slot("updateTime"),    Slot("catalogLevel"), Slot("shareDoneeCount"),
    Slot("ETagOprType"), Slot("shareFlag"),     Slot("readFlag"),     Slot("isCancel"),
    Slot("openType"),    Slot("realCatalogID"), kParentLower,
};
constexpr size_t T_MESSAGE_LISTING_ORDER[] = {
    Slot("catalogID"),   Slot("catalogName"),   Slot("catalogType"),  Slot("createTime"),
    Slot("isShared"),    Slot("updateTime"),    Slot("catalogLevel"), Slot("shareDoneeCount"),
    Slot("ETagOprType"), Slot("shareFlag"),     Slot("readFlag"),     Slot("isCancel"),
    Slot("openType"),    Slot("realCatalogID"), kParentLower,
};

// Element name -> slot.
const std::unordered_map<std::string, size_t>& SlotIndex()
{
    static const std::unordered_map<std::string, size_t> index = FieldSlots(T_CATALOG_FIELDS);
    return index;
}

// Stores text into the field of slot.
void Store(tagCatalogInfo& info, size_t slot, std::string text)
{
    const tagCatalogField& field = T_CATALOG_FIELDS[slot];
    if (field.text)
        info.*field.text = std::move(text);
    else
        info.*field.number = CServerFrame::Atoi(text);
}

// Forward lookup of the fields of order: each search goes on behind the child found last; a field
// whose child is not found keeps its value.
template <size_t N> void ReadInOrder(CMarkup& xml, tagCatalogInfo& info, const size_t (&order)[N])
{
    for (const size_t slot : order) {
        if (xml.FindChildElem(T_CATALOG_FIELDS[slot].name))
            Store(info, slot, xml.GetChildData());
    }
}

// The text of the first child of each tag name of interest ("" for an absent one), in one walk.
std::array<std::string, kSlots> FirstTexts(CMarkup& xml)
{
    const auto& index = SlotIndex();
    std::array<std::string, kSlots> texts;
    std::array<bool, kSlots> seen{};
    xml.ResetChildPos();
    while (xml.FindChildElem()) {
        const auto at = index.find(xml.GetChildTagName());
        if (at == index.end() || seen[at->second])
            continue;
        seen[at->second] = true;
        texts[at->second] = xml.GetChildData();
    }
    xml.ResetChildPos();
    return texts;
}

// The text of the first child called name ("" when there is none); the child position is reset after.
std::string ChildText(CMarkup& xml, const char* name)
{
    std::string text = xml.FindChildElem(name) ? xml.GetChildData() : std::string();
    xml.ResetChildPos();
    return text;
}

// Reads the node's childNodeList, when it has one, child by child with read, keeping those keep accepts.
template <class Node, class Read, class Keep>
int ReadChildren(CMarkup& xml, Node& node, int level, Read read, Keep keep)
{
    if (!xml.FindChildElem("childNodeList"))
        return 0;
    xml.IntoElem();
    while (xml.FindChildElem("catalogNode")) {
        Node child;
        const int result = read(xml, child, level + 1);
        if (result != 0)
            return result;
        if (keep(child))
            node.childNodeList.push_back(std::move(child));
    }
    xml.OutOfElem();
    return 0;
}

int ReadWholeNode(CMarkup& xml, tagGetWholeCatalogRet& node, int level)
{
    if (level > CATALOG_TREE_MAX_DEPTH)
        return SERVER_PARSE_ERROR;
    xml.IntoElem();
    xml.ResetChildPos();
    node.catalogID = ChildText(xml, "catalogID");
    node.catalogName = ChildText(xml, "catalogName");
    const int result = ReadChildren(xml, node, level, ReadWholeNode, [](const tagGetWholeCatalogRet& child) {
        return !IsSystemCatalogID(child.catalogID);
    });
    if (result != 0)
        return result;
    xml.OutOfElem();
    return 0;
}

int ReadCreatedNode(CMarkup& xml, tagCatalogNode& node, int level)
{
    if (level > CATALOG_TREE_MAX_DEPTH)
        return SERVER_PARSE_ERROR;
    xml.IntoElem();
    xml.ResetChildPos();
    node.catalogID = ChildText(xml, "catalogID");
    node.catalogName = ChildText(xml, "catalogName");
    node.dirEtag = ChildText(xml, "dirEtag");
    const int result =
        ReadChildren(xml, node, level, ReadCreatedNode, [](const tagCatalogNode&) { return true; });
    if (result != 0)
        return result;
    xml.OutOfElem();
    return 0;
}

} // namespace

bool IsSystemCatalogID(const std::string& id)
{
    for (const char* system : T_SYSTEM_CATALOG_IDS) {
        if (id.find(system) != std::string::npos)
            return true;
    }
    return false;
}

int parseCatalog(CMarkup& xml, tagGetWholeCatalogRet& node)
{
    return ReadWholeNode(xml, node, 1);
}

int parseCatalogNode(CMarkup& xml, tagCatalogNode& node)
{
    return ReadCreatedNode(xml, node, 1);
}

void CICatalog::ParseCatalogInfo(CMarkup& xml, tagCatalogInfo& info)
{
    std::array<std::string, kSlots> texts = FirstTexts(xml);
    for (size_t i = 0; i < kSlots; ++i) {
        if (i != kParentLower && i != kParentUpper)
            Store(info, i, std::move(texts[i]));
    }
    // Servers spell the parent both ways; the capitalised one wins when it says something.
    info.parentCatalogID = std::move(texts[texts[kParentUpper].empty() ? kParentLower : kParentUpper]);
}

void ParseOpenCatalogInfo(CMarkup& xml, tagCatalogInfo& info)
{
    ReadInOrder(xml, info, T_OPEN_LISTING_ORDER);
}

void ParseMsgCatalogInfo(CMarkup& xml, tagCatalogInfo& info)
{
    ReadInOrder(xml, info, T_MESSAGE_LISTING_ORDER);
    xml.ResetChildPos();
}
