// CServerRequest: the shared send and reply-head steps of the server-interface classes.
#include "inc/server/src/ServerRequest.h"

#include "inc/http/HttpX.h"
#include "inc/server/src/ServerBlock.h"
#include "inc/server/src/ServerCallBack.h"
#include "inc/toolsHelp/StringCoding.h"
#include "platform/markup/Markup.h"
#include "service/Log.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

// Sends a request built from a session block and reads the result code from the reply's XML head.
// Post converts the body and hands it to Send, which blocks, or to Start, which leaves the reply
// to the completion routine. ReadResult relies on DecimalValue to reject malformed codes.
// CheckInit only reports whether the block was initialised; Post does not call it.
bool CServerRequest::DecimalValue(const std::string& text, int& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    // strtol sets errno on overflow but never clears it, so an old error would otherwise reject a
    // good number.
    errno = 0;
    const long number = std::strtol(text.c_str(), &end, 10);
    // The end check refuses "12a" and text without digits; the range check refuses 3000000000
    // where long has 64 bits. A refused text leaves value unchanged.
    if (errno != 0 || *end != '\0' || number < INT_MIN || number > INT_MAX)
        return false;
    value = static_cast<int>(number);
    return true;
}

int CServerRequest::Send(const std::string& url, const std::string& header, const std::string& body,
                         std::string& reply)
{
    const tagSyncClientHTTPServerParam param(url, header, body, "POST", "");
    int result = -1;
    // Assigned whatever the status is, so callers must check the result before using reply.
    reply = CHttpX::SyncClientHTTPServer(param, result);
    return result;
}

int CServerRequest::Start(const std::string& url, const std::string& header, const std::string& body,
                          void* key, void* user)
{
    const tagAsyncClientHTTPServerParam param(url, header, body, "POST",
                                              &CServerCallBack::AsyncServerCallback, key, user, "");
    return CHttpX::AsyncClientHTTPServer(param);
}

bool CServerRequest::CheckInit(const tagServerBlock& block, const char* function, const char* text)
{
    if (!block.m_bIsInit)
        CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, function, "%s", text);
    return block.m_bIsInit;
}

int CServerRequest::Post(const tagServerBlock& block, const char* path, const std::string& body, bool async,
                         void* key, void* user, std::string& reply)
{
    const std::string url = block.m_strOseUrl + path;
    // Expects body in the system code page; text that is already UTF-8 would be converted twice.
    const std::string utf8 = AnsiToUtf8(body);
    if (async)
        return Start(url, block.m_strHttpHeader, utf8, key, user);
    return Send(url, block.m_strHttpHeader, utf8, reply);
}

int CServerRequest::ReadResult(const std::string& reply, CMarkup& xml, std::string* desc)
{
    xml.SetDoc(reply);
    if (!xml.FindElem("result"))
        return SERVER_PARSE_ERROR;
    // Filled before the code is checked, so the description is available even when resultCode is
    // unusable.
    if (desc)
        *desc = xml.GetAttrib("desc");
    int code = 0;
    // A missing attribute reads as empty text, which DecimalValue refuses, so it cannot pass for
    // code 0.
    return DecimalValue(xml.GetAttrib("resultCode"), code) ? code : SERVER_PARSE_ERROR;
}
