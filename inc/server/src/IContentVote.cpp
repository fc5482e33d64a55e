// CIContent: votes on a file and its vote counts, a file's statistics, the server's virus clean-up of a
// file, the account's file counts by suffix, saving files into a folder of the disk, the album
// application's binding (prepared, never sent), the notification members and the header getter.
//
// Only the counts by suffix have an asynchronous form (kind 2005); the others always block and read the
// reply as it comes: a failed exchange leaves no reply, which their readers refuse as a reply without
// its root (-1). The vote readers look for cntVoteInfo inside result, where every other reader of the
// class finds its payload and where the server puts it: a reply has one root, so a cntVoteInfo beside
// result could never be well formed.
#include "inc/server/src/IContent.h"

#include "Logger/FuncTrace.h"
#include "inc/server/src/ContentRequest.h"

namespace {

constexpr int kNotInit = -2;
constexpr int kNotInitDownload = -1; // DownloadToDisk
constexpr int kNoRoot = -1;          // every reader of this file but the counts by suffix

// Positions xml inside the cntVoteInfo of a successful reply's result; result is the reply's code, or
// 0 with found false when the reply carries no cntVoteInfo.
int EnterVoteInfo(const std::string& reply, CMarkup& xml, bool& found)
{
    found = false;
    const int result = CContentRequest::ReadHead(reply, xml, kNoRoot);
    if (result != 0 || !xml.FindChildElem("cntVoteInfo"))
        return result;
    xml.IntoElem();
    found = true;
    return 0;
}

// The named children of the main element in the order given; a missing one keeps its field.
void ReadInOrder(CMarkup& xml, std::initializer_list<std::pair<const char*, std::string*>> fields)
{
    for (const auto& [name, field] : fields) {
        if (xml.FindChildElem(name))
            *field = xml.GetChildData();
    }
}

} // namespace

int CIContent::SubmitCntVote(const tagSubmitCntVoteParam& param, tagSubmitCntVoteRet& ret, bool)
{
    XLOG_FUNC_TRACE("CIContent::SubmitCntVote");
    const tagServerBlock session = Session();
    if (!CServerRequest::CheckInit(session, "CIContent::SubmitCntVote"))
        return kNotInit;
    CMarkup xml;
    xml.AddElem("submitCntVote");
    xml.AddChildElem("msisdn", param.msisdn);
    xml.AddChildElem("contentID", param.contentID);
    xml.AddChildElem("action", param.action);
    return ParseSubmitCntVote(CContentRequest::SendBlockingAnsi(session, xml), ret);
}

int CIContent::ParseSubmitCntVote(const std::string& reply, tagSubmitCntVoteRet& ret)
{
    XLOG_FUNC_TRACE("CIContent::ParseSubmitCntVote");
    CMarkup xml;
    bool found = false;
    const int result = EnterVoteInfo(reply, xml, found);
    if (found)
        ReadInOrder(
            xml,
            {{"contentID", &ret.contentID}, {"propCount", &ret.propCount}, {"denyCount", &ret.denyCount}});
    return result;
}

int CIContent::GetCntVoteInfo(const tagGetCntVoteInfoParam& param, tagGetCntVoteInfoRet& ret, bool)
{
    XLOG_FUNC_TRACE("CIContent::GetCntVoteInfo");
    const tagServerBlock session = Session();
    if (!CServerRequest::CheckInit(session, "CIContent::GetCntVoteInfo"))
        return kNotInit;
    CMarkup xml;
    xml.AddElem("getCntVoteInfo");
    CServerFrame::AddList(xml, "array", "item", param.item);
    return ParseGetCntVoteInfo(CContentRequest::SendBlockingAnsi(session, xml), ret);
}

int CIContent::ParseGetCntVoteInfo(const std::string& reply, tagGetCntVoteInfoRet& ret)
{
    XLOG_FUNC_TRACE("CIContent::ParseGetCntVoteInfo");
    CMarkup xml;
    bool found = false;
    const int result = EnterVoteInfo(reply, xml, found);
    if (found) {
        tagCntVoteInfo info;
        ReadInOrder(
            xml,
            {{"contentID", &info.contentID}, {"propCount", &info.propCount}, {"denyCount", &info.denyCount}});
        ret.cntVoteInfo.push_back(std::move(info));
    }
    return result;
}

int CIContent::GetCntStatistics(const tagGetCntStatisticsParam& param, tagGetCntStatisticsRet& ret, bool)
{
    XLOG_FUNC_TRACE("CIContent::GetCntStatistics");
    const tagServerBlock session = Session();
    if (!CServerRequest::CheckInit(session, "CIContent::GetCntStatistics"))
        return kNotInit;
    CMarkup xml;
    xml.AddElem("getCntStatistics");
    xml.AddChildElem("contentID", param.contentID);
    return ParseGetCntStatistics(CContentRequest::SendBlockingAnsi(session, xml), ret);
}

