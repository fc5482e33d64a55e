// CIRegister: PC registration with its WSSE user-token header and mobile create with its JSON reply
// (see Register.h). Neither keeps state; both may run on any thread at once.
#include "inc/server/src/Register.h"

#include "Logger/FuncTrace.h"
#include "inc/http/HttpX.h"
#include "inc/server/src/JsonReply.h"
#include "inc/server/src/Login.h"
#include "inc/server/src/ServerRequest.h"
#include "inc/toolsHelp/StringCoding.h"
#include "platform/markup/Markup.h"
#include "service/IConfig.h"

#include <json/json.h>

#include <climits>
#include <cstdlib>

namespace {

// Builds each request from the parameter struct and the current configuration, posts it with a
// blocking call and hands the reply to a parser that fills the caller's result struct. A non-zero
// transport result is returned at once and leaves that struct untouched. The parsers work on the
// reply text alone and need no request. The XML exchange is converted as a whole in both
// directions, while the form is converted value by value and its JSON reply is parsed as received.
constexpr int kParseError = -50;

// key="value", as the WSSE line writes its pairs.
std::string Pair(const char* key, const std::string& value)
{
    return std::string(key) + "=\"" + value + "\"";
}

// UTF-8 conversion comes first, so that the escapes stand for bytes of the charset the form
// declares.
std::string FormValue(const std::string& value)
{
    return UrlEncode(AnsiToUtf8(value));
}

// A JSON member as text: strings as they are, numbers and booleans written out, anything else "".
std::string JsonText(const Json::Value& value)
{
    if (value.isString())
        return value.asString();
    // Whole numbers are written from the integer, so a real 5.0 gives "5"; the signed read is left
    // for negative values.
    if (value.isIntegral())
        return value.isUInt64() ? std::to_string(value.asUInt64()) : std::to_string(value.asInt64());
    if (value.isNumeric() || value.isBool())
        return value.asString();
    return {};
}

int JsonInt(const Json::Value& value)
{
    if (value.isInt())
        return value.asInt();
    // For example, 3000000000 becomes INT_MAX, which still passes the caller's test against 0.
    if (value.isIntegral()) // beyond int: still an id that came back
        return value.asLargestInt() != 0 ? INT_MAX : 0;
    // Leading digits count: "12ab" gives 12, and text without a number gives 0, the same as no id.
    if (value.isString())
        return std::atoi(value.asCString());
    return 0;
}

} // namespace

int CIRegister::PCRegister(const PCRegisterParam& param, PCRegisterRet& ret)
{
    XLOG_FUNC_TRACE("CIRegister::PCRegister");
    const auto config = CIConfig::GetConfigParam();
    const std::string domains = config->AppDomains;
    // The list is cut at its first '%': "a%b" gives "a". Without a '%', find returns npos and
    // substr keeps the whole text.
    const std::string token =
        CLogin::getLoginInstance()->GetTokenByDomain(domains.substr(0, domains.find('%')));

    std::string wsse = "X-WSSE:UserToken ";
    // An empty number drops this pair from the header, while the XML below still gets its msisdn
    // element.
    if (!param.msisdn.empty())
        wsse += Pair("Msisdn", param.msisdn) + ",";
    wsse += Pair("TokenType", param.TokenType) + "," + Pair("Token", token) + "," +
            Pair("Created", param.Created);
    const std::string header = "Content-Type: application/atom+xml;charset=utf-8\r\n"
                               "Authorization: WSSE realm=\"SUBPROXY\",profile=\"UserToken\"\r\n" +
                               wsse + "\r\n";

    CMarkup xml;
    xml.AddElem("manageAccount");
    xml.AddChildElem("formnum", param.formnum);
    xml.AddChildElem("userInfo");
    xml.IntoElem();
    const std::pair<const char*, const std::string*> userInfo[] = {
        {"oprType", &param.oprType},   {"userType", &param.userType},
        {"msisdn", &param.msisdn},     {"provCode", &param.provCode},
        {"areaCode", &param.areaCode}, {"operatorType", &param.operatorType},
        {"privID", &param.privID},     {"sourceIPAddress", &param.sourceIPAddress},
        {"source", &param.source},     {"uid", &param.uid},
    };
    for (const auto& [name, value] : userInfo)
        xml.AddChildElem(name, *value);
    const tagSyncClientHTTPServerParam request(config->PCRegisterUrl, header, AnsiToUtf8(xml.GetDoc()),
                                               "POST", "");
    // Starts as a failure, so the reply is parsed only once the transport has reported 0.
    int result = -1;
    const std::string reply = CHttpX::SyncClientHTTPServer(request, result);
    if (result != 0)
        return result;
    return ParsePCRegisterRet(Utf8ToAnsi(reply), ret);
}

