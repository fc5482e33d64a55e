// CIUploadAndDownload: the session (init and header block) and the request and reply steps every
// operation of the class shares.
#include "inc/server/src/IUploadAndDownload.h"

#include "Logger/FuncTrace.h"
#include "inc/server/src/Aas.h"
#include "inc/server/src/ServerFrame.h"
#include "inc/server/src/ServerInits.h"
#include "inc/server/src/ServerRequest.h"
#include "platform/markup/Markup.h"
#include "service/Log.h"

tagServerBlock CIUploadAndDownload::m_block;

REGISTER_SERVER_INIT(SERVER_INIT_IUPLOADANDDOWNLOAD, "CIUploadAndDownload", [](const tagServerInitArgs& a) {
    CIUploadAndDownload::InitIUploadAndDownload(a.strUser, a.strAddress, a.strToken, a.strDeviceID,
                                                std::string());
});

namespace {

constexpr const char* kPath = "/devapp/IUploadAndDownload";

// The class's own order: the session line brings the safe-box channel, the user agent comes before the
// device line, and no request of the class asks for a compressed reply.
std::string ComposeHeader(const tagServerHeaderLines& lines)
{
    std::string block = "Content-Type: text/xml\r\n" + lines.strAuthorization + "pragma: no-cache\r\n";
    if (!lines.strSessionID.empty())
        block += lines.strSessionID + CAas::GetChannelSrcSafeBoxHeader();
    else
        block += lines.strChannel;
    block += lines.strUserAgent + lines.strDeviceID;
    CServerBlock::RemoveFirst(block, "Accept-Encoding: gzip, deflate\r\n");
    return block;
}

} // namespace

void CIUploadAndDownload::InitIUploadAndDownload(const std::string& user, const std::string& oseUrl,
                                                 const std::string& token, const std::string& deviceId,
                                                 const std::string& sessionId)
{
    XLOG_FUNC_TRACE_DETAIL("CIUploadAndDownload::InitIUploadAndDownload");
    CServerFrame::Init("CIUploadAndDownload::InitIUploadAndDownload", m_block,
                       {user, oseUrl, token, deviceId, sessionId}, ComposeHeader);
}

tagServerBlock CIUploadAndDownload::Session()
{
    return CServerBlock::Load(m_block);
}

tagServerPost CIUploadAndDownload::XmlPost(const CMarkup& xml, bool ignoreEvent)
{
    tagServerPost post;
    post.strPath = kPath;
    post.strBody = CServerFrame::XmlBody(CServerFrame::kProlog, xml);
    post.bIgnoreEvent = ignoreEvent;
    return post;
}

int CIUploadAndDownload::ReadResult(const std::string& reply, CMarkup& xml, const char* function)
{
    const int result = CServerRequest::ReadResult(reply, xml, nullptr);
    if (result == SERVER_PARSE_ERROR && xml.GetTagName() != "result")
        CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, function,
                              "解析服务器返回失败，检查不到result字段,返回内容：%s", reply.c_str());
    return result;
}
