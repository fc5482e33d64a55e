// The product's account portal and the authentication server's dynamic password. Every account-portal
// answer is <response><error_code/><msg/>...</response> (HTTP 200); parameters come in the address:
//
//   /login.html?appid[&once]                    the login page: error_code 0
//   /login.xml?appid&service&account&password=HEX(MD5(password))[&once]
//   /login.xml?appid&gateway=1&credential&type[&once]   (credential: any live session token of ours)
//        -> <data><st/><expires/></data>: a service ticket (session kind "st") of the account
//   /validate.xml?&st&appid                     -> <id/> (user id), <mobile/> (account), <email/>
//   /logout.xml?appid[&st&service][&keep_session][&once]   ends the ticket when one is named
//   /sendcode.xml?appid&account                 a six-digit registration code for the account
//   /register.xml?appid[&account&code]&password=HEX(MD5)[&gateway=1&credential&type]
//        with a code: creates the account; with a credential: sets the password of the credential's
//        account -> <id/>
//   /registerAndLogin.xml?appid&service...      as register, then a ticket: <data><id/><st/><expires/>
//   /varrow/getDyncPasswd.do  <root><account/><random/><mode/><reqType/></root>
//        -> <root><return>0</return><desc/></root> (a six-digit dynamic password is kept for the
//        account), or the code 9430 for an unknown account
//   GET /localcloud/control/portal/code?kind=reg|dyn&id=<account> (control) -> {"code"}
//
// When the shared settings name an application id (NimbraLoginAppid), other ids are refused.
#include "localcloud/Cloud.h"
#include "localcloud/ResultCodes.h"
#include "localcloud/frame/Reply.h"
#include "localcloud/frame/Request.h"
#include "localcloud/frame/Router.h"
#include "localcloud/interfaces/ControlJson.h"
#include "localcloud/interfaces/Interfaces.h"
#include "localcloud/interfaces/PortalStore.h"
#include "localcloud/interfaces/SharedSettings.h"
#include "localcloud/store/Ids.h"
#include "localcloud/store/Statement.h"

#include <json/json.h>

#include <openssl/rand.h>

#include <cctype>
#include <strings.h>

namespace localcloud {

namespace {

// Answers the portal's sign-in, ticket check, logout and registration requests, and keeps
// short-lived codes for registration and dynamic passwords. The account-portal handlers first pass
// the application check, then resolve an account, then send one XML answer, either an error or a
// success document with more fields added. Nothing is held in this code between requests: tickets
// live in the cloud's sessions, codes in the portal store and password digests in T_ACCOUNT. So a
// code stored by SendCode is later taken by RegisterAccount, and a ticket issued by Ticket is
// later looked up by Validate and Logout.
enum EPortalError : int
{
    kAppRefused = 1001,
    kUnknownAccount = 2001,
    kWrongPassword = 2002,
    kTicketInvalid = 2003,
    kAccountExists = 2004,
    kCodeWrong = 2005,
    kMissingParameter = 2006,
    kCredentialInvalid = 2007,
    kPortalInternal = 2500,
};

// Ten minutes, used for both the "reg" and the "dyn" codes.
constexpr int64_t kCodeTtlSeconds = 600;

// An answer under construction. The response node is only a handle into doc, so fields added to it
// are valid only while this object lives, and the reply must be written from doc before it goes
// out of scope.
struct CAnswer
{
    pugi::xml_document doc;
    pugi::xml_node response;

