// The microblog service's open interface: the session request, signed with MD5.
//
//   POST /auth/getSession.xml  form: api_key, v, auth_token, mi_sig
//        api_key must equal MoblieCreateApp_key of the shared settings; mi_sig is the upper-case hex MD5
//        of "api_key=" key "auth_token=" token "v=" v followed by MoblieSessionApp_secret, where token
//        is auth_token percent-encoded again (letters and digits kept, every other byte %XX), as the
//        client signs it; auth_token must be a live messenger-portal credential (session kind
//        "portal:<domain>"). -> <auth_getSession_response><error_code>0</error_code><data>
//        <session_key/><expire_time/></data>; refusals 10011 wrong api_key, 10012 wrong signature,
//        10014 auth_token not valid, 10017 not configured.
//   GET /localcloud/control/openplatform/stats (control) -> {"session_accepted","session_refused"}
#include "localcloud/Cloud.h"
#include "localcloud/frame/Reply.h"
#include "localcloud/frame/Request.h"
#include "localcloud/frame/Router.h"
#include "localcloud/interfaces/AasCipher.h"
#include "localcloud/interfaces/FormFields.h"
#include "localcloud/interfaces/Interfaces.h"
#include "localcloud/interfaces/OpenPlatformStore.h"
#include "localcloud/interfaces/SharedSettings.h"
#include "localcloud/store/Ids.h"

#include <json/json.h>

#include <cctype>

namespace localcloud {

namespace {

constexpr int kBadApiKey = 10011;
constexpr int kBadSignature = 10012;
constexpr int kBadAuthToken = 10014;
constexpr int kNotConfigured = 10017;

std::string UrlEncode(const std::string& text)
{
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (std::isalnum(b)) {
            out += c;
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 15];
        }
    }
    return out;
}

int CheckSession(CCloud& cloud, const std::map<std::string, std::string>& form)
{
    const auto field = [&form](const char* name) {
        const auto it = form.find(name);
        return it == form.end() ? std::string() : it->second;
    };
    const std::string apiKey = CSharedSettings::Get(cloud, "MoblieCreateApp_key");
    const std::string secret = CSharedSettings::Get(cloud, "MoblieSessionApp_secret");
    if (apiKey.empty() || secret.empty())
        return kNotConfigured;
    if (field("api_key") != apiKey)
        return kBadApiKey;
    const std::string token = field("auth_token");
    const std::string signText =
        "api_key=" + apiKey + "auth_token=" + UrlEncode(token) + "v=" + field("v") + secret;
    if (CAasCipher::Md5Hex(signText) != field("mi_sig"))
        return kBadSignature;
    const auto session = cloud.Sessions().Find(token);
    return session && session->kind.rfind("portal:", 0) == 0 ? 0 : kBadAuthToken;
}

void GetSession(CCloud& cloud, CRequest& request, CReply& reply)
{
    const int code = CheckSession(cloud, CFormFields::Parse(request.m_body));
    COpenPlatformStore::Count(cloud, code == 0 ? "session_accepted" : "session_refused");
    pugi::xml_document doc;
    pugi::xml_node root = NewDocument(doc, "auth_getSession_response");
    AddText(root, "error_code", std::to_string(code));
    if (code != 0) {
        AddText(root, "error_msg", "the request is refused");
        return reply.Xml(doc);
    }
    pugi::xml_node data = root.append_child("data");
    AddText(data, "session_key", CIds::RandomHex(16));
    AddText(data, "expire_time", std::to_string(cloud.Settings().tokenTtlSeconds));
    reply.Xml(doc);
}

void Stats(CCloud& cloud, CReply& reply)
{
    Json::Value answer;
    for (const char* name : {"session_accepted", "session_refused"})
        answer[name] = static_cast<Json::Int64>(COpenPlatformStore::Counter(cloud, name));
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    reply.Text(200, Json::writeString(writer, answer), "application/json");
}

} // namespace

void RegisterIAuth(CRouter& router, CCloud& cloud)
{
    COpenPlatformStore::ApplySchema(cloud);
    router.Add("POST", "/auth/getSession.xml", EAuth::None,
               [&cloud](CRequest& request, CReply& reply) { GetSession(cloud, request, reply); });
    router.Add("GET", "/localcloud/control/openplatform/stats", EAuth::Control,
               [&cloud](CRequest&, CReply& reply) { Stats(cloud, reply); });
}

} // namespace localcloud
