// The folder record of the cloud-disk API (tagCatalogInfo) and the two folder-tree nodes: the whole
// folder tree of CICatalog::GetWholeCatalog (tagGetWholeCatalogRet, which is also its result record) and
// the trees the multi-create operation answers (tagCatalogNode). Folder listings, folder operations,
// share listings and messages carry these records; CatalogInfo.cpp holds their readers.
//
// Texts are the server's texts as received (after the reply's conversion to the system code page);
// only moved, isFixedDir and isSynced are numbers. Records are held by value in the result lists.
#pragma once

#include "inc/server/src/ServerDefine.h"

#include <string>
#include <vector>

class CMarkup;

struct tagCatalogInfo
{
    std::string catalogName;
    std::string catalogID;
    std::string catalogType;
    std::string isShared;
    std::string createTime;
    std::string updateTime;
    std::string catalogLevel;
    std::string shareDoneeCount;
    std::string ETagOprType;
    std::string shareFlag;
    std::string readFlag;
    std::string isCancel;
    std::string openType;
    std::string realCatalogID;
    std::string parentCatalogID; // "parentCatalogID", else "parentCatalogId"
    std::string dirEtag;
    std::string tombstoned;
    std::string proxyID;
    int moved = 0;
    int isFixedDir = 0;
    int isSynced = 0;
    std::string owner;
    std::string modifier;
    std::string path;
    std::string shareType;
};

// A node of the whole folder tree, children in reply order; child nodes carry an empty head and a null
// lpFunction. The root is the result record of GetWholeCatalog (kind EN_CATALOG_GETWHOLE).
struct tagGetWholeCatalogRet : tagRetHead
{
    std::string catalogID;
    std::string catalogName;
    std::vector<tagGetWholeCatalogRet> childNodeList;
    void (*lpFunction)(int result, const tagGetWholeCatalogRet& ret) = nullptr;
};

// A node of the folder trees the multi-create operation answers.
struct tagCatalogNode
{
    std::string catalogID;
    std::string catalogName;
    std::vector<tagCatalogNode> childNodeList;
    std::string dirEtag;
};

// The fixed system folders; a folder whose id contains one of these is left out of the whole tree.
inline constexpr const char* T_SYSTEM_CATALOG_IDS[] = {"00019700101000000500", "00019700101000000502",
                                                       "00019700101000000503"};
// Levels of catalogNode a tree reader follows; a deeper reply is refused with -50 instead of being
// followed down the stack.
inline constexpr int CATALOG_TREE_MAX_DEPTH = 256;

// True when id contains one of the system-folder ids.
bool IsSystemCatalogID(const std::string& id);

// Readers of the folder class's sources (CICatalog::ParseCatalogInfo is the class's public reader).
// Each starts with a catalogNode element as the current child, enters it, fills node and its subtree
// and leaves it again; 0, or -50 for a tree deeper than CATALOG_TREE_MAX_DEPTH (what was read before
// stays). parseCatalog leaves system folders (and their subtrees) out of the children; the node handed
// in is never left out. parseCatalogNode keeps every child and also reads dirEtag.
int parseCatalog(CMarkup& xml, tagGetWholeCatalogRet& node);
int parseCatalogNode(CMarkup& xml, tagCatalogNode& node);

// Folder entries of the listings that read them by forward lookup, through the same field table as
// CICatalog::ParseCatalogInfo: each search goes on behind the child found last, so a child standing
// before one found earlier is not seen; a field whose child is not found keeps its value; the parent is
// read only under "parentCatalogId". The main position is the entry (the caller found and entered it).
//   ParseOpenCatalogInfo (public listing): catalogName, catalogID, catalogType, isShared, createTime,
//       updateTime, catalogLevel, shareDoneeCount, ETagOprType, shareFlag, readFlag, isCancel,
//       openType, realCatalogID, parentCatalogId (the record's order)
//   ParseMsgCatalogInfo (message listing): the same fields with catalogID before catalogName and
//       createTime before isShared; the child position is reset afterwards
void ParseOpenCatalogInfo(CMarkup& xml, tagCatalogInfo& info);
void ParseMsgCatalogInfo(CMarkup& xml, tagCatalogInfo& info);
