// CILog: the session and the two upload requests of the operation log with their readers. The behaviour
// log itself (record lines, appends, flushes) is in ILogRecord.cpp.
#include "inc/server/src/ILog.h"

#include "Logger/FuncTrace.h"
#include "inc/server/src/ServerFrame.h"
#include "inc/server/src/ServerInits.h"
#include "inc/server/src/ServerOperation.h"
#include "inc/server/src/ServerRequest.h"
#include "inc/toolsHelp/StringCoding.h"
#include "platform/markup/Markup.h"
#include "service/Log.h"

tagServerBlock CILog::m_block;

REGISTER_SERVER_INIT(SERVER_INIT_ILOG, "CILog", [](const tagServerInitArgs& a) {
    CILog::InitILog(a.strUser, a.strAddress, a.strToken, a.strDeviceID);
});

namespace {

constexpr const char* kPathEx = "/devapp/ILog";
constexpr const char* kPathOld = "/bellwortApp/devapp/ILog";
constexpr int kNotInit = -2;
// Readers of this class answer -1 for a reply that is no result (the transport's error text included).
constexpr int kNoResult = -1;

// No session line, no Accept line.
std::string ComposeHeader(const tagServerHeaderLines& lines)
{
    return "Content-Type: text/xml\r\n" + lines.strAuthorization + "pragma: no-cache\r\n" +
           lines.strDeviceID + lines.strChannel + lines.strUserAgent;
}

// This class's words for "Not Init!".
constexpr const char* kNotInitText = "ILog尚未初始化！\r\n";

// Blocking: the transport's reply text, empty after a failure (the reader then finds no result).
int Send(const tagServerBlock& session, const char* path, const CMarkup& xml, bool async, void* key,
         std::string& reply)
{
    tagServerPost post;
    post.strPath = path;
    post.strBody = CServerFrame::XmlBody(CServerFrame::kPrologStandalone, xml);
    return CServerFrame::Post(session, post, async, key, nullptr, reply);
}

// The reply's code: -1 without a root "result", -50 when resultCode is missing or not a number (a
// reply that says nothing must not count as delivered: the records would be dropped).
int ReadCode(const std::string& reply, const char* logParseError)
{
    CMarkup xml;
    const int result = CServerRequest::ReadResult(Utf8ToAnsi(reply), xml, nullptr);
    if (result == SERVER_PARSE_ERROR && xml.GetTagName() != "result") {
        if (logParseError)
            CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, logParseError, "Parse Error!");
        return kNoResult;
    }
    return result;
}

} // namespace

tagServerBlock CILog::Session()
{
    return CServerBlock::Load(m_block);
}

void CILog::InitILog(const std::string& user, const std::string& oseUrl, const std::string& token,
                     std::string deviceId)
{
    XLOG_FUNC_TRACE("CILog::InitILog");
    CServerFrame::Init("CILog::InitILog", m_block, {user, oseUrl, token, std::move(deviceId), std::string()},
                       ComposeHeader);
}

int CILog::RecordOprLogEx(const tagRecordOprLogExParam& param, tagRecordOprLogExRet& ret, bool async)
{
    CServerOperation op("CILog::RecordOprLogEx", m_block, "recordOprLogEx");
    if (!op.CheckInit(kNotInitText))
        return kNotInit;
    op.xml.AddChildElem("userBehaviorLog");
    op.xml.SetChildAttrib("length", static_cast<long long>(param.userBehaviorLog.size()));
    op.xml.IntoElem();
    for (const std::string& line : param.userBehaviorLog)
        op.xml.AddChildElem("item", line, CMarkup::MNF_WITHCDATA); // "]]>" is split over two sections
    std::string reply;
    const int status =
        Send(op.session, kPathEx, op.xml, async, reinterpret_cast<void*>(ret.lpFunction), reply);
    if (async)
        return status;
    return ParseRecordOprLogExRet(reply, ret);
}

int CILog::ParseRecordOprLogExRet(const std::string& reply, tagRecordOprLogExRet&)
{
    XLOG_FUNC_TRACE("CILog::ParseRecordOprLogExRet");
    return ReadCode(reply, "CILog::ParseRecordOprLogExRet");
}

int CILog::RecordOprLog(const tagRecordOprLogParam& param, tagRecordOprLogRet& ret, bool async)
{
    CServerOperation op("CILog::RecordOprLog", m_block, "recordOprLog");
    if (!op.CheckInit(kNotInitText))
        return kNotInit;
    op.xml.AddChildElem("key", param.key);
    op.xml.AddChildElem("time", param.time);
    op.xml.AddChildElem("owner", param.owner);
    op.xml.AddChildElem("uid", param.uid);
    op.xml.AddChildElem("operated", param.operated);
    op.xml.AddChildElem("caid", param.caid);
    op.xml.AddChildElem("coid", param.coid);
    op.xml.AddChildElem("share", param.share);
    op.xml.AddChildElem("reqChunnel", param.reqChunnel);
    op.xml.AddChildElem("other", param.other);
    std::string reply;
    const int status =
        Send(op.session, kPathOld, op.xml, async, reinterpret_cast<void*>(ret.lpFunction), reply);
    if (async)
        return status;
    return ParseRecordOprLogRet(reply, ret);
}

int CILog::ParseRecordOprLogRet(const std::string& reply, tagRecordOprLogRet&)
{
    XLOG_FUNC_TRACE("CILog::ParseRecordOprLogRet");
    return ReadCode(reply, nullptr);
}

void CILog::RecordOprLogExCallback(int, const tagRecordOprLogExRet&) {}
