// CAas: the requests of a signed-in credential session: sign-out, the temporary single-sign-on ticket
// and the token refresh. They send the session's account and token (whatever their request records
// hold) to the authentication server and leave the session itself alone: the refreshed token goes back
// to the caller, who hands it in with SetTokenInfo. Asynchronous forms complete through the dispatcher
// (kinds EN_CALLBACK_THIRD_LOGOUT, EN_CALLBACK_PASSSCRIP, EN_CALLBACK_AUTH_TOKEN_REFRESH).
#include "inc/server/src/Aas.h"

#include "Logger/FuncTrace.h"
#include "inc/http/HttpX.h"
#include "inc/server/src/AasHelpers.h"
#include "inc/server/src/ServerCallBack.h"
#include "inc/server/src/XmlText.h"
#include "inc/toolsHelp/StringCoding.h"
#include "platform/markup/Markup.h"
#include "service/Log.h"

#include <cstdlib>

namespace {

constexpr int kParseError = -50;
constexpr const char* kXmlContentType = "Content-Type: text/xml;charset=utf-8\r\n";

// The routing line of these requests carries type 2, also for an empty account.
std::string SessionRouteLine(const std::string& user)
{
    return "x-ExpRoute-Code:routeCode=" + user + ",type=2\r\n";
}

int Start(const std::string& url, const std::string& header, const std::string& body, void* key, void* user)
{
    const tagAsyncClientHTTPServerParam request(url, header, body, "POST",
                                                &CServerCallBack::AsyncServerCallback, key, user, "");
    return CHttpX::AsyncClientHTTPServer(request);
}

// Loads body and stands on its root "root" with a child "return"; false (logged at ERROR when a log
// function is given) when the reply is not such a document.
bool LoadReturnReply(const std::string& body, CMarkup& xml, const char* logFunction)
{
    if (xml.SetDoc(body) && xml.FindElem("root") && AasHasChild(xml, "return"))
        return true;
    if (logFunction)
        CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, logFunction, "Parse Error!");
    return false;
}

} // namespace

int CAas::thirdPartyLogout(void (*callback)(int, const ThirdPartyAasLogoutRsp&))
{
    XLOG_FUNC_TRACE("CAas::thirdPartyLogout");
    const std::string user = GetUser();
    // Text run together, no line break between the elements and one CR LF at the end: the bytes the
    // sign-out service is sent. Values are escaped, which leaves plain ones byte for byte as they are;
    // a raw "&" or "<" in an id would make the document unreadable or name another session.
    const std::string body = "<root>" + XmlTextElement("msisdn", user) +
                             XmlTextElement("loginid", GetLoginID()) + XmlTextElement("userid", GetUserID()) +
                             XmlTextElement("token", GetToken()) + "</root>\r\n";
    return Start(GetLoginUrl() + "/varrow/usr/puc/kestrel/topc/logout.do",
                 kXmlContentType + SessionRouteLine(user), body, reinterpret_cast<void*>(callback), nullptr);
}

int CAas::ParseThirdLogout(const std::string& body, ThirdPartyAasLogoutRsp& response)
{
    XLOG_FUNC_TRACE("CAas::ParseThirdLogout");
    CMarkup xml;
    if (!LoadReturnReply(body, xml, nullptr))
        return kParseError;
    response.strReturn = ChildText(xml, "return");
    response.strDesc = ChildText(xml, "desc");
    return std::atoi(response.strReturn.c_str());
}

int CAas::thirPassScrip(tagThirPassScripPara&, tagThirPassScripRet& ret,
                        void (*callback)(int, const tagThirPassScripRet&), void* user)
{
    XLOG_FUNC_TRACE("CAas::thirPassScrip");
    CMarkup xml;
    xml.AddElem("root");
    xml.AddChildElem("msisdn", GetUser());
    xml.AddChildElem("token", GetToken());
    const std::string body = AnsiToUtf8(xml.GetDoc());
    const std::string url = GetLoginUrl() + "/varrow/usr/puc/kestrel/sso/gettmpticket.do";
    if (callback)
        return Start(url, kXmlContentType, body, reinterpret_cast<void*>(callback), user);
    const tagSyncClientHTTPServerParam request(url, kXmlContentType, body, "POST", "");
    std::string headers;
    int result = -1;
    const std::string reply = CHttpX::SyncClientHTTPServerEx(request, headers, result);
    if (result != 0)
        return result;
    return ParsePassScrip(reply, ret);
}

int CAas::ParsePassScrip(const std::string& body, tagThirPassScripRet& ret)
{
    XLOG_FUNC_TRACE("CAas::ParsePassScrip");
    CMarkup xml;
    // A reply without a code says nothing: never a ticket granted.
    if (!LoadReturnReply(body, xml, "CAas::ParsePassScrip"))
        return kParseError;
    ret.iReturn = std::atoi(ChildText(xml, "return").c_str());
    ret.strTmpTicket = ChildText(xml, "tmpTicket");
    ret.strDesc = ChildText(xml, "desc");
    return ret.iReturn;
}

int CAas::authTokenRefresh(tagAuthTokenRefreshPara&, tagAuthTokenRefreshRet& ret,
                           void (*callback)(int, tagAuthTokenRefreshRet&))
{
    XLOG_FUNC_TRACE("CAas::authTokenRefresh");
    const std::string user = GetUser();
    CMarkup xml;
    xml.AddElem("root");
    xml.AddChildElem("token", GetToken());
    xml.AddChildElem("account", user);
    const std::string body = AnsiToUtf8("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" + xml.GetDoc());
    const std::string header = kXmlContentType + SessionRouteLine(user);
    const std::string url = GetLoginUrl() + "/varrow/authTokenRefresh.do";
    if (callback)
        return Start(url, header, body, reinterpret_cast<void*>(callback), nullptr);
    const tagSyncClientHTTPServerParam request(url, header, body, "POST", "");
    int result = -1;
    const std::string reply = CHttpX::SyncClientHTTPServer(request, result);
    if (result != 0)
        return result;
    return ParseAuthTokenRefresh(reply, ret);
}

int CAas::ParseAuthTokenRefresh(const std::string& body, tagAuthTokenRefreshRet& ret)
{
    XLOG_FUNC_TRACE("CAas::ParseAuthTokenRefresh");
    CMarkup xml;
    // A reply without a code says nothing: never a refreshed token.
    if (!LoadReturnReply(Utf8ToAnsi(body), xml, "CAas::ParseAuthTokenRefresh"))
        return kParseError;
    ret.iReturn = std::atoi(ChildText(xml, "return").c_str());
    ret.strDesc = ChildText(xml, "desc");
    ret.strToken = ChildText(xml, "token");
    ret.iExpireTime = std::atoi(ChildText(xml, "expiretime").c_str());
    return ret.iReturn;
}
