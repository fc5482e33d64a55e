// CIContent: the account's files by content type and by name suffix (pages of file records), links of
// files into a folder, the address a file is to be saved at, and the class's completion routines.
//
// Reply order: a list reply's getDiskResult is read as nodeCount, then contentList (a contentList
// standing before nodeCount is not seen); a save address's saveUrlInfo as saveUrl, contentID,
// contentName, each search going on behind the element found last.
#include "inc/server/src/IContent.h"

#include "Logger/FuncTrace.h"
#include "inc/server/src/ContentRequest.h"
#include "inc/server/src/ServerOperation.h"
#include "inc/server/src/XmlEntries.h"
#include "service/Log.h"

namespace {

// Sends four requests for an account's files and reads their replies. Each request method adds its
// children to the operation's xml, sends it and gives the reply to its own Parse method, which
// fills the caller's ret and returns the result code. The two list requests can also run
// asynchronously; the other two ignore the flag. The completion routines finish asynchronous
// requests through Complete, each naming a record type and its parser, so a list reply is read by
// the same code whether the caller waited for it or not. A failed CheckInit gives -2 before any
// child is added.
constexpr int kNotInit = -2;
constexpr int kNoRoot = -1; // AddLink, GetSaveUrl

// The children both list requests share behind the account (and, by suffix, the suffix).
void AddPageChildren(CMarkup& xml, const std::string& sortType, const std::string& direction,
                     const std::string& first, const std::string& last, const std::string& channels,
                     const std::string& tag)
{
    // These go behind whatever xml already holds, so the caller's own children must be added
    // first: contentSortType directly follows contentType in the request by type and contentSuffix
    // in the request by suffix.
    xml.AddChildElem("contentSortType", sortType);
    xml.AddChildElem("sortDirection", direction);
    xml.AddChildElem("startNumber", first);
    xml.AddChildElem("endNumber", last);
    xml.AddChildElem("channelList", channels);
    // An empty tag sends no element at all, whereas the five above are sent even when their text
    // is empty.
    if (!tag.empty())
        xml.AddChildElem("tag", tag);
}

// The contentInfo entries of the contentList that is the child position, appended to list.
void ReadContentList(CMarkup& xml, std::vector<tagContentInfo>& list)
{
    // ParseContentInfo reads the entries of both list replies, so a change there reaches both.
    ReadListEntries(xml, "contentInfo", list, &CIContent::ParseContentInfo);
}

} // namespace

// The page limits go out as the caller's texts, with no range check here.
int CIContent::GetContentInfosByType(const tagGetContentInfosByTypeParam& param,
                                     tagGetContentInfosByTypeRet& ret, bool async)
{
    CServerOperation op("CIContent::GetContentInfosByType", m_block, "getContentInfosByType");
    if (!op.CheckInit())
        return kNotInit;
    op.xml.AddChildElem("userMSISDN ", param.userMSISDN);
    op.xml.AddChildElem("isSumnum", param.isSumnum);
    op.xml.AddChildElem("contentType", param.contentType);
    AddPageChildren(op.xml, param.contentSortType, param.sortDirection, param.startNumber, param.endNumber,
                    param.channelList, param.tag);
    // Exchange is given both ways of finishing: ret.lpFunction as the caller's callback, and a
    // lambda that converts the reply from UTF-8 and parses it. The lambda holds ret by reference,
    // so it may run only while ret lives.
    return CServerFrame::Exchange(
        op.session, CContentRequest::XmlPost(op.xml), async, reinterpret_cast<void*>(ret.lpFunction), nullptr,
        [&](std::string& reply) { return ParseGetContentInfosByType(Utf8ToAnsi(reply), ret); });
}

