// CICatalog: the session and the four listings of "/devapp/ICatalog" (one page, recursive, whole tree,
// changes by sync token) with their readers.
//
// Element order in replies: a page's getDiskResult is read in the order parentCatalogID, nodeCount,
// catalogList, contentList, and a sync reply's parts in the order catalogInfoList, contentInfoList,
// syncToken, completed; each search goes on behind the element found last, so a part standing before
// one already found is not seen (the local cloud answers in this order). Entries inside a list, and the
// children of an entry, may come in any order.
#include "inc/server/src/ICatalog.h"

#include "Logger/FuncTrace.h"
#include "inc/server/src/IContent.h"
#include "inc/server/src/ServerFrame.h"
#include "inc/server/src/ServerInits.h"
#include "inc/server/src/ServerOperation.h"
#include "inc/server/src/ServerRequest.h"
#include "inc/server/src/XmlEntries.h"
#include "inc/toolsHelp/StringCoding.h"
#include "platform/markup/Markup.h"
#include "service/Log.h"

// Turns listing parameters into XML bodies, posts them to one path and fills the caller's records
// from the replies. An operation checks that init has stored a session in the shared block, builds
// its body and passes CServerFrame::Exchange a lambda that calls its reader. The readers look at
// the result code first and go into the payload only when it is 0. Single pages and recursive
// listings share one page reader, while the whole tree goes to parseCatalog and the sync reply is
// walked with its own searches.
tagServerBlock CICatalog::m_block;

REGISTER_SERVER_INIT(SERVER_INIT_ICATALOG, "CICatalog", [](const tagServerInitArgs& a) {
    CICatalog::init(a.strUser, a.strAddress, a.strToken, a.strDeviceID, std::string());
});

namespace {

constexpr const char* kPath = "/devapp/ICatalog";
constexpr int kNotInitPage = -2;  // GetDisk, GetRecursiveDisk
constexpr int kNotInitWhole = -1; // GetWholeCatalog, syncDirFileInfo

// The reference header block of the server classes.
std::string ComposeHeader(const tagServerHeaderLines& lines)
{
    // Differs from a plain list of lines in one point to keep: nothing is put between the pieces,
    // so a member of lines standing before another line must end its own line or be empty.
    return "Content-Type: text/xml\r\n" + lines.strAuthorization + "pragma: no-cache\r\n" +
           lines.strSessionID + lines.strDeviceID + "Accept: text/xml\r\n" + lines.strChannel +
           lines.strUserAgent;
}

// Sets path and body only; the other members of tagServerPost keep their defaults, so the listings
// add nothing of their own to the session's header.
tagServerPost XmlPost(const CMarkup& xml)
{
    tagServerPost post;
    post.strPath = kPath;
    post.strBody = CServerFrame::XmlBody(CServerFrame::kPrologStandalone, xml);
    return post;
}

// The children of a getDiskResult, which is the main position: each search continues behind the
// element found last.
void ReadDiskResult(CMarkup& xml, tagGetDiskRet& ret)
{
    // The two texts are overwritten while the lists below grow: after pages of 100 and 20 files
    // the record holds 120 files but the second page's nodeCount. With nodeCount placed before
    // parentCatalogID in a reply, the second search starts too late and nodeCount ends up empty.
    ret.parentCatalogID = xml.FindChildElem("parentCatalogID") ? xml.GetChildData() : std::string();
    ret.nodeCount = xml.FindChildElem("nodeCount") ? xml.GetChildData() : std::string();
    // The list is the child position here, not the main one, which is why ReadListEntries is used
    // instead of ReadEntries. The contentList search after it relies on getDiskResult still being
    // the main position.
    if (xml.FindChildElem("catalogList"))
        ReadListEntries(xml, "catalogInfo", ret.catalogList, &CICatalog::ParseCatalogInfo);
    if (xml.FindChildElem("contentList"))
        ReadListEntries(xml, "contentInfo", ret.contentList, &CIContent::ParseContentInfo);
}

} // namespace

tagServerBlock CICatalog::Session()
{
    return CServerBlock::Load(m_block);
}

void CICatalog::init(const std::string& user, const std::string& oseUrl, const std::string& token,
                     const std::string& deviceId, const std::string& sessionId)
{
    XLOG_FUNC_TRACE_DETAIL("CICatalog::init");
    // The order inside the braces decides which value is which; all five are strings, so the
    // compiler would not notice a swap.
    CServerFrame::Init("CICatalog::init", m_block, {user, oseUrl, token, deviceId, sessionId}, ComposeHeader);
}

