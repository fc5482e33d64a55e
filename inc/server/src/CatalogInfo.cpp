// Readers of the folder record and the folder-tree nodes: CICatalog::ParseCatalogInfo, parseCatalog
// (whole tree, system folders left out) and parseCatalogNode (multi-create trees).
//
// A record's children may come in any order: the reader yields what looking each field up from the first
// child would (the first of equally named ones counts, an absent one empties its field), in one walk
// over the children, as change feeds bring thousands of entries. The tree readers follow one catalogNode
// level per call and refuse a reply deeper than CATALOG_TREE_MAX_DEPTH, so a hostile reply cannot exhaust the
// stack. Like the file record's reader, these open no trace of their own: a listing calls them once per
// entry, and the parse operation around them is traced.
#include "inc/server/src/CatalogInfo.h"

#include "inc/server/src/ICatalog.h"
#include "inc/server/src/ServerFrame.h"
#include "inc/server/src/ServerRequest.h"
#include "platform/markup/Markup.h"

#include <array>
#include <string>
#include <unordered_map>

namespace {

using TextField = std::string tagCatalogInfo::*;
using IntField = int tagCatalogInfo::*;

struct tagTextField
{
    const char* name;
    TextField field;
};

struct tagIntField
{
    const char* name;
    IntField field;
};

// parentCatalogId and parentCatalogID have slots of their own (ParseCatalogInfo decides between them).
constexpr tagTextField T_TEXT_FIELDS[] = {
    {"catalogID", &tagCatalogInfo::catalogID},       {"catalogName", &tagCatalogInfo::catalogName},
    {"catalogType", &tagCatalogInfo::catalogType},   {"createTime", &tagCatalogInfo::createTime},
    {"updateTime", &tagCatalogInfo::updateTime},     {"isShared", &tagCatalogInfo::isShared},
    {"catalogLevel", &tagCatalogInfo::catalogLevel}, {"shareDoneeCount", &tagCatalogInfo::shareDoneeCount},
    {"ETagOprType", &tagCatalogInfo::ETagOprType},   {"shareFlag", &tagCatalogInfo::shareFlag},
    {"readFlag", &tagCatalogInfo::readFlag},         {"isCancel", &tagCatalogInfo::isCancel},
    {"openType", &tagCatalogInfo::openType},         {"realCatalogID", &tagCatalogInfo::realCatalogID},
    {"dirEtag", &tagCatalogInfo::dirEtag},           {"tombstoned", &tagCatalogInfo::tombstoned},
    {"proxyID", &tagCatalogInfo::proxyID},           {"owner", &tagCatalogInfo::owner},
    {"modifier", &tagCatalogInfo::modifier},         {"path", &tagCatalogInfo::path},
    {"shareType", &tagCatalogInfo::shareType},
};

constexpr tagIntField T_INT_FIELDS[] = {
    {"moved", &tagCatalogInfo::moved},
    {"isFixedDir", &tagCatalogInfo::isFixedDir},
    {"isSynced", &tagCatalogInfo::isSynced},
};

constexpr size_t kTexts = sizeof(T_TEXT_FIELDS) / sizeof(T_TEXT_FIELDS[0]);
constexpr size_t kInts = sizeof(T_INT_FIELDS) / sizeof(T_INT_FIELDS[0]);
// Slots of one walk: the texts, the two spellings of the parent, the numbers.
constexpr size_t kParentLower = kTexts;
constexpr size_t kParentUpper = kTexts + 1;
constexpr size_t kFirstInt = kTexts + 2;
constexpr size_t kSlots = kFirstInt + kInts;

// Element name -> slot.
const std::unordered_map<std::string, size_t>& SlotIndex()
{
    static const std::unordered_map<std::string, size_t> index = [] {
        std::unordered_map<std::string, size_t> names;
        for (size_t i = 0; i < kTexts; ++i)
            names.emplace(T_TEXT_FIELDS[i].name, i);
        names.emplace("parentCatalogId", kParentLower);
        names.emplace("parentCatalogID", kParentUpper);
        for (size_t i = 0; i < kInts; ++i)
            names.emplace(T_INT_FIELDS[i].name, kFirstInt + i);
        return names;
    }();
    return index;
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
    for (size_t i = 0; i < kTexts; ++i)
        info.*T_TEXT_FIELDS[i].field = std::move(texts[i]);
    // Servers spell the parent both ways; the capitalised one wins when it says something.
    info.parentCatalogID = std::move(texts[texts[kParentUpper].empty() ? kParentLower : kParentUpper]);
    for (size_t i = 0; i < kInts; ++i)
        info.*T_INT_FIELDS[i].field = CServerFrame::Atoi(texts[kFirstInt + i]);
}