int CIRegister::ParsePCRegisterRet(const std::string& reply, PCRegisterRet& ret)
{
    XLOG_FUNC_TRACE("CIRegister::ParsePCRegisterRet");
    CMarkup xml;
    xml.SetDoc(reply);
    if (!xml.FindElem("manageAccountRet"))
        return kParseError;
    xml.IntoElem();
    // Each element is looked for from the first child: the service does not keep one order.
    const std::pair<const char*, std::string*> fields[] = {
        {"formnum", &ret.formnum}, {"retn", &ret.retn}, {"desc", &ret.desc}, {"msisdn", &ret.msisdn}};
    bool hasRetn = false;
    for (const auto& [name, field] : fields) {
        xml.ResetMainPos();
        // A missing element leaves its field as the caller passed it in.
        if (!xml.FindElem(name))
            continue;
        *field = xml.GetData();
        hasRetn = hasRetn || field == &ret.retn;
    }
    int result = kParseError;
    // Without a retn element the result stays -50, even when the other fields were filled.
    if (hasRetn && !CServerRequest::DecimalValue(ret.retn, result))
        result = kParseError;
    return result;
}

int CIRegister::MobileCreate(const tagMobileCreateParam& param, tagMobileCreateRet& ret)
{
    XLOG_FUNC_TRACE("CIRegister::MobileCreate");
    const auto config = CIConfig::GetConfigParam();
    std::string body = "app_key=" + FormValue(config->MoblieCreateApp_key);
    const std::pair<const char*, const std::string*> fields[] = {
        {"&ip_auth_mobile=", &param.ip_auth_mobile},
        {"&mobile=", &param.mobile},
        {"&password=", &param.password},
        {"&sendsms=", &param.sendsms},
        {"&regapps=", &param.regapps},
    };
    for (const auto& [key, value] : fields) {
        // Empty fields are left out entirely, and each key brings its own '&': with only mobile
        // "138" set, the body is "app_key=...&mobile=138".
        if (!value->empty())
            body += key + FormValue(*value);
    }
    const tagSyncClientHTTPServerParam request(
        config->MobileCreateUrl, "Content-Type: application/x-www-form-urlencoded; charset=UTF-8", body,
        "POST", "");
    int result = -1;
    const std::string reply = CHttpX::SyncClientHTTPServer(request, result);
    if (result != 0)
        return result;
    return ParseMobileCreateRet(reply, ret);
}

int CIRegister::ParseMobileCreateRet(const std::string& reply, tagMobileCreateRet& ret)
{
    XLOG_FUNC_TRACE("CIRegister::ParseMobileCreateRet");
    Json::Value root;
    // The object test must precede the lookups below, since jsoncpp allows access by member name
    // only on an object or null.
    if (!CJsonReply::Parse(reply, root) || !root.isObject())
        return kParseError;

    // Failure is the default and a non-zero id turns it into 0, but an error code is applied last
    // and wins: an id of 7 with no error_code gives 0, and a reply with neither gives -50.
    int result = kParseError;
    ret.user_id = JsonInt(root["user_id"]);
    if (ret.user_id != 0)
        result = 0;
    ret.error_code = JsonText(root["error_code"]);
    // An error code that is no number is still no success.
    if (!ret.error_code.empty() && !CServerRequest::DecimalValue(ret.error_code, result))
        result = kParseError;
    ret.error_msg = JsonText(root["error_msg"]);
    return result;
}
