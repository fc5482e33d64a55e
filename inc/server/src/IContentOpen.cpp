// CIContent: what a user shows to others and the pictures of files. Opening files and folders to the
// public and withdrawing them, an owner's public folders and files, the service's top lists, and the
// thumbnail addresses of one file or of several files in the sizes the caller names (sizes, cut and
// filter are the caller's texts, sent unchanged).
//
// Only the thumbnails of several files have an asynchronous form (kind 2004); the others always block
// and read the reply as it comes: a failed exchange leaves no reply, which their readers refuse as a
// reply without its root (-1). The readers search each level's elements in the order the replies list
// them, each search going on behind the element found last.
#include "inc/server/src/IContent.h"

#include "Logger/FuncTrace.h"
#include "inc/server/src/ContentRequest.h"
#include "inc/server/src/ServerOperation.h"
#include "inc/server/src/XmlEntries.h"

#include <utility>

namespace {

// Sends six requests and reads their replies, each method handing the reply to the Parse method
// that follows it. The parsers share one pattern: ReadHead first, stop at a nonzero result, then
// step down with IntoElem to the lists. Because searches only run forward, an element entered
// inside a loop must be left with OutOfElem before the next turn. ReadItems collects plain texts,
// ReadFieldEntries collects records described by a table of element names and members. Lists are
// appended to ret, and an optional element that is absent leaves its field alone with result 0.
constexpr int kNotInit = -2;
constexpr int kNoRoot = -1; // every reader of this file but the thumbnails of several files

// The texts of the item children of the element that is the child position, appended to out.
void ReadItems(CMarkup& xml, std::vector<std::string>& out)
{
    // The list must have been found just before: IntoElem enters the current child, and the
    // OutOfElem below is only balanced if that step succeeded.
    xml.IntoElem();
    while (xml.FindChildElem("item"))
        out.push_back(xml.GetChildData());
    // Makes the list element the child position again, so the caller can go on searching behind
    // it. ParseGetMutiCtnThbnlURLs needs this, as its own OutOfElem must leave thbnlURL and not
    // url.
    xml.OutOfElem();
}

// The entries named entry of the list element that is the child position, each read with fields.
template <class Record>
void ReadFieldEntries(CMarkup& xml, const char* entry, FieldList<Record> fields, std::vector<Record>& out)
{
    // The lambda binds the field table, which gives ReadListEntries a reader taking just the
    // document and the record, the same shape as ParseOpenCatalogInfo.
    ReadListEntries(xml, entry, out, [&](CMarkup& x, Record& record) { ReadInOrder(x, record, fields); });
}

} // namespace

int CIContent::SetCtnCtlgOpen(const tagSetCtnCtlgOpenParam& param, tagSetCtnCtlgOpenRet& ret, bool)
{
    CServerOperation op("CIContent::SetCtnCtlgOpen", m_block, "setCtnCtlgOpen");
    if (!op.CheckInit())
        return kNotInit;
    op.xml.AddChildElem("MSISDN ", param.MSISDN);
    op.xml.AddChildElem("openType", param.openType);
    // Files and folders travel in two lists whose entries are both named id; only the list names
    // ctnIDs and ctlgIDs tell them apart.
    CServerFrame::AddList(op.xml, "ctnIDs", "id", param.ctnIDs);
    CServerFrame::AddList(op.xml, "ctlgIDs", "id", param.ctlgIDs);
    op.xml.AddChildElem("noSendFeed", param.noSendFeed);
    op.xml.AddChildElem("sendAuditFlag", param.sendAuditFlag);
    return ParseSetCtnCtlgOpen(CContentRequest::SendBlockingAnsi(op.session, op.xml), ret);
}

