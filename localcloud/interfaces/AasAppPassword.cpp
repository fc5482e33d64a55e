// The app-password service "/devapp/ISafe" (signed in: Basic account:token). Every operation names
// the caller's account; passwords arrive as uppercase HEX(SHA-256). The session id of an app-password
// sign-in travels in "x-app-sessionid".
//
//   <appLogin><account/><pwd/></appLogin>            status 0 signed in (with <appSessionID>), 1 wrong
//                                                    password, 2 locked after 5 failures, 3 none set;
//                                                    <pwdValFailNum>: failures since the last good one
//   <appLogout><account/></appLogout>                status 0; the session of x-app-sessionid ends
//   <setAppPwd><account/><newPwd/></setAppPwd>       status 0 set, 1 changing needs an open session
//   <getAppPwd><account/></getAppPwd>                status 1 when a password is set, else 0
//   <getAppLoginStatus><account/></getAppLoginStatus> status 1 when x-app-sessionid is open, else 0
//
// Reply: <result resultCode="0"><status/>[<pwdValFailNum/>][<appSessionID/>]</result>; another account
// than the caller's is 200000403, a digest that is not 64 hex digits 200000400.
#include "localcloud/Cloud.h"
#include "localcloud/ResultCodes.h"
#include "localcloud/frame/Reply.h"
#include "localcloud/frame/Request.h"
#include "localcloud/frame/Router.h"
#include "localcloud/interfaces/Interfaces.h"
#include "localcloud/interfaces/SafeStore.h"

#include <memory>

namespace localcloud {

namespace {

constexpr int kMaxFailures = 5;
constexpr const char* kSessionHeader = "x-app-sessionid";

enum ELoginStatus
{
    kSignedIn = 0,
    kWrongPassword = 1,
    kLocked = 2,
    kNoPassword = 3,
};

bool IsDigest(const std::string& text)
{
    if (text.size() != 64)
        return false;
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

pugi::xml_node Answer(pugi::xml_document& doc, int status)
{
    pugi::xml_node result = NewResult(doc, 0);
    AddText(result, "status", std::to_string(status));
    return result;
}

void Status(CReply& reply, int status)
{
    pugi::xml_document doc;
    Answer(doc, status);
    reply.Xml(doc);
}

// The caller's own account, or the refusal already written.
bool OwnAccount(CRequest& request, CReply& reply)
{
    if (request.Root().child("account").text().get() == request.m_caller.account)
        return true;
    reply.Result(kResultForbidden, "not the caller's account");
    return false;
}

void AppLogin(CCloud& cloud, CSafeStore& store, CRequest& request, CReply& reply)
{
    const int64_t id = request.m_caller.accountId;
    const std::string digest = request.Root().child("pwd").text().get();
    if (!IsDigest(digest))
        return reply.Result(kResultBadRequest, "pwd is no password digest");
    const auto password = store.Password(id);
    if (!password)
        return Status(reply, kNoPassword);
    pugi::xml_document doc;
    if (password->failures >= kMaxFailures) {
        AddText(Answer(doc, kLocked), "pwdValFailNum", std::to_string(password->failures));
        return reply.Xml(doc);
    }
    if (password->digest != digest) {
        AddText(Answer(doc, kWrongPassword), "pwdValFailNum", std::to_string(store.AddFailure(id)));
        return reply.Xml(doc);
    }
    const std::string session = store.OpenSession(id, cloud.Settings().tokenTtlSeconds);
    if (session.empty() || store.ClearFailures(id) != 0)
        return reply.Result(kResultInternal, "no app-password session");
    pugi::xml_node result = Answer(doc, kSignedIn);
    AddText(result, "pwdValFailNum", "0");
    AddText(result, "appSessionID", session);
    reply.Xml(doc);
}

void SetAppPwd(CSafeStore& store, CRequest& request, CReply& reply)
{
    const int64_t id = request.m_caller.accountId;
    const std::string digest = request.Root().child("newPwd").text().get();
    if (!IsDigest(digest))
        return reply.Result(kResultBadRequest, "newPwd is no password digest");
    if (store.Password(id) && !store.SessionLive(id, request.Header(kSessionHeader)))
        return Status(reply, 1);
    if (store.SetPassword(id, digest) != 0)
        return reply.Result(kResultInternal, "not stored");
    Status(reply, 0);
}

} // namespace

void RegisterAasAppPassword(CRouter& router, CCloud& cloud)
{
    auto store = std::make_shared<CSafeStore>(cloud.Db(), cloud.Clock());
    store->Open();
    const char* path = "/devapp/ISafe";
    router.AddXml(path, "appLogin", EAuth::Session, [&cloud, store](CRequest& request, CReply& reply) {
        if (OwnAccount(request, reply))
            AppLogin(cloud, *store, request, reply);
    });
    router.AddXml(path, "appLogout", EAuth::Session, [store](CRequest& request, CReply& reply) {
        if (!OwnAccount(request, reply))
            return;
        store->CloseSession(request.m_caller.accountId, request.Header(kSessionHeader));
        Status(reply, 0);
    });
    router.AddXml(path, "setAppPwd", EAuth::Session, [store](CRequest& request, CReply& reply) {
        if (OwnAccount(request, reply))
            SetAppPwd(*store, request, reply);
    });
    router.AddXml(path, "getAppPwd", EAuth::Session, [store](CRequest& request, CReply& reply) {
        if (OwnAccount(request, reply))
            Status(reply, store->Password(request.m_caller.accountId) ? 1 : 0);
    });
    router.AddXml(path, "getAppLoginStatus", EAuth::Session, [store](CRequest& request, CReply& reply) {
        if (OwnAccount(request, reply))
            Status(reply,
                   store->SessionLive(request.m_caller.accountId, request.Header(kSessionHeader)) ? 1 : 0);
    });
}

} // namespace localcloud
