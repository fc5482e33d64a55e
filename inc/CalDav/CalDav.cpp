// CCalDav: the session, the request pattern of every operation and the reading of reply heads.
//
// The header block is a tagServerBlock: InitCalDav builds it whole and stores it under the library's
// shared header lock, and every request takes a copy under that lock before it builds anything, so a
// token change on another thread never shows a request half a header. The token lives only inside the
// block; the init logs its length.
#include "inc/CalDav/CalDav.h"

#include "Logger/FuncTrace.h"
#include "inc/CalDav/CalDavRequest.h"
#include "inc/http/HttpX.h"
#include "inc/server/src/ServerCallBack.h"
#include "inc/server/src/ServerFrame.h"
#include "inc/server/src/ServerInits.h"
#include "inc/toolsHelp/ToolsHelp.h"
#include "service/Log.h"

#include <strings.h>

tagServerBlock CCalDav::m_block;

REGISTER_SERVER_INIT(SERVER_INIT_CALDAV, "CCalDav", [](const tagServerInitArgs& a) {
    CCalDav::InitCalDav(a.strUser, a.strAddress, a.strToken, a.strDeviceID);
});

namespace {

std::string ComposeHeader(const tagServerHeaderLines& lines)
{
    return "Content-Type: text/xml\r\n" + lines.strAuthorization + "pragma: no-cache\r\n" +
           lines.strDeviceID + "Connection: keep-alive\r\n" + lines.strChannel + lines.strUserAgent;
}

} // namespace

void CCalDav::InitCalDav(const std::string& user, const std::string& oseUrl, const std::string& token,
                         const std::string& deviceId)
{
    XLOG_FUNC_TRACE("CCalDav::InitCalDav");
    CServerFrame::Init("CCalDav::InitCalDav", m_block, {user, oseUrl, token, deviceId, std::string()},
                       ComposeHeader);
}

tagServerBlock CCalDav::GetHttpHeader()
{
    return CServerBlock::Load(m_block);
}

void CCalDav::FindHeaderOption(const std::string& name, const std::string& head, std::string& value)
{
    XLOG_FUNC_TRACE("CCalDav::FindHeaderOption");
    // Header names are matched at the start of a line and in any case (HTTP/2 sends them in lower case).
    size_t at = 0;
    for (;;) {
        if (head.size() - at >= name.size() && strncasecmp(head.c_str() + at, name.c_str(), name.size()) == 0)
            break;
        at = head.find("\r\n", at);
        if (at == std::string::npos)
            return;
        at += 2;
    }
    const size_t start = at + name.size();
    const size_t end = head.find("\r\n", start);
    if (start >= head.size() || end == std::string::npos)
        return;
    std::string found;
    for (size_t i = start; i < end; ++i) {
        if (head[i] != ' ' && head[i] != '\t')
            found += head[i];
    }
    value = std::move(found);
}

namespace caldav {

std::string PrincipalPath(const tagServerBlock& session)
{
    return "/cal/dav/user/86" + session.m_strUser;
}

std::string CollectionPath(const tagServerBlock& session)
{
    return PrincipalPath(session) + "/calendar/";
}

std::string PrincipalUrl(const tagServerBlock& session)
{
    return session.m_strOseUrl + PrincipalPath(session);
}

std::string CollectionUrl(const tagServerBlock& session)
{
    return session.m_strOseUrl + CollectionPath(session);
}

int Send(const tagServerBlock& session, const tagRequest& request, void* key, void* user, std::string& body,
         std::string& head)
{
    const std::string header = session.m_strHttpHeader + request.strExtraLine;
    if (key != nullptr) {
        const tagAsyncClientHTTPServerParam param(request.strUrl, header, request.strBody, request.szMethod,
                                                  &CServerCallBack::AsyncServerCallback, key, user,
                                                  std::string());
        return CHttpX::AsyncClientHTTPServer(param);
    }
    const tagSyncClientHTTPServerParam param(request.strUrl, header, request.strBody, request.szMethod,
                                             std::string());
    int result = -1;
    body = CHttpX::SyncClientHTTPServerEx(param, head, result);
    return result;
}

int StatusOfLine(const std::string& line)
{
    const int code = CToolsHelp::GetReturnCode(line);
    return code > 0 ? code : -1;
}

int ReplyStatus(const std::string& head, const char* function)
{
    const int code = StatusOfLine(head);
    if (code >= 200 && code <= 299)
        return 0;
    CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, function, "iRet=%d", code);
    return code;
}

} // namespace caldav