int CIContent::ParseSetCtnCtlgOpen(const std::string& reply, tagSetCtnCtlgOpenRet& ret)
{
    XLOG_FUNC_TRACE("CIContent::ParseSetCtnCtlgOpen");
    CMarkup xml;
    const int result = CContentRequest::ReadHead(reply, xml, kNoRoot);
    if (result != 0)
        return result;
    // The audit results are optional: without array the result is still 0 and
    // ret.contentAuditResult keeps what it held.
    if (xml.FindChildElem("array"))
        ReadFieldEntries<tagContentAuditResult>(xml, "contentAuditResult",
                                                {{"contentID", &tagContentAuditResult::contentID},
                                                 {"auditResult", &tagContentAuditResult::auditResult}},
                                                ret.contentAuditResult);
    return 0;
}

// Takes the same two ID lists as SetCtnCtlgOpen, but no open type or flags, and nothing of the
// reply except its result code is kept.
int CIContent::CancelCtnCtlgOpen(const tagCancelCtnCtlgOpenParam& param, tagCancelCtnCtlgOpenRet& ret, bool)
{
    CServerOperation op("CIContent::CancelCtnCtlgOpen", m_block, "cancelCtnCtlgOpen");
    if (!op.CheckInit())
        return kNotInit;
    op.xml.AddChildElem("MSISDN ", param.MSISDN);
    CServerFrame::AddList(op.xml, "ctnIDs", "id", param.ctnIDs);
    CServerFrame::AddList(op.xml, "ctlgIDs", "id", param.ctlgIDs);
    return ParseCancelCtnCtlgOpen(CContentRequest::SendBlockingAnsi(op.session, op.xml), ret);
}

int CIContent::ParseCancelCtnCtlgOpen(const std::string& reply, tagCancelCtnCtlgOpenRet&)
{
    XLOG_FUNC_TRACE("CIContent::ParseCancelCtnCtlgOpen");
    CMarkup xml;
    return CContentRequest::ReadHead(reply, xml, kNoRoot);
}

int CIContent::GetOpenCtnByType(const tagGetOpenCtnByTypeParam& param, tagGetOpenCtnByTypeRet& ret, bool)
{
    CServerOperation op("CIContent::GetOpenCtnByType", m_block, "getOpenCtnByType");
    if (!op.CheckInit())
        return kNotInit;
    // Pairs each element name with the member that holds its text. The children are added in the
    // order of this table, and an empty member is still sent as an element.
    for (const auto& [name, field] : FieldList<tagGetOpenCtnByTypeParam>{
             {"MSISDN", &tagGetOpenCtnByTypeParam::MSISDN},
             {"ownerMSISDN", &tagGetOpenCtnByTypeParam::ownerMSISDN},
             {"isSumnum", &tagGetOpenCtnByTypeParam::isSumnum},
             {"type", &tagGetOpenCtnByTypeParam::type},
             {"suffix", &tagGetOpenCtnByTypeParam::suffix},
             {"srtType", &tagGetOpenCtnByTypeParam::srtType},
             {"srtDrct", &tagGetOpenCtnByTypeParam::srtDrct},
             {"startNumber", &tagGetOpenCtnByTypeParam::startNumber},
             {"endNumber", &tagGetOpenCtnByTypeParam::endNumber},
             {"auditType", &tagGetOpenCtnByTypeParam::auditType},
         })
        op.xml.AddChildElem(name, param.*field);
    return ParseGetOpenCtnByType(CContentRequest::SendBlockingAnsi(op.session, op.xml), ret);
}

int CIContent::ParseGetOpenCtnByType(const std::string& reply, tagGetOpenCtnByTypeRet& ret)
{
    XLOG_FUNC_TRACE("CIContent::ParseGetOpenCtnByType");
    CMarkup xml;
    const int result = CContentRequest::ReadHead(reply, xml, kNoRoot);
    if (result != 0)
        return result;
    if (!xml.FindChildElem("getDiskResult"))
        return 0;
    xml.IntoElem();
    // The order of this table matters. With nodeCount listed first, the search for parentCatalogID
    // would start behind nodeCount and miss the element standing before it.
    ReadInOrder<tagGetOpenCtnByTypeRet>(xml, ret,
                                        {{"parentCatalogID", &tagGetOpenCtnByTypeRet::parentCatalogID},
                                         {"nodeCount", &tagGetOpenCtnByTypeRet::nodeCount}});
    // Relies on ReadListEntries coming back out to this level; otherwise the search for
    // contentList would run inside catalogList.
    if (xml.FindChildElem("catalogList"))
        ReadListEntries(xml, "catalogInfo", ret.catalogList, &ParseOpenCatalogInfo);
    // Searched behind catalogList: a contentList standing before it is not seen.
    if (xml.FindChildElem("contentList"))
        ReadListEntries(xml, "contentInfo", ret.contentList, &ParseOpenContentInfo);
    return 0;
}