int CICatalog::GetDisk(const tagGetDiskParam& param, tagGetDiskRet& ret, GetDiskCallback callback, void* user)
{
    CServerOperation op("CICatalog::GetDisk", m_block, "getDisk");
    if (!op.CheckInit())
        return kNotInitPage;
    op.xml.AddChildElem("MSISDN", param.MSISDN);
    op.xml.AddChildElem("catalogID", param.catalogID);
    op.xml.AddChildElem("entryShareCatalogID", param.entryShareCatalogID);
    op.xml.AddChildElem("filterType", param.filterType);
    op.xml.AddChildElem("catalogSortType", param.catalogSortType);
    op.xml.AddChildElem("contentType", param.contentType);
    op.xml.AddChildElem("contentSortType", param.contentSortType);
    op.xml.AddChildElem("sortDirection", param.sortDirection);
    // Both ends belong to the page: "1" and "100" ask for the first hundred entries, and the next
    // page is "101" to "200".
    op.xml.AddChildElem("startNumber", param.startNumber);
    op.xml.AddChildElem("endNumber", param.endNumber);
    op.xml.AddChildElem("channelList", param.channelList);
    op.xml.AddChildElem("catalogType", param.catalogType);
    if (!param.path.empty())
        op.xml.AddChildElem("path", param.path);
    return CServerFrame::Exchange(op.session, XmlPost(op.xml), callback != nullptr,
                                  reinterpret_cast<void*>(callback), user,
                                  [&](std::string& reply) { return ParseGetDiskRet(reply, ret); });
}

int CICatalog::ParseGetDiskRet(const std::string& reply, tagGetDiskRet& ret)
{
    XLOG_FUNC_TRACE("CICatalog::ParseGetDiskRet");
    CMarkup xml;
    const int result = CServerFrame::ReadResult(Utf8ToAnsi(reply), xml, "CICatalog::ParseGetDiskRet");
    if (result != 0)
        return result;
    // A result code of 0 without a getDiskResult counts as a broken reply, not as an empty folder.
    // Up to this point ret is untouched, so a failed page leaves the pages collected earlier
    // intact.
    if (!xml.FindChildElem("getDiskResult"))
        return SERVER_PARSE_ERROR;
    // Makes getDiskResult the main position, which ReadDiskResult needs because it searches among
    // that element's children.
    xml.IntoElem();
    ReadDiskResult(xml, ret);
    return 0;
}

int CICatalog::GetRecursiveDisk(const tagGetRecursiveDiskParam& param, tagGetRecursiveDiskRet& ret,
                                GetRecursiveDiskCallback callback, void* user)
{
    CServerOperation op("CICatalog::GetRecursiveDisk", m_block, "getRecursiveDisk");
    if (!op.CheckInit())
        return kNotInitPage;
    // AddChildElem leaves the new element as the child position; IntoElem then makes it the main
    // one, so the fields go inside getRecursiveDiskReq. Without that step they would become its
    // siblings.
    op.xml.AddChildElem("getRecursiveDiskReq");
    op.xml.IntoElem();
    op.xml.AddChildElem("account", param.account);
    op.xml.AddChildElem("catalogID", param.catalogID);
    op.xml.AddChildElem("catalogSortType", param.catalogSortType);
    op.xml.AddChildElem("contentSortType", param.contentSortType);
    op.xml.AddChildElem("sortDirection", param.sortDirection);
    op.xml.AddChildElem("depth", param.depth);
    return CServerFrame::Exchange(op.session, XmlPost(op.xml), callback != nullptr,
                                  reinterpret_cast<void*>(callback), user,
                                  [&](std::string& reply) { return ParseGetRecursiveDiskRet(reply, ret); });
}

int CICatalog::ParseGetRecursiveDiskRet(const std::string& reply, tagGetRecursiveDiskRet& ret)
{
    XLOG_FUNC_TRACE("CICatalog::ParseGetRecursiveDiskRet");
    CMarkup xml;
    const int result =
        CServerFrame::ReadResult(Utf8ToAnsi(reply), xml, "CICatalog::ParseGetRecursiveDiskRet");
    if (result != 0)
        return result;
    if (!xml.FindChildElem("getRecursiveDiskRes"))
        return SERVER_PARSE_ERROR;
    xml.IntoElem();
    // Written before the list is looked for, so a reply without getDiskResults returns
    // SERVER_PARSE_ERROR with completion already changed.
    ret.completion = xml.FindChildElem("completion") ? xml.GetChildData() : std::string();
    if (!xml.FindChildElem("getDiskResults"))
        return SERVER_PARSE_ERROR;
    // ReadEntries works on the children of the main position, so the list has to be entered first.
    // Its entries have the shape of a single page, and ReadDiskResult serves as their reader.
    xml.IntoElem();
    ReadEntries(xml, "getDiskResult", ret.getDiskResults, &ReadDiskResult);
    return 0;
}

