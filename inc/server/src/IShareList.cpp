// CIShare: the share listings (the shares sent or received, details of shared resources, the folders
// inside a shared folder) and the share record's reader.
//
// Element order in replies: a getShareListRsp is read in the order detailShareRspInfoList, totalNums; an
// entry in the order shareInfo, catalogInfo, contentInfo; a share record in the order shareeInfoList,
// shareRscID, shareType (sharer anywhere). Each search goes on behind the element found last, so a part
// standing before one already found is not seen. An entry without a folder or file record is dropped.
#include "inc/server/src/ICatalog.h"
#include "inc/server/src/IContent.h"
#include "inc/server/src/IShare.h"

#include "Logger/FuncTrace.h"
#include "inc/server/src/ServerOperation.h"
#include "inc/server/src/ServerRequest.h"
#include "inc/server/src/XmlEntries.h"
#include "platform/markup/Markup.h"

namespace {

constexpr const char* kSharePath = "/devapp/brume_share.IShare";
// Used by getCatalogInfos alone; the request still goes out with the session of this class, only
// the path differs.
constexpr const char* kCatalogPath = "/devapp/brume_nd.ICatalog";
constexpr int kNotInit = -2;

// <pageToken> with the paging fields, under the main element.
void AddPageToken(CMarkup& xml, const std::string& order, const std::string& orderField,
                  const std::string& startRange, const std::string& endRange)
{
    xml.AddChildElem("pageToken");
    xml.IntoElem();
    xml.AddChildElem("order", order);
    xml.AddChildElem("orderField", orderField);
    xml.AddChildElem("startRange", startRange);
    xml.AddChildElem("endRange", endRange);
    // Steps back to the request element, so that fields added afterwards, such as status in
    // getShareList, become siblings of pageToken and not part of it.
    xml.OutOfElem();
}

// One detailShareRspInfo, the main position; false when it holds neither a folder nor a file record.
bool ReadDetail(CMarkup& xml, tagDetailShareRspInfo& entry)
{
    if (xml.FindChildElem("shareInfo")) {
        xml.IntoElem();
        // ParseSHAREINFO takes the parser by value, so the position here is still on shareInfo and
        // the OutOfElem below returns to the entry with shareInfo as the last child found.
        CIShare::ParseSHAREINFO(xml, entry.shareInfo);
        xml.OutOfElem();
    }
    // A share record alone does not count: an entry with only shareInfo returns false and the
    // caller drops it, even though entry.shareInfo has been filled.
    bool found = false;
    if (xml.FindChildElem("catalogInfo")) {
        xml.IntoElem();
        CICatalog::ParseCatalogInfo(xml, entry.catalogInfo);
        xml.OutOfElem();
        found = true;
    }
    // Searched behind the folder record if there was one. With catalogInfo, contentInfo both are
    // read into the same entry; with contentInfo, catalogInfo only the folder is, and the entry is
    // still kept.
    if (xml.FindChildElem("contentInfo")) {
        xml.IntoElem();
        CIContent::ParseContentInfo(xml, entry.contentInfo);
        xml.OutOfElem();
        found = true;
    }
    return found;
}

} // namespace

int CIShare::getShareList(const tagGetShareListReq& req, tagGetShareListRsp& ret,
                          GetShareListCallback callback, void* user)
{
    CServerOperation op("CIShare::getShareList", m_block, "getShareList");
    if (!op.CheckInit())
        return kNotInit;
    op.xml.AddChildElem("getShareListReq");
    op.xml.IntoElem();
    op.xml.AddChildElem("account", req.account);
    op.xml.AddChildElem("sndRcv", req.sndRcv);
    // The paging block stands between sndRcv and status; the range limits are passed on as the
    // caller's text, without a check here.
    AddPageToken(op.xml, req.order, req.orderField, req.startRange, req.endRange);
    op.xml.AddChildElem("status", req.status);
    op.xml.AddChildElem("readStatus", req.readStatus);
    op.xml.AddChildElem("retrievalItem", req.retrievalItem);
    return Request(op, kSharePath, std::string(), ret, callback, user, &ParseGetShareList);
}

int CIShare::getShareInfo(const tagGetShareInfoReq& req, tagGetShareInfoRsp& ret,
                          GetShareInfoCallback callback, void* user)
{
    CServerOperation op("CIShare::getShareInfo", m_block, "getShareInfo");
    if (!op.CheckInit())
        return kNotInit;
    op.xml.AddChildElem("getShareInfoReq");
    op.xml.IntoElem();
    op.xml.AddChildElem("account", req.account);
    op.xml.AddChildElem("shareRscIDList");
    // Set while shareRscIDList is still the child position, before going into it. An empty list is
    // not refused: the request is sent with length="0".
    op.xml.SetChildAttrib("length", static_cast<long long>(req.shareRscIDList.size()));
    op.xml.IntoElem();
    for (const tagShareRscID& rsc : req.shareRscIDList) {
        op.xml.AddChildElem("shareRscID");
        op.xml.IntoElem();
        op.xml.AddChildElem("objID", rsc.objID);
        op.xml.AddChildElem("objType", rsc.objType);
        op.xml.OutOfElem();
    }
    // Sent with the position still inside shareRscIDList; nothing more is added, so there is no
    // need to step out.
    return Request(op, kSharePath, std::string(), ret, callback, user, &ParseGetShareInfo);
}

