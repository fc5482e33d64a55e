// The open platform's address book: signed form POSTs, answered in XML (the token) or JSON (lists).
//
//   POST /auth/getToken.xml   form: ssoToken, sdk_from, app_key, version, once, signature
//        ssoToken must be a live account-portal ticket (session kind "st"). -> <auth_getToken_response>
//        <error_code>0</error_code><data><access_token/><access_secret/><expire_time/></data>
//   POST /group/getList.json  form: sdk_from, app_key, access_token, version, once, signature
//        -> {"error_code":0,"error_msg":"","groups":[...]}
//   POST /item/getList.json   form: items (JSON filter or null), sdk_from, app_key, access_token, version,
//        once, signature -> {"error_code":0,"error_msg":"","totalCount":n,"items":[...]}; the filter
//        understands matchHint (a part of a name or a number), contactIds, groupIds, offset, rowCount
//   POST /localcloud/control/addressbook (control) {"account","groups":[...],"items":[...]}
//        -> {"result"}: replaces the account's book; entries are served as given, wrong types included
//
// Every request is checked as the platform would: app_key must equal PellowOPApp_key of the shared
// settings; signature is the lower-case hex SHA-1 of the form's other fields as decoded ("name=value",
// sorted by name, no separators) followed by PellowOPApp_secret and, for the lists, the access secret;
// a once-value counts once per application key. Refusals carry error_code 10011 wrong app_key, 10012
// wrong signature, 10013 once-value used already, 10014 ssoToken not valid, 10015 access_token not
// valid, 10016 items not JSON, 10017 the server's application pair is not configured.
#include "localcloud/Cloud.h"
#include "localcloud/ResultCodes.h"
#include "localcloud/frame/Reply.h"
#include "localcloud/frame/Request.h"
#include "localcloud/frame/Router.h"
#include "localcloud/interfaces/AasCipher.h"
#include "localcloud/interfaces/FormFields.h"
#include "localcloud/interfaces/Interfaces.h"
#include "localcloud/interfaces/OpenPlatformStore.h"
#include "localcloud/interfaces/SharedSettings.h"

#include <json/json.h>

#include <cctype>
#include <map>
#include <memory>
#include <set>