int CICatalog::GetWholeCatalog(const tagGetWholeCatalogParam& param, tagGetWholeCatalogRet& ret, bool async,
                               void* user)
{
    CServerOperation op("CICatalog::GetWholeCatalog", m_block, "getWholeCatalog");
    if (!op.CheckInit())
        return kNotInitWhole;
    op.xml.AddChildElem("ownerMSISDN", param.ownerMSISDN);
    // ParseGetWholeCatalogRet expects converted text, so the conversion is done here; adding one
    // inside the reader as well would convert twice. For an asynchronous call ret.lpFunction must
    // be set beforehand, since it is read here as the key.
    return CServerFrame::Exchange(
        op.session, XmlPost(op.xml), async, reinterpret_cast<void*>(ret.lpFunction), user,
        [&](std::string& reply) { return ParseGetWholeCatalogRet(Utf8ToAnsi(reply), ret); });
}

int CICatalog::ParseGetWholeCatalogRet(const std::string& reply, tagGetWholeCatalogRet& ret)
{
    XLOG_FUNC_TRACE("CICatalog::ParseGetWholeCatalogRet");
    CMarkup xml;
    const int result = CServerFrame::ReadResult(reply, xml, "CICatalog::ParseGetWholeCatalogRet");
    if (result != 0)
        return result;
    // Unlike the page readers, this one accepts a reply without its payload: no catalogNode means
    // success with nothing added to ret.
    if (!xml.FindChildElem("catalogNode"))
        return 0;
    return parseCatalog(xml, ret);
}

int CICatalog::syncDirFileInfo(const tagSyncDirFileInfoParam& param, tagSyncDirFileInfoRet& ret, bool async,
                               void* user)
{
    CServerOperation op("CICatalog::syncDirFileInfo", m_block, "syncDirFileInfo");
    if (!op.CheckInit())
        return kNotInitWhole;
    op.xml.AddChildElem("syncDirFileInfoReq");
    op.xml.IntoElem();
    op.xml.AddChildElem("account", param.account);
    // The token must land beside the list, not inside it, so this relies on AddList leaving
    // syncDirFileInfoReq as the main position.
    CServerFrame::AddList(op.xml, "catalogIDList", "catalogID", param.catalogIDList);
    // Sent even when empty, so the element is present in a first synchronisation too.
    op.xml.AddChildElem("syncToken", param.syncToken);
    // The reader takes its text by value, and the move spares a copy of a possibly long reply;
    // afterwards the string behind the reference has no dependable content.
    return CServerFrame::Exchange(
        op.session, XmlPost(op.xml), async, reinterpret_cast<void*>(ret.lpFunction), user,
        [&](std::string& reply) { return ParseSyncDirInfo(std::move(reply), ret); });
}

int CICatalog::ParseSyncDirInfo(std::string reply, tagSyncDirFileInfoRet& ret)
{
    XLOG_FUNC_TRACE("CICatalog::ParseSyncDirInfo");
    CMarkup xml;
    const int result = CServerFrame::ReadResult(Utf8ToAnsi(reply), xml, "CICatalog::ParseSyncDirInfo");
    if (result != 0)
        return result;
    // Here the root is entered and FindElem moves the main position itself, so a found list can go
    // to ReadEntries without another IntoElem. A search that fails leaves the position where it
    // was, so a reply lacking both lists still yields its token.
    xml.IntoElem();
    if (!xml.FindElem("syncDirFileInfoRsp"))
        return SERVER_PARSE_ERROR;
    xml.IntoElem();
    if (xml.FindElem("catalogInfoList"))
        ReadEntries(xml, "catalogInfo", ret.catalogInfoList, &CICatalog::ParseCatalogInfo);
    if (xml.FindElem("contentInfoList"))
        ReadEntries(xml, "contentInfo", ret.contentInfoList, &CIContent::ParseContentInfo);
    // A missing syncToken or completed keeps the old field value, unlike the texts of a page,
    // which are emptied. A reused record can therefore still show the previous reply's token.
    if (xml.FindElem("syncToken"))
        ret.syncToken = xml.GetData();
    if (xml.FindElem("completed"))
        ret.completed = CServerFrame::Atoi(xml.GetData());
    // The casts match %d, which takes an int while size() is wider on 64-bit builds. The sizes are
    // totals: a record that held 30 folders and receives 5 logs 35.
    CLog::Instance()->Log(CLOG_DEBUG, __FILE__, __LINE__, "CICatalog::ParseSyncDirInfo",
                          "vecDirInfo.size()=%d  vecContentInfo.size()=%d",
                          static_cast<int>(ret.catalogInfoList.size()),
                          static_cast<int>(ret.contentInfoList.size()));
    return 0;
}