int CIShare::getCatalogInfos(const tagGetCatalogInfosReq& req, tagGetCatalogInfosRes& ret,
                             GetCatalogInfosCallback callback, void* user)
{
    CServerOperation op("CIShare::getCatalogInfos", m_block, "getCatalogInfos");
    if (!op.CheckInit())
        return kNotInit;
    op.xml.AddChildElem("getCatalogInfosReq");
    op.xml.IntoElem();
    op.xml.AddChildElem("account", req.account);
    op.xml.AddChildElem("ctlgID", req.ctlgID);
    AddPageToken(op.xml, req.order, req.orderField, req.startRange, req.endRange);
    return Request(op, kCatalogPath, std::string(), ret, callback, user, &ParseGetCatalogInfos);
}

int CIShare::ParseGetShareList(const std::string& reply, tagGetShareListRsp& ret)
{
    XLOG_FUNC_TRACE("CIShare::ParseGetShareList");
    CMarkup xml;
    const int result = ReadHead(reply, xml, "CIShare::ParseGetShareList");
    if (result != 0)
        return result;
    if (!xml.FindChildElem("getShareListRsp"))
        return SERVER_PARSE_ERROR;
    xml.IntoElem();
    // A missing list is no error: nothing is appended, totalNums is still read and the result is
    // 0.
    if (xml.FindChildElem("detailShareRspInfoList")) {
        xml.IntoElem();
        while (xml.FindChildElem("detailShareRspInfo")) {
            xml.IntoElem();
            // A new entry for each round matters because ParseSHAREINFO appends sharees without
            // clearing; a reused one would carry the sharees of the entry before.
            tagDetailShareRspInfo entry;
            if (ReadDetail(xml, entry))
                ret.detailShareRspInfoList.push_back(std::move(entry));
            // Needed for dropped entries as well: it makes this entry the last child found, so the
            // next search goes on behind it. Without it the loop would look for further entries
            // inside this one.
            xml.OutOfElem();
        }
        xml.OutOfElem();
    }
    // The server's own count, kept as text and not adjusted for dropped entries. If it sends "3"
    // and three entries, one of them with neither folder nor file, the list gains two while this
    // stays "3".
    ret.totalNums = xml.FindChildElem("totalNums") ? xml.GetChildData() : std::string();
    xml.ResetChildPos();
    return 0;
}

int CIShare::ParseGetShareInfo(const std::string& reply, tagGetShareInfoRsp& ret)
{
    XLOG_FUNC_TRACE("CIShare::ParseGetShareInfo");
    CMarkup xml;
    const int result = ReadHead(reply, xml, "CIShare::ParseGetShareInfo");
    if (result != 0)
        return result;
    if (!xml.FindChildElem("getShareInfoRes"))
        return SERVER_PARSE_ERROR;
    xml.IntoElem();
    // Here the list is required and its absence gives -50, unlike in ParseGetCatalogInfos, where a
    // missing list is an empty result. A list without entries is still success.
    if (!xml.FindChildElem("shareInfoList"))
        return SERVER_PARSE_ERROR;
    xml.IntoElem();
    // ReadEntries is called with the position already inside the list, whereas ReadListEntries
    // elsewhere is called with the list as the child just found. Mixing up the two starting points
    // would search the wrong level.
    ReadEntries(xml, "shrInfo", ret.shareInfoList, &ParseSHAREINFO);
    return 0;
}

int CIShare::ParseGetCatalogInfos(const std::string& reply, tagGetCatalogInfosRes& ret)
{
    XLOG_FUNC_TRACE("CIShare::ParseGetCatalogInfos");
    CMarkup xml;
    const int result = ReadHead(reply, xml, "CIShare::ParseGetCatalogInfos");
    if (result != 0)
        return result;
    if (!xml.FindChildElem("getCatalogInfosRes"))
        return SERVER_PARSE_ERROR;
    xml.IntoElem();
    // Success with nothing appended, so a caller cannot tell a missing list from an empty one.
    // Entries already in ret stay there.
    if (!xml.FindChildElem("catalogInfoList"))
        return 0;
    xml.IntoElem();
    ReadEntries(xml, "catalogInfo", ret.catalogInfoList, &CICatalog::ParseCatalogInfo);
    return 0;
}

void CIShare::ParseSHAREINFO(CMarkup xml, tagShrInfo& info)
{
    XLOG_FUNC_TRACE("CIShare::ParseSHAREINFO");
    info.sharer = ChildText(xml, "sharer");
    // ChildText may have left the position on a sharer standing late in the record; starting over
    // lets the list be found in front of it.
    xml.ResetChildPos();
    if (xml.FindChildElem("shareeInfoList")) {
        ReadListEntries(xml, "shareeInfo", info.shareeInfoList, &ReadSharee);
    }
    // Cleared first, so a record without shareRscID ends with empty ids and not with those of an
    // earlier use. The sharee list above is not cleared in this way.
    info.shareRscID = tagShareRscID();
    if (xml.FindChildElem("shareRscID")) {
        xml.IntoElem();
        info.shareRscID.objID = ChildText(xml, "objID");
        info.shareRscID.objType = ChildText(xml, "objType");
        info.shareRscID.name = ChildText(xml, "name");
        xml.OutOfElem();
    }
    // Looked for behind the last part found. In the order shareRscID, shareType it is read; in the
    // order shareType, shareRscID it comes out empty.
    info.shareType = xml.FindChildElem("shareType") ? xml.GetChildData() : std::string();
    xml.ResetChildPos();
}