int CIContent::ParseGetCntStatistics(const std::string& reply, tagGetCntStatisticsRet& ret)
{
    XLOG_FUNC_TRACE("CIContent::ParseGetCntStatistics");
    CMarkup xml;
    bool found = false;
    const int result = EnterVoteInfo(reply, xml, found);
    if (found) {
        tagCntStatistics stats;
        ReadInOrder(xml, {{"contentID", &stats.contentID},
                          {"propCount", &stats.propCount},
                          {"denyCount", &stats.denyCount},
                          {"accumbr", &stats.accumbr},
                          {"accumcmt", &stats.accumcmt},
                          {"accumdl", &stats.accumdl}});
        ret.cntVoteInfo.push_back(std::move(stats));
    }
    return result;
}

int CIContent::ClearVirus(const tagClearVirusParam& param, tagClearVirusRet& ret, bool)
{
    XLOG_FUNC_TRACE("CIContent::ClearVirus");
    const tagServerBlock session = Session();
    if (!CServerRequest::CheckInit(session, "CIContent::ClearVirus"))
        return kNotInit;
    CMarkup xml;
    xml.AddElem("clearVirus");
    xml.AddChildElem("userMSISDN", param.userMSISDN);
    xml.AddChildElem("contentID", param.contentID);
    return ParseClearVirus(CContentRequest::SendBlockingAnsi(session, xml), ret);
}

int CIContent::ParseClearVirus(const std::string& reply, tagClearVirusRet& ret)
{
    XLOG_FUNC_TRACE("CIContent::ParseClearVirus");
    CMarkup xml;
    const int result = CContentRequest::ReadHead(reply, xml, kNoRoot);
    if (result != 0)
        return result;
    if (xml.FindChildElem("int"))
        ret.intValue = xml.GetChildData();
    return 0;
}

int CIContent::DownloadToDisk(const tagDownloadToDiskParam& param, tagDownloadToDiskRet& ret, bool)
{
    XLOG_FUNC_TRACE("CIContent::DownloadToDisk");
    const tagServerBlock session = Session();
    if (!CServerRequest::CheckInit(session, "CIContent::DownloadToDisk"))
        return kNotInitDownload;
    CMarkup xml;
    xml.AddElem("downloadToDisk");
    xml.AddChildElem("MSISDN", param.MSISDN);
    CServerFrame::AddList(xml, "ctnIDs", "id", param.ctnIDs);
    xml.AddChildElem("ctlgID", param.ctlgID);
    xml.AddChildElem("entryID", param.entryID);
    return ParseDownloadToDisk(CContentRequest::SendBlockingAnsi(session, xml), ret);
}

int CIContent::ParseDownloadToDisk(const std::string& reply, tagDownloadToDiskRet&)
{
    XLOG_FUNC_TRACE("CIContent::ParseDownloadToDisk");
    CMarkup xml;
    return CContentRequest::ReadHead(reply, xml, kNoRoot);
}

int CIContent::GetCntNumGroupBySuffix(const tagGetCntNumGroupBySuffixParam& param,
                                      tagGetCntNumGroupBySuffixRet& ret, bool async)
{
    XLOG_FUNC_TRACE("CIContent::GetCntNumGroupBySuffix");
    const tagServerBlock session = Session();
    if (!CServerRequest::CheckInit(session, "CIContent::GetCntNumGroupBySuffix"))
        return kNotInit;
    CMarkup xml;
    xml.AddElem("getCntNumGroupBySuffix");
    xml.AddChildElem("account", param.account);
    xml.AddChildElem("contentID", param.contentID);
    std::string reply;
    const int result = CServerFrame::Post(session, CContentRequest::XmlPost(xml), async,
                                          reinterpret_cast<void*>(ret.lpFunction), nullptr, reply);
    if (async || result != 0)
        return result;
    return ParseGetCntNumGroupBySuffixRet(reply, ret);
}

int CIContent::ParseGetCntNumGroupBySuffixRet(const std::string& reply, tagGetCntNumGroupBySuffixRet& ret)
{
    XLOG_FUNC_TRACE("CIContent::ParseGetCntNumGroupBySuffixRet");
    CMarkup xml;
    const int result = CContentRequest::ReadHead(Utf8ToAnsi(reply), xml, SERVER_PARSE_ERROR);
    if (result != 0)
        return result;
    if (xml.FindChildElem("String"))
        ret.String = xml.GetChildData();
    return 0;
}

void CIContent::BindContentandApp()
{
    XLOG_FUNC_TRACE("CIContent::BindContentandApp");
    // Nothing in the client binds files to the album application, and the service's answer to such a
    // request is unknown: the guard is all that runs.
    CServerRequest::CheckInit(Session(), "CIContent::BindContentandApp");
}

void CIContent::Notify() {}

void CIContent::NotifyCtnAuditResult() {}

void CIContent::CntAutoAuditNotify() {}

std::string CIContent::GetHttpHeader()
{
    return Session().m_strHttpHeader;
}
