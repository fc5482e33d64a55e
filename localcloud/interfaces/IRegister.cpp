// The two registration services outside the cloud-disk API:
//
//   POST /miniBuzi/subsProxy  (application/atom+xml) <manageAccount><formnum/><userInfo>...</userInfo>
//        authenticated by `Authorization: WSSE realm="SUBPROXY",profile="UserToken"` and
//        `X-WSSE: UserToken [Msisdn="..",]TokenType="..",Token="..",Created=".."`: the token must be a
//        live messenger-portal credential (session kind "portal:<domain>"), of the msisdn's account when
//        one is named. -> <manageAccountRet><formnum/><retn/><desc/><msisdn/></manageAccountRet>, retn 0,
//        or 4001 (no WSSE user token), 4002 (token not valid), 4003 (token of another number).
//   POST /mobile/create  form: app_key, ip_auth_mobile?, mobile, password, sendsms?, regapps?
//        app_key must equal MoblieCreateApp_key of the shared settings. Creates the account with that
//        password -> {"user_id": N}; refusals {"error_code": "...", "error_msg": "..."}: 10001 wrong
//        application key, 10002 mobile or password missing, 20003 the number is registered already.
#include "localcloud/Cloud.h"
#include "localcloud/frame/Reply.h"
#include "localcloud/frame/Request.h"
#include "localcloud/frame/Router.h"
#include "localcloud/interfaces/FormFields.h"
#include "localcloud/interfaces/Interfaces.h"
#include "localcloud/interfaces/SharedSettings.h"

#include <json/json.h>

namespace localcloud {

namespace {

constexpr int kWsseMissing = 4001;
constexpr int kWsseTokenInvalid = 4002;
constexpr int kWsseOtherNumber = 4003;
constexpr const char* kWsseScheme = "WSSE realm=\"SUBPROXY\",profile=\"UserToken\"";
constexpr const char* kUserToken = "UserToken ";

void ManageAccountRet(CReply& reply, const std::string& formnum, int retn, const std::string& desc,
                      const std::string& msisdn)
{
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("manageAccountRet");
    AddText(root, "formnum", formnum);
    AddText(root, "retn", std::to_string(retn));
    AddText(root, "desc", desc);
    AddText(root, "msisdn", msisdn);
    reply.Xml(doc);
}

void PcRegister(CCloud& cloud, CRequest& request, CReply& reply)
{
    const pugi::xml_node root = request.Root();
    const std::string formnum = root.child("formnum").text().get();
    const std::string wsse = request.Header("X-WSSE");
    if (request.Header("Authorization") != kWsseScheme || wsse.rfind(kUserToken, 0) != 0)
        return ManageAccountRet(reply, formnum, kWsseMissing, "a WSSE user token is needed", "");
    const auto pairs = CFormFields::QuotedPairs(wsse.substr(std::char_traits<char>::length(kUserToken)));
    const auto field = [&pairs](const char* key) {
        const auto it = pairs.find(key);
        return it == pairs.end() ? std::string() : it->second;
    };
    const auto session = cloud.Sessions().Find(field("Token"));
    if (!session || session->kind.rfind("portal:", 0) != 0)
        return ManageAccountRet(reply, formnum, kWsseTokenInvalid, "the token is not valid", "");
    std::string msisdn = root.child("userInfo").child("msisdn").text().get();
    if (msisdn.empty())
        msisdn = field("Msisdn");
    if (!msisdn.empty() && session->account != msisdn)
        return ManageAccountRet(reply, formnum, kWsseOtherNumber, "the token belongs to another number",
                                msisdn);
    ManageAccountRet(reply, formnum, 0, "success", msisdn.empty() ? session->account : msisdn);
}

void JsonReply(CReply& reply, const Json::Value& value)
{
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    reply.Text(200, Json::writeString(writer, value), "application/json;charset=UTF-8");
}

void Refuse(CReply& reply, const char* code, const char* message)
{
    Json::Value answer;
    answer["error_code"] = code;
    answer["error_msg"] = message;
    JsonReply(reply, answer);
}

void MobileCreate(CCloud& cloud, CRequest& request, CReply& reply)
{
    const auto form = CFormFields::Parse(request.m_body);
    const auto field = [&form](const char* name) {
        const auto it = form.find(name);
        return it == form.end() ? std::string() : it->second;
    };
    const std::string key = CSharedSettings::Get(cloud, "MoblieCreateApp_key");
    if (key.empty() || field("app_key") != key)
        return Refuse(reply, "10001", "the application key is not valid");
    const std::string mobile = field("mobile");
    const std::string password = field("password");
    if (mobile.empty() || password.empty())
        return Refuse(reply, "10002", "mobile and password are needed");
    if (cloud.Accounts().Find(mobile))
        return Refuse(reply, "20003", "the number is registered already");
    CAccountRow row;
    if (cloud.CreateAccount(mobile, password, &row) != 0)
        return Refuse(reply, "20003", "the number is registered already");
    Json::Value answer;
    answer["user_id"] = static_cast<Json::Int64>(row.id);
    JsonReply(reply, answer);
}

} // namespace

void RegisterIRegister(CRouter& router, CCloud& cloud)
{
    router.AddXml("/miniBuzi/subsProxy", "manageAccount", EAuth::None,
                  [&cloud](CRequest& request, CReply& reply) { PcRegister(cloud, request, reply); });
    router.Add("POST", "/mobile/create", EAuth::None,
               [&cloud](CRequest& request, CReply& reply) { MobileCreate(cloud, request, reply); });
}

} // namespace localcloud
