// CIContent: the session, one file's record, the stored versions of a file (list, restore, delete), how
// files are reached from outside, and the delete of folders, files and addresses.
//
// The version readers pass the server's refusal code on, so a caller can tell "no such file" from a
// reply it could not read (-50).
#include "inc/server/src/IContent.h"

#include "Logger/FuncTrace.h"
#include "inc/server/src/ContentRequest.h"
#include "inc/server/src/ServerInits.h"
#include "inc/server/src/ServerOperation.h"
#include "inc/server/src/XmlEntries.h"

// The one session behind the class's static methods. Take it through Session() or a
// CServerOperation, not field by field: InitIContent replaces it at a sign-in or token refresh,
// and single reads could pair the old user with the new header.
tagServerBlock CIContent::m_block;

// InitIContent takes five strings, so swapped arguments would still compile. The order is user,
// address, token, device id, session id.
REGISTER_SERVER_INIT(SERVER_INIT_ICONTENT, "CIContent", [](const tagServerInitArgs& a) {
    CIContent::InitIContent(a.strUser, a.strAddress, a.strToken, a.strDeviceID, std::string());
});

namespace {

// The same number means different things by operation. GetCtnOutAccessInfo and DelCatalogContent
// return -2 before init and -1 for a reply without its root; the version calls return -1 before
// init and SERVER_PARSE_ERROR for such a reply. Setting kNotInit to -1 would make the two cases
// look alike in the first pair.
constexpr int kNotInit = -2;
constexpr int kNotInitVersions = -1; // getFileVerInfo, mgtFileVerInfo
constexpr int kNoRoot = -1;          // GetCtnOutAccessInfo, DelCatalogContent

// The class's header block: its own user-agent line first and no Accept line.
std::string ComposeHeader(const tagServerHeaderLines& lines)
{
    return "Content-Type: text/xml\r\nUser-Agent: OMBRA 2.0/PC 2.3.0310\r\n" + lines.strAuthorization +
           "pragma: no-cache\r\n" + lines.strSessionID + lines.strDeviceID + lines.strChannel +
           lines.strUserAgent;
}

// The contentInfo entries of the list element that is the child position, appended as records.
void ReadVersions(CMarkup& xml, std::vector<tagGetContentInfoRet>& list)
{
    // Only contentInfo is filled; the entry's other members, lpFunction among them, stay as they
    // were created.
    ReadListEntries(xml, "contentInfo", list, [](CMarkup& x, tagGetContentInfoRet& entry) {
        CIContent::ParseContentInfo(x, entry.contentInfo);
    });
}

} // namespace

tagServerBlock CIContent::Session()
{
    return CServerBlock::Load(m_block);
}

void CIContent::InitIContent(const std::string& user, const std::string& oseUrl, const std::string& token,
                             const std::string& deviceId, const std::string& sessionId)
{
    XLOG_FUNC_TRACE_DETAIL("CIContent::InitIContent");
    CServerFrame::Init("CIContent::InitIContent", m_block, {user, oseUrl, token, deviceId, sessionId},
                       ComposeHeader);
}

int CIContent::GetContentInfo(const tagGetContentInfoParam& param, tagGetContentInfoRet& ret, bool async)
{
    CServerOperation op("CIContent::GetContentInfo", m_block, "getContentInfo");
    if (!op.CheckInit())
        return kNotInit;
    op.xml.AddChildElem("ContentID", param.contentID);
    op.xml.AddChildElem("entryShareCatalogID", param.entryShareCatalogID);
    // The blank does not change the element's name for an XML parser, because white space is
    // allowed before the closing bracket of a tag, but it does change the bytes sent.
    op.xml.AddChildElem("ownerMSISDN ", param.ownerMSISDN);
    if (!param.path.empty())
        op.xml.AddChildElem("path", param.path);
    // ParseGetContentInfoRet expects converted text, so the conversion happens in the lambda. The
    // two version readers convert for themselves and are given the reply as received.
    return CServerFrame::Exchange(op.session, CContentRequest::XmlPost(op.xml, param.ignoreEvent), async,
                                  reinterpret_cast<void*>(ret.lpFunction), nullptr, [&](std::string& reply) {
                                      return ParseGetContentInfoRet(Utf8ToAnsi(reply), ret);
                                  });
}

