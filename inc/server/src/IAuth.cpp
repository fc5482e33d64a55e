// CIAuth: the open interface's session request (see IAuth.h).
#include "inc/server/src/IAuth.h"

#include "Logger/FuncTrace.h"
#include "inc/http/HttpX.h"
#include "inc/server/src/Login.h"
#include "inc/toolsHelp/Md5.h"
#include "inc/toolsHelp/StringCoding.h"
#include "service/IConfig.h"

namespace {

constexpr const char* kPath = "/auth/getSession.xml";
constexpr const char* kHeader = "Content-Type: application/x-www-form-urlencoded; charset=UTF-8";

} // namespace

int CIAuth::getSession(const tagGetSessionParam&, tagGetSessionRet&)
{
    XLOG_FUNC_TRACE("CIAuth::getSession");
    const auto config = CIConfig::GetConfigParam();
    const std::string token = UrlEncode(CLogin::getLoginInstance()->GetTokenByDomain(config->IWendleDomains));
    const std::string& apiKey = config->MoblieCreateApp_key;

    // The token enters the signature in its encoded form; the parameters in name order.
    const std::string signText =
        "api_key=" + apiKey + "auth_token=" + token + "v=2.0" + config->MoblieSessionApp_secret;
    const std::string body = "api_key=" + apiKey + "&v=2.0" + "&auth_token=" + token +
                             "&mi_sig=" + Md5Hex(signText);
    int status = -1;
    CHttpX::SyncClientHTTPServer(
        tagSyncClientHTTPServerParam(config->MoblieSessionUrl + kPath, kHeader, AnsiToUtf8(body), "POST", ""),
        status);
    return status; // not 0 when the request never reached the service: it was not sent
}

int CIAuth::ParseGetSessionRet(const std::string&, tagGetSessionRet&)
{
    XLOG_FUNC_TRACE("CIAuth::ParseGetSessionRet");
    return -1;
}