// ret is filled piece by piece and not cleared first. A reply with nodeCount 5 and no contentList
// sets nodeCount to 5, leaves length and contentList as they were and returns 0.
int CIContent::ParseGetContentInfosByType(const std::string& reply, tagGetContentInfosByTypeRet& ret)
{
    XLOG_FUNC_TRACE("CIContent::ParseGetContentInfosByType");
    CMarkup xml;
    // SERVER_PARSE_ERROR is the code handed over for a reply without its root, where AddLink and
    // GetSaveUrl hand over -1. Any nonzero result ends the parse with ret untouched.
    const int result = CContentRequest::ReadHead(reply, xml, SERVER_PARSE_ERROR);
    if (result != 0)
        return result;
    // A missing getDiskResult still counts as success: the result is 0 and ret is unchanged, so 0
    // alone does not prove that a page was read.
    if (!xml.FindChildElem("getDiskResult"))
        return 0;
    xml.IntoElem();
    if (xml.FindChildElem("nodeCount")) {
        ret.nodeCount = CServerFrame::Atoi(xml.GetChildData());
        // What went to the debugger's output goes to the trace.
        CLog::Instance()->Log(CLOG_TRACE, __FILE__, __LINE__, "CIContent::ParseGetContentInfosByType",
                              "sdk: found elem: nodeCount, nodeCount = %s\n", xml.GetChildData().c_str());
    }
    if (!xml.FindChildElem("contentList"))
        return 0;
    // The page's length is an attribute of getDiskResult itself, not of contentList.
    ret.length = CServerFrame::Atoi(xml.GetAttrib("length"));
    CLog::Instance()->Log(CLOG_TRACE, __FILE__, __LINE__, "CIContent::ParseGetContentInfosByType", "%s\n",
                          xml.GetAttrib("length").c_str());
    // contentList is still the child position here, since reading an attribute of the element
    // stepped into does not move it.
    ReadContentList(xml, ret.contentList);
    return 0;
}

int CIContent::GetAllContentInfosBySuffix(const tagGetAllContentInfosBySuffixParam& param,
                                          tagGetAllContentInfosBySuffixRet& ret, bool async)
{
    CServerOperation op("CIContent::GetAllContentInfosBySuffix", m_block, "getAllContentInfosBySuffix");
    if (!op.CheckInit())
        return kNotInit;
    op.xml.AddChildElem("MSISDN ", param.MSISDN);
    op.xml.AddChildElem("isSumnum", param.isSumnum);
    op.xml.AddChildElem("contentType", param.contentType);
    op.xml.AddChildElem("contentSuffix", param.contentSuffix);
    AddPageChildren(op.xml, param.contentSortType, param.sortDirection, param.startNumber, param.endNumber,
                    param.channelList, param.tag);
    return CServerFrame::Exchange(
        op.session, CContentRequest::XmlPost(op.xml), async, reinterpret_cast<void*>(ret.lpFunction), nullptr,
        [&](std::string& reply) { return ParseGetAllContentInfosBySuffix(Utf8ToAnsi(reply), ret); });
}

// Differs from the reader by type in what it keeps: nodeCount stays text, and the length attribute
// is not read.
int CIContent::ParseGetAllContentInfosBySuffix(const std::string& reply,
                                               tagGetAllContentInfosBySuffixRet& ret)
{
    XLOG_FUNC_TRACE("CIContent::ParseGetAllContentInfosBySuffix");
    CMarkup xml;
    const int result = CContentRequest::ReadHead(reply, xml, SERVER_PARSE_ERROR);
    if (result != 0)
        return result;
    if (!xml.FindChildElem("getDiskResult"))
        return 0;
    xml.IntoElem();
    if (xml.FindChildElem("nodeCount"))
        ret.nodeCount = xml.GetChildData();
    // A failed search for nodeCount does not move the position, so contentList is found in a reply
    // without nodeCount too.
    if (xml.FindChildElem("contentList"))
        ReadContentList(xml, ret.contentList);
    return 0;
}

// Blocks whatever the last argument says. ret receives nothing, so the return value is the whole
// outcome.
int CIContent::AddLink(const tagAddLinkParam& param, tagAddLinkRet& ret, bool)
{
    CServerOperation op("CIContent::AddLink", m_block, "addLink");
    if (!op.CheckInit())
        return kNotInit;
    op.xml.AddChildElem("MSISDN ", param.MSISDN);
    op.xml.AddChildElem("catalogID", param.catalogID);
    CServerFrame::AddList(op.xml, "contentIDs", "ID", param.contentIDs);
    op.xml.AddChildElem("entryShareCatalogID", param.entryShareCatalogID);
    op.xml.AddChildElem("entryType", param.entryType);
    // Only the result code is read, so the reply needs no conversion.
    return ParseAddLink(CContentRequest::SendBlocking(op.session, op.xml), ret);
}

