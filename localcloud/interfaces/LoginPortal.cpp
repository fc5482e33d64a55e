// The messenger's single sign-in portal and its verify-code host:
//
//   GET  /ssiportal/SSIAppSignInV4.aspx?mobileno=|sid=|email=...&domains=a;b[&pid=&pic=&algorithm=]
//        &v4digest-type=N&v4digest=HEX[&userid=N]
//        sign-in: v4digest must be HEX(SHA-1(HEX-decoded D)) where D = HEX(SHA-1(AasVerifyDomain ":"
//        password)), or with a user id HEX(SHA-1(id as 4-byte little-endian || D bytes)); the id must be
//        the identity's own. Success: <results status-code="200"><user uri mobile-no user-status
//        user-id><credentials><credential domain c/>...</credentials></user></results>, one fresh
//        credential per requested domain, and the cookie "ssic" (Path=/ssiportal) for keep-alives.
//        After three wrong passwords in a row the portal wants a picture code (pid, pic): 421 with
//        <verification algorithm="picc-PasswordErrorMax" .../> until one is given. Unknown account:
//        status 404; wrong password: 401.
//   POST /ssiportal/SSIAppSignInV4.aspx, Cookie ssic=..., body domains=a%3bb
//        keep-alive: fresh credentials for the ssic session's account, same reply; a dead or missing
//        ssic gets HTTP 401 with <results status-code="401"/>.
//   GET  /SSIPortal/TC.htm                          server test: "OK".
//   GET  /nav/GetPicCodeV4.aspx?Algorithm=...       <results><pic-certificate id pic=Base64/></results>;
//        the stand-in picture's bytes are the code's own characters, so a test can read it; after
//        POST /localcloud/control/portal/picture {"format": "bmp"} (control) they are a BMP that draws
//        the code, as a real picture server sends ({"format": "text"} goes back). A test then reads the
//        code with GET /localcloud/control/portal/code?kind=pic&id=<pid>.
//   POST /nav/SendSmsPwd.aspx  PicCertSessionId, PicCertCode, MobileNo
//        an empty body when the picture code is right and the number known, else
//        <results><error code user-msg/></results>.
//   POST /localcloud/control/portal/users (control) {"account","password","sid"?,"email"?,"user_id"?}
//        gives an account (created when missing) its messenger identity -> {"result","user_id"}.
#include "localcloud/Cloud.h"
#include "localcloud/ResultCodes.h"
#include "localcloud/frame/Auth.h"
#include "localcloud/frame/Reply.h"
#include "localcloud/frame/Request.h"
#include "localcloud/frame/Router.h"
#include "localcloud/interfaces/CodePicture.h"
#include "localcloud/interfaces/ControlJson.h"
#include "localcloud/interfaces/FormFields.h"
#include "localcloud/interfaces/Interfaces.h"
#include "localcloud/interfaces/PortalStore.h"
#include "localcloud/interfaces/SharedSettings.h"
#include "localcloud/store/Ids.h"

#include <json/json.h>

#include <atomic>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <strings.h>

