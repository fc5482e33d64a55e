// Test control of the local cloud, JSON in and out, only over loopback and only with the control
// token of the start-up line in "X-LocalCloud-Control-Token" (CRouter never applies fault rules here):
//
//   POST /localcloud/control/faults          {"path", "root"?, "action", "status"?, "resultCode"?,
//                                             "desc"?, "bytes"?, "ms"?, "body"?, "count"?, "skip"?}
//                                            -> {"id"}
//   GET  /localcloud/control/faults          -> {"faults": [...]} with "count" left and "hits"
//   POST /localcloud/control/faults/clear    -> {}
//   POST /localcloud/control/accounts        {"account", "password", "quota_bytes"?} -> {"result"}
//   POST /localcloud/control/sessions        {"account", "device_id"?, "kind"?, "ttl_seconds"?}
//                                            -> {"result", "token", "refresh_token", "expires"}
//   POST /localcloud/control/sessions/expire {"token"} -> {"result"}
//   GET  /localcloud/control/notices         -> {"notices": [{"kind" ("sms" or "email"), "account",
//                                             "type", "link_id", "receivers": [...]}]}, oldest first
// Actions and their fields: see frame/Faults.h. "count" 0 keeps a rule until the rules are cleared.
#include "localcloud/Cloud.h"
#include "localcloud/ResultCodes.h"
#include "localcloud/frame/Reply.h"
#include "localcloud/frame/Request.h"
#include "localcloud/frame/Router.h"
#include "localcloud/interfaces/ControlJson.h"
#include "localcloud/interfaces/Interfaces.h"

#include <json/json.h>