int CIContent::ParseAddLink(const std::string& reply, tagAddLinkRet&)
{
    XLOG_FUNC_TRACE("CIContent::ParseAddLink");
    CMarkup xml;
    return CContentRequest::ReadHead(reply, xml, kNoRoot);
}

// Blocks like AddLink, but goes through SendBlockingAnsi because texts of the reply are kept in
// ret.
int CIContent::GetSaveUrl(const tagGetSaveUrlParam& param, tagGetSaveUrlRet& ret, bool)
{
    CServerOperation op("CIContent::GetSaveUrl", m_block, "getSaveUrl");
    if (!op.CheckInit())
        return kNotInit;
    op.xml.AddChildElem("MSISDN ", param.MSISDN);
    op.xml.AddChildElem("catalogID", param.catalogID);
    op.xml.AddChildElem("contentID", param.contentID);
    op.xml.AddChildElem("contentName", param.contentName);
    return ParseGetSaveUrl(CContentRequest::SendBlockingAnsi(op.session, op.xml), ret);
}

int CIContent::ParseGetSaveUrl(const std::string& reply, tagGetSaveUrlRet& ret)
{
    XLOG_FUNC_TRACE("CIContent::ParseGetSaveUrl");
    CMarkup xml;
    const int result = CContentRequest::ReadHead(reply, xml, kNoRoot);
    if (result != 0)
        return result;
    if (!xml.FindChildElem("saveUrlInfo"))
        return 0;
    xml.IntoElem();
    // Each of the three is optional. A missing one leaves its field in ret as it was and does not
    // hinder the search for the next.
    if (xml.FindChildElem("saveUrl"))
        ret.saveUrl = xml.GetChildData();
    if (xml.FindChildElem("contentID"))
        ret.contentID = xml.GetChildData();
    if (xml.FindChildElem("contentName"))
        ret.contentName = xml.GetChildData();
    return 0;
}

void CIContent::GetContentInfoCallBack(const std::string& body, int status, void* callback)
{
    XLOG_FUNC_TRACE("CIContent::GetContentInfoCallBack");
    // Record type and parser are template arguments, so the pair is fixed at compile time; body,
    // status and callback are passed through unchanged.
    CContentRequest::Complete<tagGetContentInfoRet, &ParseGetContentInfoRet>(body, status, callback);
}

void CIContent::UpdateContentInfoCallBack(const std::string& body, int status, void* callback, void* user)
{
    XLOG_FUNC_TRACE("CIContent::UpdateContentInfoCallBack");
    // The only completion routine here that carries a user pointer, the counterpart of the user
    // argument of UpdateContentInfo; the extra template argument goes with it.
    CContentRequest::Complete<tagUpdateContentInfoRet, &ParseUpdateContentInfo, true>(body, status, callback,
                                                                                      user);
}

void CIContent::getContentInfosByTypeCallBack(const std::string& body, int status, void* callback)
{
    XLOG_FUNC_TRACE("CIContent::getContentInfosByTypeCallBack");
    // This has to name the parser used in the lambda of GetContentInfosByType, or the two ways of
    // calling would fill ret differently.
    CContentRequest::Complete<tagGetContentInfosByTypeRet, &ParseGetContentInfosByType>(body, status,
                                                                                        callback);
}

void CIContent::getAllContentInfosBySuffixCallBack(const std::string& body, int status, void* callback)
{
    XLOG_FUNC_TRACE("CIContent::getAllContentInfosBySuffixCallBack");
    CContentRequest::Complete<tagGetAllContentInfosBySuffixRet, &ParseGetAllContentInfosBySuffix>(
        body, status, callback);
}

void CIContent::UpdateMultiContentInfoCallback(const std::string& body, int status, void* callback)
{
    XLOG_FUNC_TRACE("CIContent::UpdateMultiContentInfoCallback");
    // UpdateMultiContentInfo reads its blocking reply with this same parser.
    CContentRequest::Complete<tagUpdateMultiContentInfoRet, &ParseUpdateMultiContentInfoRet>(body, status,
                                                                                             callback);
}
