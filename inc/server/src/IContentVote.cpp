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
#include "inc/server/src/ServerOperation.h"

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
    CServerOperation op("CIContent::SubmitCntVote", m_block, "submitCntVote");
    if (!op.CheckInit())
        return kNotInit;
    op.xml.AddChildElem("msisdn", param.msisdn);
    op.xml.AddChildElem("contentID", param.contentID);
    op.xml.AddChildElem("action", param.action);
    return ParseSubmitCntVote(CContentRequest::SendBlockingAnsi(op.session, op.xml), ret);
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
    CServerOperation op("CIContent::GetCntVoteInfo", m_block, "getCntVoteInfo");
    if (!op.CheckInit())
        return kNotInit;
    CServerFrame::AddList(op.xml, "array", "item", param.item);
    return ParseGetCntVoteInfo(CContentRequest::SendBlockingAnsi(op.session, op.xml), ret);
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
    CServerOperation op("CIContent::GetCntStatistics", m_block, "getCntStatistics");
    if (!op.CheckInit())
        return kNotInit;
    op.xml.AddChildElem("contentID", param.contentID);
    return ParseGetCntStatistics(CContentRequest::SendBlockingAnsi(op.session, op.xml), ret);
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
    CServerOperation op("CIContent::ClearVirus", m_block, "clearVirus");
    if (!op.CheckInit())
        return kNotInit;
    op.xml.AddChildElem("userMSISDN", param.userMSISDN);
    op.xml.AddChildElem("contentID", param.contentID);
    return ParseClearVirus(CContentRequest::SendBlockingAnsi(op.session, op.xml), ret);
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
    CServerOperation op("CIContent::DownloadToDisk", m_block, "downloadToDisk");
    if (!op.CheckInit())
        return kNotInitDownload;
    op.xml.AddChildElem("MSISDN", param.MSISDN);
    CServerFrame::AddList(op.xml, "ctnIDs", "id", param.ctnIDs);
    op.xml.AddChildElem("ctlgID", param.ctlgID);
    op.xml.AddChildElem("entryID", param.entryID);
    return ParseDownloadToDisk(CContentRequest::SendBlockingAnsi(op.session, op.xml), ret);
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
    CServerOperation op("CIContent::GetCntNumGroupBySuffix", m_block, "getCntNumGroupBySuffix");
    if (!op.CheckInit())
        return kNotInit;
    op.xml.AddChildElem("account", param.account);
    op.xml.AddChildElem("contentID", param.contentID);
    std::string reply;
    const int result = CServerFrame::Post(op.session, CContentRequest::XmlPost(op.xml), async,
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
    const CServerOperation op("CIContent::BindContentandApp", m_block);
    // Nothing in the client binds files to the album application, and the service's answer to such a
    // request is unknown: the guard is all that runs.
    op.CheckInit();
}

void CIContent::Notify() {}

void CIContent::NotifyCtnAuditResult() {}

void CIContent::CntAutoAuditNotify() {}

std::string CIContent::GetHttpHeader()
{
    return Session().m_strHttpHeader;
}
