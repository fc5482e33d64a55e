// CAas: requests that need no signed-in session: the verify-code page (whose reply sets the cookie
// GetSessionID reads), asking the server to send a verify code to an account, and the client version
// check. The two XML requests run blocking, or asynchronously through the completion dispatcher
// (kinds EN_CALLBACK_GETAASVERIFYCODE and EN_CALLBACK_CHECKCLIENTVERSION), whose table calls the
// parsers below.
#include "inc/server/src/Aas.h"

#include "Logger/FuncTrace.h"
#include "inc/http/HttpX.h"
#include "inc/server/src/AasHelpers.h"
#include "inc/server/src/ServerCallBack.h"
#include "inc/toolsHelp/StringCoding.h"
#include "platform/markup/Markup.h"
#include "service/Log.h"

#include <cstdlib>

namespace {

constexpr int kParseError = -50;
constexpr const char* kXmlContentType = "Content-Type: text/xml;charset=utf-8\r\n";

// Blocking with the parser, or started with the dispatcher as completion routine (key: callback).
template <class Ret>
int SendAasRequest(const std::string& url, const std::string& header, const std::string& body, Ret& ret,
                   void* callback, void* user, int (*parse)(const std::string&, Ret&))
{
    if (callback) {
        const tagAsyncClientHTTPServerParam request(
            url, header, body, "POST", &CServerCallBack::AsyncServerCallback, callback, user, "");
        return CHttpX::AsyncClientHTTPServer(request);
    }
    const tagSyncClientHTTPServerParam request(url, header, body, "POST", "");
    int result = -1;
    const std::string reply = CHttpX::SyncClientHTTPServer(request, result);
    if (result != 0)
        return result;
    return parse(reply, ret);
}

// Replies go to the log whole (masked) only at TRACE; INFO gets their size.
void LogReply(const char* function, const std::string& reply)
{
    CLog::Instance()->Log(CLOG_INFO, __FILE__, __LINE__, function, "reply of %zu bytes", reply.size());
    CLog::Instance()->Log(CLOG_TRACE, __FILE__, __LINE__, function, "%s", reply.c_str());
}

} // namespace

std::string CAas::SyncVerfyCode()
{
    XLOG_FUNC_TRACE("CAas::SyncVerfyCode");
    const std::string header =
        "Connection: close\r\nAccept: text/html, */*\r\nContent-Type: text/xml;charset=utf-8\r\n\r\n" +
        GetUserAgent();
    const tagSyncClientHTTPServerParam request(GetVerfyCodeUrl() + "/varrow/verfycode.do", header, "", "POST",
                                               "");
    return CHttpX::SyncClientHTTPServer(request);
}

int CAas::GetAasVerifyCode(const tagGetVerifyCodeReq& req, tagGetVerifyCodeRet& ret,
                           void (*callback)(int, const tagGetVerifyCodeRet&), void* user)
{
    XLOG_FUNC_TRACE("CAas::GetAasVerifyCode");
    CMarkup xml;
    xml.AddElem("root");
    xml.AddChildElem("account", req.strAccount);
    const std::string body = AnsiToUtf8(xml.GetDoc());
    const std::string header = kXmlContentType + AasRouteLine(req.strAccount, req.strRouteType) +
                               "Accept-Encoding: gzip, deflate\r\n" + GetUserAgent();
    return SendAasRequest(GetLoginUrl() + "/varrow/verfycode.do", header, body, ret,
                          reinterpret_cast<void*>(callback), user, &CAas::ParseGetAasVerifyCode);
}

int CAas::ParseGetAasVerifyCode(const std::string& reply, tagGetVerifyCodeRet& ret)
{
    XLOG_FUNC_TRACE("CAas::ParseGetAasVerifyCode");
    LogReply("CAas::ParseGetAasVerifyCode", reply);
    CMarkup xml;
    xml.SetDoc(Utf8ToAnsi(reply));
    // A reply that is no XML is the server's text for the caller (the verify-code service may answer
    // in plain text).
    if (!xml.FindElem("root")) {
        ret.strReturn += reply;
        return 0;
    }
    return std::atoi(ChildText(xml, "return").c_str());
}

int CAas::CheckClientVersion(const tagCheckVersionReq& req, tagCheckVersionRet& ret,
                             void (*callback)(int, const tagCheckVersionRet&), void* user)
{
    XLOG_FUNC_TRACE("CAas::CheckClientVersion");
    CMarkup xml;
    xml.AddElem("root");
    xml.AddChildElem("conditionList");
    xml.IntoElem();
    for (const tagNamedParameter& condition : req.conditionList) {
        xml.AddChildElem("namedParameter");
        xml.IntoElem();
        xml.AddChildElem("key", condition.strKey);
        xml.AddChildElem("value", condition.strValue);
        xml.OutOfElem();
    }
    const std::string body = AnsiToUtf8("<?xml version='1.0' encoding='UTF-8'?>\r\n" + xml.GetDoc());
    const std::string header =
        kXmlContentType + AasRouteLine(req.strRouteCode, req.strRouteType) + GetUserAgent();
    return SendAasRequest(GetLoginUrl() + "/varrow/checkVersion.do", header, body, ret,
                          reinterpret_cast<void*>(callback), user, &CAas::ParseCheckClientVersion);
}

int CAas::ParseCheckClientVersion(const std::string& reply, tagCheckVersionRet& ret)
{
    XLOG_FUNC_TRACE("CAas::ParseCheckClientVersion");
    LogReply("CAas::ParseCheckClientVersion", reply);
    CMarkup xml;
    xml.SetDoc(Utf8ToAnsi(reply));
    if (!xml.FindElem("root")) {
        CLog::Instance()->Log(CLOG_INFO, __FILE__, __LINE__, "CAas::ParseCheckClientVersion", "Parse Error!");
        return kParseError;
    }
    ret.strReturn = ChildText(xml, "return");
    ret.iClientVersion = AasReadClientVersion(xml, ret.clientVersion) ? 1 : 0;
    return std::atoi(ret.strReturn.c_str());
}