namespace localcloud {

namespace {

// Returns nothing, so that a handler can refuse and leave in one statement, return
// BadRequest(...).
void BadRequest(CReply& reply, const std::string& text)
{
    Json::Value answer;
    answer["error"] = text;
    JsonAnswer(reply, answer, 400);
}

// Reads a rule, fills in defaults and checks it as a whole before Add, so a refused request leaves
// the rule list as it was. When ReadJsonBody fails it has already answered, and the handler must
// not answer again.
void AddFault(CCloud& cloud, CRequest& request, CReply& reply)
{
    Json::Value in;
    if (!ReadJsonBody(request, in, reply, true))
        return;
    CFault fault;
    fault.path = in.get("path", "").asString();
    fault.root = in.get("root", "").asString();
    // The test for an empty path comes first and covers a missing one, whose default is "".
    // ParseAction both checks the action's name and stores the action in the fault.
    if (fault.path.empty() || fault.path[0] != '/' ||
        !CFaults::ParseAction(in.get("action", "").asString(), fault.action))
        return BadRequest(reply, "a fault needs a path beginning with / and a known action");
    // Left-out fields get defaults that pass the range check below. A missing "count" means 1,
    // which differs from an explicit 0.
    fault.status = in.get("status", 500).asInt();
    fault.resultCode = in.get("resultCode", 0).asInt();
    fault.desc = in.get("desc", "").asString();
    fault.bytes = in.get("bytes", 0).asInt64();
    fault.delayMs = in.get("ms", 0).asInt();
    fault.body = in.get("body", "").asString();
    fault.count = in.get("count", 1).asInt();
    fault.skip = in.get("skip", 0).asInt();
    // The ranges hold for every action, also for one that has no use for the field: a status of 0
    // is refused whatever the action is.
    if (fault.status < 100 || fault.status > 599 || fault.bytes < 0 || fault.delayMs < 0 || fault.count < 0 ||
        fault.skip < 0)
        return BadRequest(reply, "status 100..599, bytes, ms, count and skip not negative");
    // "bytes" defaults to 0, so a slow rule that leaves it out is refused here, while 0 passes for
    // the other actions.
    if (fault.action == EFaultAction::Slow && fault.bytes == 0)
        return BadRequest(reply, "a slow reply needs the bytes of a piece");
    Json::Value answer;
    answer["id"] = static_cast<Json::Int64>(cloud.Faults().Add(fault));
    JsonAnswer(reply, answer);
}

// Shows which rules are held and how far they are used up. The reply details of a rule (status,
// resultCode, desc, bytes, ms, body) are not repeated.
void ListFaults(CCloud& cloud, CRequest&, CReply& reply)
{
    Json::Value answer;
    // Set as an array beforehand, so that with no rules the answer holds [] and not null.
    answer["faults"] = Json::Value(Json::arrayValue);
    for (const CFault& fault : cloud.Faults().List()) {
        Json::Value rule;
        rule["id"] = static_cast<Json::Int64>(fault.id);
        rule["path"] = fault.path;
        rule["root"] = fault.root;
        rule["action"] = CFaults::ActionName(fault.action);
        rule["count"] = fault.count;
        rule["skip"] = fault.skip;
        rule["hits"] = fault.hits;
        answer["faults"].append(rule);
    }
    JsonAnswer(reply, answer);
}

// The notices come in the order List gives them; this handler neither sorts nor removes any.
void ListNotices(CCloud& cloud, CRequest&, CReply& reply)
{
    Json::Value answer;
    answer["notices"] = Json::Value(Json::arrayValue);
    for (const CNotice& notice : cloud.Notices().List()) {
        Json::Value one;
        one["kind"] = notice.kind;
        one["account"] = notice.account;
        one["type"] = static_cast<Json::Int64>(notice.type);
        one["link_id"] = notice.linkId;
        // Made an array for each notice, so that one without receivers shows [] instead of lacking
        // the field.
        one["receivers"] = Json::Value(Json::arrayValue);
        for (const std::string& receiver : notice.receivers)
            one["receivers"].append(receiver);
        answer["notices"].append(one);
    }
    JsonAnswer(reply, answer);
}

// Creates the account and then, only when that worked and the body has "quota_bytes", sets its
// quota. Without that field the quota is left as CreateAccount made it.
void AddAccount(CCloud& cloud, CRequest& request, CReply& reply)
{
    Json::Value in;
    if (!ReadJsonBody(request, in, reply, true))
        return;
    const std::string account = in.get("account", "").asString();
    if (account.empty())
        return BadRequest(reply, "an account is needed");
    CAccountRow row;
    Json::Value answer;
    // The row is passed to be filled in, because SetQuota below addresses the account by its id,
    // not by its name. A missing password is handed on as an empty string.
    int rc = cloud.CreateAccount(account, in.get("password", "").asString(), &row);
    if (rc == 0 && in.isMember("quota_bytes"))
        rc = cloud.Accounts().SetQuota(row.id, in["quota_bytes"].asInt64());
    answer["result"] = rc;
    // rc is the result of the last step that ran, so 409 stands for a failed creation as well as
    // for a failed quota; "result" holds the code itself.
    JsonAnswer(reply, answer, rc == 0 ? 200 : 409);
}

// Issues a session straight from an account's name; this handler asks for no password.
void IssueSession(CCloud& cloud, CRequest& request, CReply& reply)
{
    Json::Value in;
    if (!ReadJsonBody(request, in, reply, true))
        return;
    // A missing "account" is looked up as an empty name and takes the same path as an unknown one.
    const auto account = cloud.Accounts().Find(in.get("account", "").asString());
    Json::Value answer;
    if (!account) {
        answer["result"] = kResultAccountMissing;
        // The status is 404 here, while ReadControl in ControlJson.cpp reports a missing account
        // with the default status 200.
        return JsonAnswer(reply, answer, 404);
    }
    CSessionRow session;
    // The configured token lifetime is only the default; a "ttl_seconds" in the body replaces it
    // for this one session.
    const int64_t ttl =
        in.get("ttl_seconds", static_cast<Json::Int64>(cloud.Settings().tokenTtlSeconds)).asInt64();
    const int rc = cloud.Sessions().Issue(account->id, in.get("device_id", "").asString(),
                                          in.get("kind", "control").asString(), ttl, session);
    answer["result"] = rc;
    // The token fields are added only after a successful Issue, so a failed one answers "result"
    // alone, with status 500.
    if (rc == 0) {
        answer["token"] = session.token;
        answer["refresh_token"] = session.refreshToken;
        answer["expires"] = static_cast<Json::Int64>(session.expires);
    }
    JsonAnswer(reply, answer, rc == 0 ? 200 : 500);
}

// The session is named by its access token, the "token" that IssueSession answers. A missing field
// is passed as an empty string, and any result but 0 becomes 404.
void ExpireSession(CCloud& cloud, CRequest& request, CReply& reply)
{
    Json::Value in;
    if (!ReadJsonBody(request, in, reply, true))
        return;
    Json::Value answer;
    answer["result"] = cloud.Sessions().Expire(in.get("token", "").asString());
    JsonAnswer(reply, answer, answer["result"].asInt() == 0 ? 200 : 404);
}

} // namespace

// Binds each path to its handler. Each route needs EAuth::Control: a new one added with another
// kind would be reachable without the control token. The handlers keep using cloud after this
// call, so it must outlive the router.
void RegisterControl(CRouter& router, CCloud& cloud)
{
    // Every handler runs inside the router's exception guard: a JSON field of the wrong type answers 500.
    router.Add("POST", "/localcloud/control/faults", EAuth::Control, Bound(cloud, AddFault));
    router.Add("GET", "/localcloud/control/faults", EAuth::Control, Bound(cloud, ListFaults));
    router.Add("GET", "/localcloud/control/notices", EAuth::Control, Bound(cloud, ListNotices));
    // Clearing needs no input, so the body is not read and cannot make the call fail.
    router.Add("POST", "/localcloud/control/faults/clear", EAuth::Control,
               [&cloud](CRequest&, CReply& reply) {
                   cloud.Faults().Clear();
                   // An explicit empty object, since a default Json::Value would be written as
                   // null.
                   JsonAnswer(reply, Json::Value(Json::objectValue));
               });
    router.Add("POST", "/localcloud/control/accounts", EAuth::Control, Bound(cloud, AddAccount));
    router.Add("POST", "/localcloud/control/sessions", EAuth::Control, Bound(cloud, IssueSession));
    router.Add("POST", "/localcloud/control/sessions/expire", EAuth::Control, Bound(cloud, ExpireSession));
}

} // namespace localcloud