    CAnswer(int code, const std::string& msg)
    {
        response = doc.append_child("response");
        AddText(response, "error_code", std::to_string(code));
        AddText(response, "msg", msg);
    }
};

// For answers that carry nothing beyond code and message. It returns void so that a handler can
// write the error and leave in one return statement.
void Answer(CReply& reply, int code, const std::string& msg)
{
    const CAnswer answer(code, msg);
    reply.Xml(answer.doc);
}

std::string SixDigits()
{
    uint32_t value = 0;
    RAND_bytes(reinterpret_cast<unsigned char*>(&value), sizeof value);
    // The remainder lies in 0 to 999999, so it has at most six digits and the padding length below
    // cannot go negative. For example 42 becomes "42", gets four zeros in front and is sent as
    // "000042".
    const std::string digits = std::to_string(value % 1000000);
    return std::string(6 - digits.size(), '0') + digits;
}

// On false the refusal is already written to the reply, so the caller must return without
// answering again. With no id configured, a request passes whatever appid it carries, even none.
bool AppAllowed(CCloud& cloud, const CRequest& request, CReply& reply)
{
    const std::string appid = CSharedSettings::Get(cloud, "NimbraLoginAppid");
    if (appid.empty() || request.Param("appid") == appid)
        return true;
    Answer(reply, kAppRefused, "unknown application");
    return false;
}

// A new ticket of the account as <data>; false when none could be issued.
bool Ticket(CCloud& cloud, int64_t accountId, pugi::xml_node response, const std::string& id = {})
{
    CSessionRow session;
    // Issue reports success as 0 and fills in the session. The data node is added only after that,
    // so a failed issue leaves the response node as it was.
    if (cloud.Sessions().Issue(accountId, "", "st", cloud.Settings().tokenTtlSeconds, session) != 0)
        return false;
    pugi::xml_node data = response.append_child("data");
    // Login passes no id and gets only the ticket and its lifetime; registerAndLogin passes the
    // user id, which goes first inside the data node.
    if (!id.empty())
        AddText(data, "id", id);
    AddText(data, "st", session.token);
    AddText(data, "expires", std::to_string(cloud.Settings().tokenTtlSeconds));
    return true;
}

// The session store also holds other kinds, such as the sign-in portal's "ssic" and "portal:"
// sessions. The kind check keeps their tokens from being accepted as service tickets.
std::optional<CSessionRow> LiveTicket(CCloud& cloud, const std::string& st)
{
    auto session = cloud.Sessions().Find(st);
    return session && session->kind == "st" ? session : std::nullopt;
}

void Login(CCloud& cloud, CRequest& request, CReply& reply)
{
    if (!AppAllowed(cloud, request, reply))
        return;
    int64_t accountId = 0;
    if (request.Param("gateway") == "1") {
        // Looks the token up directly instead of through LiveTicket, because a credential may be a
        // session of another kind.
        const auto session = cloud.Sessions().Find(request.Param("credential"));
        if (!session)
            return Answer(reply, kCredentialInvalid, "the credential is not valid");
        accountId = session->accountId;
    } else {
        const auto account = cloud.Accounts().Find(request.Param("account"));
        if (!account)
            return Answer(reply, kUnknownAccount, "no such account");
        // Both sides are hex digests, and hex may be written in either case: "AB12" and "ab12" are
        // the same value. A non-zero result means they differ.
        if (strcasecmp(account->pwdMd5.c_str(), request.Param("password").c_str()) != 0)
            return Answer(reply, kWrongPassword, "wrong password");
        accountId = account->id;
    }
    // The success document is filled before it is known whether a ticket can be issued. If that
    // fails it is dropped unsent, and the error goes out in a document of its own.
    CAnswer answer(0, "success");
    if (!Ticket(cloud, accountId, answer.response))
        return Answer(reply, kPortalInternal, "no ticket");
    reply.Xml(answer.doc);
}

void Validate(CCloud& cloud, CRequest& request, CReply& reply)
{
    if (!AppAllowed(cloud, request, reply))
        return;
    const auto session = LiveTicket(cloud, request.Param("st"));
    // A missing ticket, a session of another kind and an account that is no longer found all end
    // as an empty account, so the client sees the same error for each.
    const auto account = session ? cloud.Accounts().FindById(session->accountId) : std::nullopt;
    if (!account)
        return Answer(reply, kTicketInvalid, "the ticket is not valid");
    // An account need not have a messenger identity; without one the email element is still sent,
    // but empty.
    const auto portal = CPortalStore::FindByAccountId(cloud, account->id);
    CAnswer answer(0, "success");
    AddText(answer.response, "id", account->userId);
    AddText(answer.response, "mobile", account->account);
    AddText(answer.response, "email", portal ? portal->email : std::string());
    reply.Xml(answer.doc);
}

void Logout(CCloud& cloud, CRequest& request, CReply& reply)
{
    if (!AppAllowed(cloud, request, reply))
        return;
    const std::string st = request.Param("st");
    // Without a ticket there is nothing to end and the request succeeds. With one, the kind is
    // checked before Revoke runs, so a token of another kind is refused and not revoked.
    if (!st.empty() && (!LiveTicket(cloud, st) || cloud.Sessions().Revoke(st) != 0))
        return Answer(reply, kTicketInvalid, "the ticket is not valid");
    Answer(reply, 0, "success");
}

// The account is not looked up, since a registration code is meant for a name that may not exist
// yet; RegisterAccount refuses names already in use. The code is not part of the answer and can be
// read through PeekCode with kind "reg".
void SendCode(CCloud& cloud, CRequest& request, CReply& reply)
{
    if (!AppAllowed(cloud, request, reply))
        return;
    const std::string account = request.Param("account");
    if (account.empty())
        return Answer(reply, kMissingParameter, "an account is needed");
    if (CPortalStore::PutCode(cloud, "reg", account, SixDigits(), kCodeTtlSeconds) != 0)
        return Answer(reply, kPortalInternal, "no code");
    Answer(reply, 0, "success");
}

// Expects a digest already checked and in upper case, as RegisterAccount prepares it. Returns 0 on
// success. The placeholders are numbered, so the binds follow the numbers and not their order in
// the statement.
int SetPasswordDigest(CCloud& cloud, int64_t accountId, const std::string& digest)
{
    return cloud.Db()
        .Prepare("UPDATE T_ACCOUNT SET PWD_MD5 = ?2 WHERE ACCOUNT_ID = ?1")
        .Bind(1, accountId)
        .Bind(2, digest)
        .Run();
}

// The account a register request names (created) or whose credential it carries; 0 with the answer
// already written when it names none.
int64_t RegisterAccount(CCloud& cloud, CRequest& request, CReply& reply)
{
    std::string digest = request.Param("password");
    for (char& c : digest)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // An MD5 digest is 16 bytes, hence 32 hex digits, and an empty HexBytes result counts as not
    // being hex. Checking this first means a malformed digest is refused before the code is taken
    // or an account created.
    if (digest.size() != 32 || CPortalStore::HexBytes(digest).empty()) {
        Answer(reply, kMissingParameter, "the password digest is needed");
        return 0;
    }
    int64_t accountId = 0;
    // A code takes precedence: when a request carries both a code and gateway=1, the credential is
    // not looked at.
    if (!request.Param("code").empty()) {
        const std::string account = request.Param("account");
        // Tested before TakeCode, so a request for an existing account is refused without touching
        // the stored code.
        if (cloud.Accounts().Find(account)) {
            Answer(reply, kAccountExists, "the account exists");
            return 0;
        }
        CAccountRow row;
        if (!CPortalStore::TakeCode(cloud, "reg", account, request.Param("code"))) {
            Answer(reply, kCodeWrong, "the code is wrong");
            return 0;
        }
        // CreateAccount wants a plain password but the request holds only a digest, so a random
        // one fills the place until SetPasswordDigest overwrites it below.
        if (cloud.CreateAccount(account, CIds::RandomHex(16), &row) != 0) {
            Answer(reply, kPortalInternal, "the account cannot be created");
            return 0;
        }
        accountId = row.id;
    } else if (request.Param("gateway") == "1") {
        const auto session = cloud.Sessions().Find(request.Param("credential"));
        if (!session) {
            Answer(reply, kCredentialInvalid, "the credential is not valid");
            return 0;
        }
        accountId = session->accountId;
    } else {
        Answer(reply, kMissingParameter, "an account with its code, or a credential, is needed");
        return 0;
    }
    // Common to both branches: it gives a new account its first real password, or replaces the one
    // of the credential's account.
    if (SetPasswordDigest(cloud, accountId, digest) != 0) {
        Answer(reply, kPortalInternal, "the password cannot be stored");
        return 0;
    }
    return accountId;
}

void Register(CCloud& cloud, CRequest& request, CReply& reply, bool login)
{
    if (!AppAllowed(cloud, request, reply))
        return;
    const int64_t accountId = RegisterAccount(cloud, request, reply);
    // Zero means RegisterAccount has already written the error, so nothing more may be sent.
    if (accountId == 0)
        return;
    const std::string userId = cloud.Accounts().FindById(accountId)->userId;
    CAnswer answer(0, "success");
    // A plain registration puts the user id directly under the response node; with login, Ticket
    // places it inside the data node next to the ticket.
    if (!login)
        AddText(answer.response, "id", userId);
    else if (!Ticket(cloud, accountId, answer.response, userId))
        return Answer(reply, kPortalInternal, "no ticket");
    reply.Xml(answer.doc);
}

// Speaks a different format from the other handlers: the account comes from the XML body, and the
// answer is a root element with return and desc. No application id is checked here.
void DynamicPassword(CCloud& cloud, CRequest& request, CReply& reply)
{
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("root");
    const std::string account = request.Root().child("account").text().get();
    int code = 0;
    std::string desc = "the dynamic password is sent";
    // Unlike SendCode, this needs an account that already exists. Both failures only set code and
    // desc, so the single answer below serves all outcomes.
    if (!cloud.Accounts().Find(account)) {
        code = kResultAccountMissing;
        desc = "no such account";
    } else if (CPortalStore::PutCode(cloud, "dyn", account, SixDigits(), kCodeTtlSeconds) != 0) {
        code = kResultInternal;
        desc = "the dynamic password cannot be kept";
    }
    AddText(root, "return", std::to_string(code));
    AddText(root, "desc", desc);
    reply.Xml(doc);
}

// The kind is passed on as given, so this also reads the "pic" codes that the sign-in portal
// stores, with the picture's id as id.
void PeekCode(CCloud& cloud, CRequest& request, CReply& reply)
{
    Json::Value answer;
    answer["code"] = CPortalStore::PeekCode(cloud, request.Param("kind"), request.Param("id"));
    JsonAnswer(reply, answer);
}

} // namespace

void RegisterLoginAccount(CRouter& router, CCloud& cloud)
{
    CPortalStore::ApplySchema(cloud);
    // The handler is a plain function pointer, so a lambda given to add cannot capture anything
    // and gets the cloud as its first parameter instead.
    const auto add = [&router, &cloud](const char* path, void (*handler)(CCloud&, CRequest&, CReply&)) {
        router.Add("", path, EAuth::None, Bound(cloud, handler));
    };
    add("/login.html", [](CCloud& c, CRequest& request, CReply& reply) {
        if (AppAllowed(c, request, reply))
            Answer(reply, 0, "login page");
    });
    add("/login.xml", Login);
    add("/validate.xml", Validate);
    add("/logout.xml", Logout);
    add("/sendcode.xml", SendCode);
    // Register takes a fourth argument that add cannot pass, so this lambda and the next fix it to
    // false and true.
    add("/register.xml",
        [](CCloud& c, CRequest& request, CReply& reply) { Register(c, request, reply, false); });
    add("/registerAndLogin.xml",
        [](CCloud& c, CRequest& request, CReply& reply) { Register(c, request, reply, true); });
    // Registered with AddXml because DynamicPassword reads the account from the request's parsed
    // XML root.
    router.AddXml("/varrow/getDyncPasswd.do", "root", EAuth::None,
                  [&cloud](CRequest& request, CReply& reply) { DynamicPassword(cloud, request, reply); });
    router.Add("GET", "/localcloud/control/portal/code", EAuth::Control,
               [&cloud](CRequest& request, CReply& reply) { PeekCode(cloud, request, reply); });
}

} // namespace localcloud