int CIContent::ParseGetContentInfoRet(const std::string& reply, tagGetContentInfoRet& ret)
{
    XLOG_FUNC_TRACE_DETAIL("CIContent::ParseGetContentInfoRet");
    CMarkup xml;
    const int result = CContentRequest::ReadHead(reply, xml, SERVER_PARSE_ERROR);
    if (result != 0)
        return result;
    // Without contentInfo the result is still 0 and the record stays as it was, so 0 alone does
    // not prove that a record was read. ParseContentInfo appends tags, so a ret used twice would
    // keep those of the first file; pass a fresh one.
    if (xml.FindChildElem("contentInfo")) {
        xml.IntoElem();
        ParseContentInfo(xml, ret.contentInfo);
        xml.OutOfElem();
    }
    return 0;
}

int CIContent::getFileVerInfo(const tagGetContentInfoParam& param, std::vector<tagGetContentInfoRet>& list,
                              FileVerInfoCallback callback, bool async, void* user)
{
    CServerOperation op("CIContent::getFileVerInfo", m_block, "getFileVerInfo");
    if (!op.CheckInit())
        return kNotInitVersions;
    op.xml.AddChildElem("getFileVerInfoReq");
    op.xml.IntoElem();
    // The parameter record is borrowed from GetContentInfo: ownerMSISDN goes out as account, while
    // entryShareCatalogID and ignoreEvent play no part in this request.
    op.xml.AddChildElem("account", param.ownerMSISDN);
    op.xml.AddChildElem("contentID", param.contentID);
    if (!param.path.empty())
        op.xml.AddChildElem("path", param.path);
    // The reader takes its string by value, so the reply is moved in to spare a copy and must not
    // be used after that.
    return CServerFrame::Exchange(
        op.session, CContentRequest::XmlPost(op.xml), async, reinterpret_cast<void*>(callback), user,
        [&](std::string& reply) { return ParseFileVarInfo(std::move(reply), list); });
}

int CIContent::ParseFileVarInfo(std::string reply, std::vector<tagGetContentInfoRet>& list)
{
    XLOG_FUNC_TRACE_DETAIL("CIContent::ParseFileVarInfo");
    CMarkup xml;
    const int result = CContentRequest::ReadHead(Utf8ToAnsi(reply), xml, SERVER_PARSE_ERROR);
    if (result != 0)
        return result;
    // Cleared only once the head has been accepted. With three versions in the list, a refusal
    // leaves all three, an accepted reply with two leaves those two, and an accepted reply without
    // fileVerInfoList leaves none.
    list.clear();
    if (!xml.FindChildElem("getFileVerInfoRes"))
        return 0;
    xml.IntoElem();
    if (xml.FindChildElem("fileVerInfoList"))
        ReadVersions(xml, list);
    return 0;
}

int CIContent::mgtFileVerInfo(const tagMgtFileVersionParam& param, MgtFileVerCallback callback, bool async,
                              void* user)
{
    CServerOperation op("CIContent::mgtFileVerInfo", m_block, "mgtFileVer");
    if (!op.CheckInit())
        return kNotInitVersions;
    op.xml.AddChildElem("mgtFileVerReq");
    op.xml.IntoElem();
    op.xml.AddChildElem("account", param.account);
    op.xml.AddChildElem("liteFileVerInfoList");
    op.xml.SetChildAttrib("length", static_cast<long long>(param.liteFileVerInfoList.size()));
    op.xml.IntoElem();
    // A version is named by contentID and fileVersion together; the other fields of the record are
    // not sent, so the caller need not fill them.
    for (const tagContentInfo& version : param.liteFileVerInfoList) {
        op.xml.AddChildElem("liteFileVerInfo");
        op.xml.IntoElem();
        op.xml.AddChildElem("contentID", version.contentID);
        op.xml.AddChildElem("fileVersion", version.fileVersion);
        op.xml.OutOfElem();
    }
    // Leaves liteFileVerInfoList so that opr is written beside it in mgtFileVerReq. It pairs with
    // the IntoElem before the loop, so the level is also right when the list is empty.
    op.xml.OutOfElem();
    op.xml.AddChildElem("opr", param.opr);
    return CServerFrame::Exchange(op.session, CContentRequest::XmlPost(op.xml), async,
                                  reinterpret_cast<void*>(callback), user,
                                  [&](std::string& reply) { return ParseMgtFileVarInfo(std::move(reply)); });
}

int CIContent::ParseMgtFileVarInfo(std::string reply)
{
    XLOG_FUNC_TRACE_DETAIL("CIContent::ParseMgtFileVarInfo");
    CMarkup xml;
    return CContentRequest::ReadHead(Utf8ToAnsi(reply), xml, SERVER_PARSE_ERROR);
}

