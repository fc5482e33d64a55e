// CAas: the app password ("safe box"), a second password guarding part of the cloud space, through
// the service "/devapp/ISafe" (m_strSafeBoxURL). Five blocking requests; signing in yields the
// app-password session id, which later requests of the service, the choice of service address
// (GetAppAddress) and other server classes carry.
//
// The password never leaves the process: requests carry HEX(SHA-256(password)), uppercase. Replies
// are scanned as text: the code from resultCode="...", the status from <status>, and for the sign-in
// the failed-attempt count from <pwdValFailNum> (upper 16 bits of the status result) and the session
// id from <appSessionID>. A transport failure returns the transport's code and a reply without a
// readable code -50: neither is ever taken for success.
#include "inc/server/src/Aas.h"

#include "Logger/FuncTrace.h"
#include "inc/http/HttpX.h"
#include "inc/server/src/ServerBlock.h"
#include "inc/server/src/ServerRequest.h"
#include "inc/toolsHelp/DigestHex.h"
#include "inc/toolsHelp/Sha256.h"
#include "platform/markup/Markup.h"
#include "service/Log.h"

#include <cstdlib>

namespace {

constexpr int kParseError = -50;
// Longer code texts are no code of this service.
constexpr size_t kMaxCodeChars = 15;

std::string PasswordDigest(const std::string& password)
{
    unsigned char digest[32];
    SHA256Digest(digest, password.data(), static_cast<uint32_t>(password.size()));
    return DigestToHex(digest, sizeof digest);
}

// The decimal code after resultCode="; false when there is none.
bool ScanResultCode(const std::string& reply, int& code)
{
    const std::string head = "resultCode=\"";
    const size_t begin = reply.find(head);
    if (begin == std::string::npos)
        return false;
    const size_t start = begin + head.size();
    const size_t end = reply.find('"', start);
    if (end == std::string::npos || end == start || end - start > kMaxCodeChars)
        return false;
    return CServerRequest::DecimalValue(reply.substr(start, end - start), code);
}

// The text between <name> and </name> when the first opening tag comes before the first closing one.
bool ScanElement(const std::string& reply, const std::string& name, std::string& text)
{
    const std::string open = "<" + name + ">";
    const std::string close = "</" + name + ">";
    const size_t begin = reply.find(open);
    const size_t end = reply.find(close);
    if (begin == std::string::npos || end == std::string::npos || begin >= end)
        return false;
    text = reply.substr(begin + open.size(), end - begin - open.size());
    return true;
}

} // namespace

bool CAas::GetOseHttpHeader(std::string& header)
{
    std::string credential;
    // The credential is never sent unencoded: no encoding, no request.
    if (!CServerBlock::Base64Text(GetUser() + ":" + GetToken(), credential))
        return false;
    header = "Content-Type: text/xml\r\nAuthorization:Basic " + credential + "\r\npragma: no-cache\r\n";
    return true;
}

int CAas::AppRequest(const char* operation, const char* pwdName, const std::string& password,
                     bool sendSessionId, const char* extraLines, bool isLogin, int& result)
{
    CMarkup xml;
    xml.AddElem(operation);
    xml.AddChildElem("account", GetUser());
    if (pwdName)
        xml.AddChildElem(pwdName, PasswordDigest(password));

    std::string header;
    if (!GetOseHttpHeader(header)) {
        CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, operation,
                              "the credential could not be encoded");
        return -1;
    }
    const std::string sessionId = GetAppSessionID();
    if (sendSessionId && !sessionId.empty())
        header += "x-app-sessionid: " + sessionId + "\r\n";
    header += GetChannelSrcSafeBoxHeader() + extraLines;
    // Signing out ends the local session whatever the server answers.
    if (std::string(operation) == "appLogout")
        SetAppSessionID("");

    const tagSyncClientHTTPServerParam request(GetSafeBoxURL(), header, xml.GetDoc(), "POST", "");
    int transport = -1;
    const std::string reply = CHttpX::SyncClientHTTPServer(request, transport);
    if (transport != 0)
        return transport;

    int code = 0;
    if (!ScanResultCode(reply, code)) {
        CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, operation, "reply without a result code");
        return kParseError;
    }
    std::string text;
    if (ScanElement(reply, "status", text))
        result = std::atoi(text.c_str());
    if (isLogin) {
        if (ScanElement(reply, "pwdValFailNum", text))
            result |= std::atoi(text.c_str()) << 16;
        if (ScanElement(reply, "appSessionID", text))
            SetAppSessionID(text);
    }
    return code;
}

int CAas::appLogin(std::string& password, int& result)
{
    XLOG_FUNC_TRACE("CAas::appLogin");
    return AppRequest("appLogin", "pwd", password, false, "", true, result);
}

int CAas::appLogout(int& result)
{
    XLOG_FUNC_TRACE("CAas::appLogout");
    return AppRequest("appLogout", nullptr, "", true,
                      "Accept: text/html, */*\r\nContent-Type: text/xml;UTF-8\r\nConnection: close\r\n",
                      false, result);
}

int CAas::setAppPwd(std::string& password, int& result)
{
    XLOG_FUNC_TRACE("CAas::setAppPwd");
    return AppRequest("setAppPwd", "newPwd", password, true, "", false, result);
}

int CAas::getAppPwd(int& result)
{
    XLOG_FUNC_TRACE("CAas::getAppPwd");
    return AppRequest("getAppPwd", nullptr, "", false, "", false, result);
}

int CAas::getAppLoginStatus(int& result)
{
    XLOG_FUNC_TRACE("CAas::getAppLoginStatus");
    return AppRequest("getAppLoginStatus", nullptr, "", true, "", false, result);
}