namespace localcloud {

namespace {

constexpr int kBadAppKey = 10011;
constexpr int kBadSignature = 10012;
constexpr int kOnceUsed = 10013;
constexpr int kBadSsoToken = 10014;
constexpr int kBadAccessToken = 10015;
constexpr int kBadItems = 10016;
constexpr int kNotConfigured = 10017;

using CForm = std::map<std::string, std::string>;

const char* const kNumberKeys[] = {"mobile",  "workMobile", "homeMobile", "otherMobile", "iphone", "tel",
                                   "workTel", "homeTel",    "otherTel",   "shortTelNum", "carTel", "fax",
                                   "workFax", "homeFax",    "otherFax",   "BP"};
const char* const kNameKeys[] = {"name", "familyName", "middleName", "givenName", "nickName"};

std::string Field(const CForm& form, const char* name)
{
    const auto it = form.find(name);
    return it == form.end() ? std::string() : it->second;
}

std::string Sha1LowerHex(const std::string& text)
{
    std::string hex = CAasCipher::Sha1Hex(text);
    for (char& c : hex)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return hex;
}

// 0 when the form is the application's, correctly signed and new; else the refusal's code.
int CheckSigned(CCloud& cloud, const CForm& form, const std::string& extraSecret)
{
    const std::string appKey = CSharedSettings::Get(cloud, "PellowOPApp_key");
    const std::string appSecret = CSharedSettings::Get(cloud, "PellowOPApp_secret");
    if (appKey.empty() || appSecret.empty())
        return kNotConfigured;
    if (Field(form, "app_key") != appKey)
        return kBadAppKey;
    std::string signText; // the map is sorted by name already
    for (const auto& [name, value] : form) {
        if (name != "signature")
            signText += name + "=" + value;
    }
    if (Sha1LowerHex(signText + appSecret + extraSecret) != Field(form, "signature"))
        return kBadSignature;
    // Only a correctly signed request may use up its once-value.
    return COpenPlatformStore::TakeOnce(cloud, appKey, Field(form, "once")) ? 0 : kOnceUsed;
}

void JsonAnswer(CReply& reply, const Json::Value& value)
{
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    writer["emitUTF8"] = true;
    reply.Text(200, Json::writeString(writer, value), "application/json;charset=UTF-8");
}

void JsonRefusal(CReply& reply, int code, const char* message)
{
    Json::Value answer;
    answer["error_code"] = code;
    answer["error_msg"] = message;
    JsonAnswer(reply, answer);
}

bool ParseJson(const std::string& text, Json::Value& value)
{
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    return reader->parse(text.data(), text.data() + text.size(), &value, nullptr);
}

// A text or an integer as text; "" for anything else.
std::string AsText(const Json::Value& value)
{
    if (value.isString())
        return value.asString();
    if (value.isInt64())
        return std::to_string(value.asInt64());
    return {};
}

std::set<std::string> TextSet(const Json::Value& list)
{
    std::set<std::string> texts;
    if (list.isArray()) {
        for (const Json::Value& entry : list)
            texts.insert(AsText(entry));
    }
    return texts;
}

bool MatchesHint(const Json::Value& contact, const std::string& hint)
{
    for (const char* key : kNameKeys) {
        if (AsText(contact[key]).find(hint) != std::string::npos)
            return true;
    }
    for (const char* key : kNumberKeys) {
        const Json::Value& numbers = contact[key];
        for (Json::ArrayIndex i = 0; numbers.isArray() && i < numbers.size(); ++i) {
            if (AsText(numbers[i]).find(hint) != std::string::npos)
                return true;
        }
    }
    return false;
}

bool Matches(const Json::Value& contact, const Json::Value& filter)
{
    if (!filter.isObject())
        return true;
    if (!contact.isObject())
        return false;
    const std::string hint = AsText(filter["matchHint"]);
    if (!hint.empty() && !MatchesHint(contact, hint))
        return false;
    const std::set<std::string> contactIds = TextSet(filter["contactIds"]);
    if (!contactIds.empty() && contactIds.count(AsText(contact["contactId"])) == 0)
        return false;
    const std::set<std::string> groupIds = TextSet(filter["groupIds"]);
    if (groupIds.empty())
        return true;
    for (const std::string& group : TextSet(contact["groups"])) {
        if (groupIds.count(group) != 0)
            return true;
    }
    return false;
}

void GetToken(CCloud& cloud, CRequest& request, CReply& reply)
{
    const CForm form = CFormFields::Parse(request.m_body);
    int code = CheckSigned(cloud, form, "");
    const auto ticket = code == 0 ? cloud.Sessions().Find(Field(form, "ssoToken")) : std::nullopt;
    if (code == 0 && (!ticket || ticket->kind != "st"))
        code = kBadSsoToken;
    std::string token;
    std::string secret;
    const int64_t ttl = cloud.Settings().tokenTtlSeconds;
    if (code == 0 && COpenPlatformStore::IssueAccess(cloud, ticket->accountId, ttl, token, secret) != 0)
        code = kResultInternal;

    pugi::xml_document doc;
    pugi::xml_node root = NewDocument(doc, "auth_getToken_response");
    AddText(root, "error_code", std::to_string(code));
    if (code != 0) {
        AddText(root, "error_msg", "the request is refused");
        return reply.Xml(doc);
    }
    pugi::xml_node data = root.append_child("data");
    AddText(data, "access_token", token);
    AddText(data, "access_secret", secret);
    AddText(data, "expire_time", std::to_string(ttl));
    reply.Xml(doc);
}

// The access token's account after the signature check; nullopt with the refusal written.
std::optional<COpAccess> CheckList(CCloud& cloud, const CForm& form, CReply& reply)
{
    const auto access = COpenPlatformStore::FindAccess(cloud, Field(form, "access_token"));
    const int code = CheckSigned(cloud, form, access ? access->secret : std::string());
    if (code != 0) {
        JsonRefusal(reply, code, "the request is refused");
        return std::nullopt;
    }
    if (!access) {
        JsonRefusal(reply, kBadAccessToken, "the access token is not valid");
        return std::nullopt;
    }
    return access;
}

void GroupList(CCloud& cloud, CRequest& request, CReply& reply)
{
    const CForm form = CFormFields::Parse(request.m_body);
    const auto access = CheckList(cloud, form, reply);
    if (!access)
        return;
    Json::Value answer;
    answer["error_code"] = 0;
    answer["error_msg"] = "";
    answer["groups"] = Json::Value(Json::arrayValue);
    for (const std::string& text : COpenPlatformStore::Groups(cloud, access->accountId)) {
        Json::Value group;
        if (ParseJson(text, group))
            answer["groups"].append(group);
    }
    JsonAnswer(reply, answer);
}

void ItemList(CCloud& cloud, CRequest& request, CReply& reply)
{
    const CForm form = CFormFields::Parse(request.m_body);
    const auto access = CheckList(cloud, form, reply);
    if (!access)
        return;
    Json::Value filter;
    if (!ParseJson(Field(form, "items"), filter))
        return JsonRefusal(reply, kBadItems, "items is not JSON");
    const int64_t offset = filter.isObject() ? std::atoll(AsText(filter["offset"]).c_str()) : 0;
    const int64_t rows = filter.isObject() ? std::atoll(AsText(filter["rowCount"]).c_str()) : 0;

    Json::Value answer;
    answer["error_code"] = 0;
    answer["error_msg"] = "";
    answer["items"] = Json::Value(Json::arrayValue);
    int64_t matched = 0;
    for (const std::string& text : COpenPlatformStore::Contacts(cloud, access->accountId)) {
        Json::Value contact;
        if (!ParseJson(text, contact) || !Matches(contact, filter))
            continue;
        if (matched++ >= offset && (rows <= 0 || matched - offset <= rows))
            answer["items"].append(contact);
    }
    answer["totalCount"] = static_cast<Json::Int64>(matched);
    JsonAnswer(reply, answer);
}

void SetBook(CCloud& cloud, CRequest& request, CReply& reply)
{
    Json::Value in;
    Json::Value answer;
    if (!ParseJson(request.m_body, in) || !in.isObject()) {
        answer["error"] = "the body is not a JSON object";
        return reply.Text(400, Json::writeString(Json::StreamWriterBuilder(), answer), "application/json");
    }
    const auto account = cloud.Accounts().Find(in.get("account", "").asString());
    if (!account) {
        answer["result"] = kResultAccountMissing;
        return JsonAnswer(reply, answer);
    }
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    writer["emitUTF8"] = true;
    const auto texts = [&writer](const Json::Value& list) {
        std::vector<std::string> out;
        for (Json::ArrayIndex i = 0; list.isArray() && i < list.size(); ++i)
            out.push_back(Json::writeString(writer, list[i]));
        return out;
    };
    answer["result"] =
        COpenPlatformStore::SetBook(cloud, account->id, texts(in["groups"]), texts(in["items"]));
    JsonAnswer(reply, answer);
}

} // namespace

void RegisterIAdressOP(CRouter& router, CCloud& cloud)
{
    COpenPlatformStore::ApplySchema(cloud);
    router.Add("POST", "/auth/getToken.xml", EAuth::None,
               [&cloud](CRequest& request, CReply& reply) { GetToken(cloud, request, reply); });
    router.Add("POST", "/group/getList.json", EAuth::None,
               [&cloud](CRequest& request, CReply& reply) { GroupList(cloud, request, reply); });
    router.Add("POST", "/item/getList.json", EAuth::None,
               [&cloud](CRequest& request, CReply& reply) { ItemList(cloud, request, reply); });
    router.Add("POST", "/localcloud/control/addressbook", EAuth::Control,
               [&cloud](CRequest& request, CReply& reply) { SetBook(cloud, request, reply); });
}

} // namespace localcloud