// The one request here that adds no account number, since the lists are the service's own and not
// an owner's.
int CIContent::GetTopn(const tagGetTopnParam& param, tagGetTopnRet& ret, bool)
{
    CServerOperation op("CIContent::GetTopn", m_block, "getTopn");
    if (!op.CheckInit())
        return kNotInit;
    op.xml.AddChildElem("ctnType", param.ctnType);
    op.xml.AddChildElem("oprType", param.oprType);
    op.xml.AddChildElem("period", param.period);
    op.xml.AddChildElem("startNumber", param.startNumber);
    op.xml.AddChildElem("endNumber", param.endNumber);
    return ParseGetTopn(CContentRequest::SendBlockingAnsi(op.session, op.xml), ret);
}

int CIContent::ParseGetTopn(const std::string& reply, tagGetTopnRet& ret)
{
    XLOG_FUNC_TRACE("CIContent::ParseGetTopn");
    CMarkup xml;
    const int result = CContentRequest::ReadHead(reply, xml, kNoRoot);
    if (result != 0)
        return result;
    // A reply without array is an empty answer and not an error: 0 with ret.topTbl unchanged.
    if (!xml.FindChildElem("array"))
        return 0;
    xml.IntoElem();
    while (xml.FindChildElem("topTbl")) {
        xml.IntoElem();
        // Declared inside the loop so that each table starts fresh; a field missing from the
        // second topTbl cannot keep the text of the first.
        tagTopTbl table;
        ReadInOrder<tagTopTbl>(xml, table,
                               {{"ctnType", &tagTopTbl::ctnType},
                                {"oprType", &tagTopTbl::oprType},
                                {"period", &tagTopTbl::period}});
        if (xml.FindChildElem("recLst"))
            ReadFieldEntries<tagTopRec>(xml, "topRec",
                                        {{"id", &tagTopRec::id},
                                         {"userID", &tagTopRec::userID},
                                         {"entryID", &tagTopRec::entryID},
                                         {"msisdn", &tagTopRec::msisdn},
                                         {"accumbr", &tagTopRec::accumbr},
                                         {"accumcmt", &tagTopRec::accumcmt},
                                         {"accumclt", &tagTopRec::accumclt},
                                         {"accum", &tagTopRec::accum},
                                         {"ctnName", &tagTopRec::ctnName}},
                                        table.recLst);
        // Searched behind recLst if there was one, otherwise behind the last field found, so a
        // table without records still gets its count.
        if (xml.FindChildElem("count"))
            table.count = xml.GetChildData();
        // Makes this topTbl the child position again, so the loop finds its next sibling. Without
        // it the search would go on inside the table, and a reply with three tables would yield
        // only the first.
        xml.OutOfElem();
        // Moving spares a copy of recLst; table is not used again in this turn.
        ret.topTbl.push_back(std::move(table));
    }
    return 0;
}

int CIContent::GetThbnlURL(const tagGetThbnlURLParam& param, tagGetThbnlURLRet& ret, bool)
{
    CServerOperation op("CIContent::GetThbnlURL", m_block, "getThbnlURL");
    if (!op.CheckInit())
        return kNotInit;
    op.xml.AddChildElem("msisdn", param.msisdn);
    op.xml.AddChildElem("contentID", param.contentID);
    // The wanted sizes go out as picSize entries of an element named array. The reply's list is
    // named array as well, but its entries are item.
    CServerFrame::AddList(op.xml, "array", "picSize", param.picSize);
    op.xml.AddChildElem("cutType", param.cutType);
    op.xml.AddChildElem("filterType", param.filterType);
    op.xml.AddChildElem("suffix", param.suffix);
    op.xml.AddChildElem("needType", param.needType);
    return ParseGetThbnlURL(CContentRequest::SendBlockingAnsi(op.session, op.xml), ret);
}