namespace localcloud {

namespace {

constexpr int kStatusOk = 200;
constexpr int kStatusWrongPassword = 401;
constexpr int kStatusUnknownUser = 404;
constexpr int kStatusPictureWanted = 421;
constexpr int kStatusFailed = 500;
constexpr int kFailsBeforePicture = 3;
constexpr int64_t kCodeTtlSeconds = 600;
constexpr int kSmsWrongPicture = 4011;
constexpr int kSmsUnknownNumber = 4041;
constexpr const char* kPictureAlgorithm = "picc-PasswordErrorMax";

void Status(CReply& reply, int code, int httpStatus = 200)
{
    pugi::xml_document doc;
    doc.append_child("results").append_attribute("status-code") = code;
    reply.Xml(doc, httpStatus);
}

// The domains of "a;b" (the client's "%3b" arrives decoded), in order, each once.
std::vector<std::string> Domains(const std::string& list)
{
    std::vector<std::string> domains;
    std::set<std::string> seen;
    size_t pos = 0;
    while (pos <= list.size()) {
        size_t end = list.find_first_of(";,", pos);
        if (end == std::string::npos)
            end = list.size();
        const std::string domain = list.substr(pos, end - pos);
        if (!domain.empty() && seen.insert(domain).second)
            domains.push_back(domain);
        pos = end + 1;
    }
    return domains;
}

// The sign-in reply with a fresh credential for each domain; false when a session cannot be issued.
bool Credentials(CCloud& cloud, const CPortalUser& user, const std::string& domainList, CReply& reply)
{
    pugi::xml_document doc;
    pugi::xml_node results = doc.append_child("results");
    results.append_attribute("status-code") = kStatusOk;
    pugi::xml_node node = results.append_child("user");
    node.append_attribute("uri") =
        ("sip:" + (user.sid.empty() ? user.account : user.sid) + "@ssiportal.local").c_str();
    node.append_attribute("mobile-no") = user.account.c_str();
    node.append_attribute("user-status") = 1;
    node.append_attribute("user-id") = user.userId.c_str();
    pugi::xml_node credentials = node.append_child("credentials");
    for (const std::string& domain : Domains(domainList)) {
        CSessionRow session;
        if (cloud.Sessions().Issue(user.accountId, "", "portal:" + domain, cloud.Settings().tokenTtlSeconds,
                                   session) != 0)
            return false;
        pugi::xml_node credential = credentials.append_child("credential");
        credential.append_attribute("domain") = domain.c_str();
        credential.append_attribute("c") = session.token.c_str();
    }
    reply.Xml(doc);
    return true;
}

std::optional<CPortalUser> FindUser(CCloud& cloud, const CRequest& request)
{
    if (!request.Param("mobileno").empty())
        return CPortalStore::Find(cloud, "ACCOUNT", request.Param("mobileno"));
    if (!request.Param("sid").empty())
        return CPortalStore::Find(cloud, "SID", request.Param("sid"));
    return CPortalStore::Find(cloud, "EMAIL", request.Param("email"));
}

// The proof the request must carry for this identity and the user id it names.
std::string ExpectedDigest(const CPortalUser& user, const std::string& userId)
{
    if (userId.empty())
        return user.digest;
    const uint32_t id = static_cast<uint32_t>(std::atoi(userId.c_str()));
    std::string block = {static_cast<char>(id), static_cast<char>(id >> 8), static_cast<char>(id >> 16),
                         static_cast<char>(id >> 24)};
    return CPortalStore::Sha1Hex(block + CPortalStore::HexBytes(user.digest));
}

void PictureWanted(CReply& reply)
{
    pugi::xml_document doc;
    pugi::xml_node results = doc.append_child("results");
    results.append_attribute("status-code") = kStatusPictureWanted;
    pugi::xml_node verification = results.append_child("verification");
    verification.append_attribute("algorithm") = kPictureAlgorithm;
    verification.append_attribute("type") = "GeneralPic";
    verification.append_attribute("text") = "enter the characters of the picture";
    verification.append_attribute("tips") = "too many wrong passwords";
    reply.Xml(doc);
}

void SignIn(CCloud& cloud, CRequest& request, CReply& reply)
{
    const auto user = FindUser(cloud, request);
    if (!user)
        return Status(reply, kStatusUnknownUser);
    const std::string pid = request.Param("pid");
    if (user->fails >= kFailsBeforePicture &&
        (pid.empty() || !CPortalStore::TakeCode(cloud, "pic", pid, request.Param("pic"))))
        return PictureWanted(reply);

    const std::string userId = request.Param("userid");
    const bool ownId = userId.empty() || userId == user->userId;
    if (!ownId || strcasecmp(ExpectedDigest(*user, userId).c_str(), request.Param("v4digest").c_str()) != 0) {
        CPortalStore::SetFails(cloud, user->accountId, user->fails + 1);
        return Status(reply, kStatusWrongPassword);
    }
    CPortalStore::SetFails(cloud, user->accountId, 0);
    CSessionRow ssic;
    if (cloud.Sessions().Issue(user->accountId, "", "ssic", cloud.Settings().tokenTtlSeconds, ssic) != 0 ||
        !Credentials(cloud, *user, request.Param("domains"), reply))
        return Status(reply, kStatusFailed, 500);
    reply.Header("Set-Cookie", "ssic=" + ssic.token + "; Path=/ssiportal");
}

void KeepActive(CCloud& cloud, CRequest& request, CReply& reply)
{
    const auto session = cloud.Sessions().Find(CFormFields::Cookie(request.Header("Cookie"), "ssic"));
    const auto user = session && session->kind == "ssic"
                          ? CPortalStore::FindByAccountId(cloud, session->accountId)
                          : std::nullopt;
    if (!user)
        return Status(reply, kStatusWrongPassword, 401);
    const auto form = CFormFields::Parse(request.m_body);
    const auto domains = form.find("domains");
    if (!Credentials(cloud, *user, domains == form.end() ? std::string() : domains->second, reply))
        Status(reply, kStatusFailed, 500);
}

// Whether picture codes are sent as BMP pictures rather than as their own characters. One cloud per
// process, so one switch.
std::atomic<bool> g_bmpPictures{false};

void PictureFormat(CRequest& request, CReply& reply)
{
    Json::Value in;
    if (!ReadJsonBody(request, in, reply))
        return;
    const std::string format = in.get("format", "").asString();
    Json::Value answer;
    if (format != "bmp" && format != "text") {
        answer["error"] = "format is \"bmp\" or \"text\"";
        return JsonAnswer(reply, answer, 400);
    }
    g_bmpPictures = format == "bmp";
    answer["result"] = 0;
    JsonAnswer(reply, answer);
}

void PictureCode(CCloud& cloud, CRequest&, CReply& reply)
{
    const std::string id = CIds::RandomHex(8);
    const std::string code = CIds::RandomHex(2);
    if (CPortalStore::PutCode(cloud, "pic", id, code, kCodeTtlSeconds) != 0)
        return Status(reply, kStatusFailed, 500);
    pugi::xml_document doc;
    pugi::xml_node certificate = doc.append_child("results").append_child("pic-certificate");
    certificate.append_attribute("id") = id.c_str();
    certificate.append_attribute("pic") = CAuth::Base64Encode(g_bmpPictures ? CodePictureBmp(code) : code).c_str();
    reply.Xml(doc);
}

void SmsError(CReply& reply, int code, const char* message)
{
    pugi::xml_document doc;
    pugi::xml_node error = doc.append_child("results").append_child("error");
    error.append_attribute("code") = code;
    error.append_attribute("user-msg") = message;
    reply.Xml(doc);
}

void SendSms(CCloud& cloud, CRequest& request, CReply& reply)
{
    const auto form = CFormFields::Parse(request.m_body);
    const auto field = [&form](const char* name) {
        const auto it = form.find(name);
        return it == form.end() ? std::string() : it->second;
    };
    if (!CPortalStore::TakeCode(cloud, "pic", field("PicCertSessionId"), field("PicCertCode")))
        return SmsError(reply, kSmsWrongPicture, "the picture code is wrong");
    if (!CPortalStore::Find(cloud, "ACCOUNT", field("MobileNo")))
        return SmsError(reply, kSmsUnknownNumber, "the number has no messenger account");
    reply.Text(200, "", "text/html");
}

void AddPortalUser(CCloud& cloud, CRequest& request, CReply& reply)
{
    Json::Value in;
    Json::CharReaderBuilder builder;
    std::string error;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    const char* begin = request.m_body.data();
    Json::Value answer;
    if (!reader->parse(begin, begin + request.m_body.size(), &in, &error) || !in.isObject() ||
        in.get("account", "").asString().empty()) {
        answer["error"] = "a JSON object with an account is needed";
        return JsonAnswer(reply, answer, 400);
    }
    const std::string account = in["account"].asString();
    const std::string password = in.get("password", "").asString();
    auto row = cloud.Accounts().Find(account);
    if (!row) {
        CAccountRow created;
        if (const int rc = cloud.CreateAccount(account, password, &created); rc != 0) {
            answer["result"] = rc;
            return JsonAnswer(reply, answer, 409);
        }
        row = created;
    }
    CPortalUser user;
    user.accountId = row->id;
    user.sid = in.get("sid", "").asString();
    user.email = in.get("email", "").asString();
    user.userId = in.get("user_id", std::to_string(100000 + row->id)).asString();
    user.digest = CPortalStore::Sha1Hex(CSharedSettings::Get(cloud, "AasVerifyDomain") + ":" + password);
    const int rc = CPortalStore::SetUser(cloud, user);
    answer["result"] = rc;
    answer["user_id"] = user.userId;
    JsonAnswer(reply, answer, rc == 0 ? 200 : 500);
}

} // namespace

void RegisterLoginPortal(CRouter& router, CCloud& cloud)
{
    CPortalStore::ApplySchema(cloud);
    router.Add("GET", "/ssiportal/SSIAppSignInV4.aspx", EAuth::None,
               [&cloud](CRequest& request, CReply& reply) { SignIn(cloud, request, reply); });
    router.Add("POST", "/ssiportal/SSIAppSignInV4.aspx", EAuth::None,
               [&cloud](CRequest& request, CReply& reply) { KeepActive(cloud, request, reply); });
    router.Add("GET", "/SSIPortal/TC.htm", EAuth::None,
               [](CRequest&, CReply& reply) { reply.Text(200, "OK", "text/html"); });
    router.Add("GET", "/nav/GetPicCodeV4.aspx", EAuth::None,
               [&cloud](CRequest& request, CReply& reply) { PictureCode(cloud, request, reply); });
    router.Add("POST", "/nav/SendSmsPwd.aspx", EAuth::None,
               [&cloud](CRequest& request, CReply& reply) { SendSms(cloud, request, reply); });
    router.Add("POST", "/localcloud/control/portal/picture", EAuth::Control, PictureFormat);
    router.Add("POST", "/localcloud/control/portal/users", EAuth::Control,
               [&cloud](CRequest& request, CReply& reply) { AddPortalUser(cloud, request, reply); });
}

} // namespace localcloud