int CIContent::GetCtnOutAccessInfo(const tagGetCtnOutAccessInfoParam& param, tagGetCtnOutAccessInfoRet& ret,
                                   bool)
{
    CServerOperation op("CIContent::GetCtnOutAccessInfo", m_block, "getCtnOutAccessInfo");
    if (!op.CheckInit())
        return kNotInit;
    // The user comes from the same session the request is sent with, so the name in the document
    // and the authorization in the header belong together.
    op.xml.AddChildElem("MSISDN ", op.session.m_strUser);
    CServerFrame::AddList(op.xml, "contentIDs", "ID", param.contentIDs);
    return ParseGetCtnOutAccessInfoRet(CContentRequest::SendBlockingAnsi(op.session, op.xml), ret);
}

int CIContent::ParseGetCtnOutAccessInfoRet(const std::string& reply, tagGetCtnOutAccessInfoRet& ret)
{
    XLOG_FUNC_TRACE_DETAIL("CIContent::ParseGetCtnOutAccessInfoRet");
    CMarkup xml;
    const int result = CContentRequest::ReadHead(reply, xml, kNoRoot);
    if (result != 0)
        return result;
    if (!xml.FindChildElem("array"))
        return 0;
    xml.IntoElem();
    // An if and not a loop, because ret has room for one file: with three entries in the array the
    // first is read and the others are passed over.
    if (!xml.FindChildElem("contentOutAccInfo"))
        return 0;
    // The searches below start at the first child and move forward only, so the table's order is
    // part of the reading: a contentSize standing in front of contentID would not be found.
    xml.IntoElem();
    // In the record's order, each search going on behind the element found last.
    ReadInOrder<tagGetCtnOutAccessInfoRet>(
        xml, ret,
        {
            {"contentID", &tagGetCtnOutAccessInfoRet::contentID},
            {"contentName", &tagGetCtnOutAccessInfoRet::contentName},
            {"contentType", &tagGetCtnOutAccessInfoRet::contentType},
            {"thumbnailURL", &tagGetCtnOutAccessInfoRet::thumbnailURL},
            {"bigthumbnailURL", &tagGetCtnOutAccessInfoRet::bigthumbnailURL},
            {"presentURL", &tagGetCtnOutAccessInfoRet::presentURL},
            {"updateTime", &tagGetCtnOutAccessInfoRet::updateTime},
            {"ownerUserID", &tagGetCtnOutAccessInfoRet::ownerUserID},
            {"openType", &tagGetCtnOutAccessInfoRet::openType},
            {"auditResult", &tagGetCtnOutAccessInfoRet::auditResult},
            {"contentSize", &tagGetCtnOutAccessInfoRet::contentSize},
            {"originURL", &tagGetCtnOutAccessInfoRet::originURL},
        });
    return 0;
}

int CIContent::DelCatalogContent(const tagDelCatalogContentParam& param, tagDelCatalogContentRet& ret, bool)
{
    CServerOperation op("CIContent::DelCatalogContent", m_block, "delCatalogContent");
    if (!op.CheckInit())
        return kNotInit;
    op.xml.AddChildElem("ownerMSISDN ", param.ownerMSISDN);
    // Three separate lists go into one request. Folders and files are named by ID items, addresses
    // by URL items, so the item name has to change along with the list.
    CServerFrame::AddList(op.xml, "catalogIDs", "ID", param.catalogIDs);
    CServerFrame::AddList(op.xml, "contentIDs", "ID", param.contentIDs);
    CServerFrame::AddList(op.xml, "contentURLs", "URL", param.contentURLs);
    return ParseDelCatalogContentRet(CContentRequest::SendBlockingAnsi(op.session, op.xml, param.ignoreEvent),
                                     ret);
}

int CIContent::ParseDelCatalogContentRet(const std::string& reply, tagDelCatalogContentRet&)
{
    XLOG_FUNC_TRACE_DETAIL("CIContent::ParseDelCatalogContentRet");
    CMarkup xml;
    // The result code is all that is read; the caller's record keeps its content.
    return CContentRequest::ReadHead(reply, xml, kNoRoot);
}

void CIContent::DeleteContentFromApp()
{
    const CServerOperation op("CIContent::DeleteContentFromApp", m_block);
    // The outcome is dropped on purpose: nothing is sent afterwards, and a void function has no
    // code to return.
    op.CheckInit();
}