int CIContent::ParseGetThbnlURL(const std::string& reply, tagGetThbnlURLRet& ret)
{
    XLOG_FUNC_TRACE("CIContent::ParseGetThbnlURL");
    CMarkup xml;
    const int result = CContentRequest::ReadHead(reply, xml, kNoRoot);
    if (result != 0)
        return result;
    // The addresses are kept in the order of the reply, with nothing in ret.item saying which size
    // each belongs to.
    if (xml.FindChildElem("array"))
        ReadItems(xml, ret.item);
    return 0;
}

int CIContent::GetMutiCtnThbnlURLs(const tagGetMutiCtnThbnlURLsParam& param, tagGetMutiCtnThbnlURLsRet& ret,
                                   bool async)
{
    CServerOperation op("CIContent::GetMutiCtnThbnlURLs", m_block, "getMutiCtnThbnlURLs");
    if (!op.CheckInit())
        return kNotInit;
    op.xml.AddChildElem("msisdn", param.msisdn);
    CServerFrame::AddList(op.xml, "array", "contentid", param.contentid);
    // A second element named array beside the one for the files; the entry names contentid and
    // picSize are what tells them apart.
    CServerFrame::AddList(op.xml, "array", "picSize", param.picSize);
    op.xml.AddChildElem("cutType", param.cutType);
    op.xml.AddChildElem("filterType", param.filterType);
    op.xml.AddChildElem("suffix", param.suffix);
    op.xml.AddChildElem("needType", param.needType);
    // ret is held by reference in the lambda, so it must outlive any call of it. The lambda
    // converts the reply itself, a step the blocking requests leave to SendBlockingAnsi.
    return CServerFrame::Exchange(
        op.session, CContentRequest::XmlPost(op.xml), async, reinterpret_cast<void*>(ret.lpFunction), nullptr,
        [&](std::string& reply) { return ParseGetMutiCtnThbnlURLs(Utf8ToAnsi(reply), ret); });
}

int CIContent::ParseGetMutiCtnThbnlURLs(const std::string& reply, tagGetMutiCtnThbnlURLsRet& ret)
{
    XLOG_FUNC_TRACE("CIContent::ParseGetMutiCtnThbnlURLs");
    CMarkup xml;
    // A missing root gives SERVER_PARSE_ERROR here, so a caller that compares with -1 for the
    // other requests cannot use that test for this one.
    const int result = CContentRequest::ReadHead(reply, xml, SERVER_PARSE_ERROR);
    if (result != 0)
        return result;
    if (!xml.FindChildElem("array"))
        return 0;
    xml.IntoElem();
    while (xml.FindChildElem("thbnlURL")) {
        xml.IntoElem();
        // One record per file. Two thbnlURL elements with three items each give two entries with
        // three addresses each, so the sizes of one file stay together under its contentID.
        tagThbnlURL entry;
        if (xml.FindChildElem("contentID"))
            entry.contentID = xml.GetChildData();
        if (xml.FindChildElem("url"))
            ReadItems(xml, entry.url);
        // Back to the level of array, so that the next thbnlURL can be found.
        xml.OutOfElem();
        // An entry is kept even if it had no contentID or no url; those fields are then empty.
        ret.thbnlURL.push_back(std::move(entry));
    }
    return 0;
}

void CIContent::getMutiCtnThbnlURLsCallBack(const std::string& body, int status, void* callback)
{
    XLOG_FUNC_TRACE("CIContent::getMutiCtnThbnlURLsCallBack");
    // Uses the parser of the blocking path, so both ways fill the record alike.
    CContentRequest::Complete<tagGetMutiCtnThbnlURLsRet, &ParseGetMutiCtnThbnlURLs>(body, status, callback);
}
