// The test-control route of the message store (loopback, control token; JSON in and out): a message
// stored exactly as a test gives it, so a test can hand the client ids and names that no backup would
// produce (hostile ones included) and choose which parts are served by address.
//
//   POST /localcloud/control/messages {"account", "msg_id"? (new id when absent), "ttl"?, "snd"?, "rcv"?,
//        "ctlg"?, "t"?, "parts": [{"name", "sn"?, "type"?, "base64", "by_url"?}]}
//        -> {"result", "msg_id"}   result: 0, 9430 (no such account), 201009405 (id taken),
//           200000400 (a part's base64 is no Base64 text)
#include "localcloud/Cloud.h"
#include "localcloud/ResultCodes.h"
#include "localcloud/frame/Auth.h"
#include "localcloud/frame/Reply.h"
#include "localcloud/frame/Request.h"
#include "localcloud/frame/Router.h"
#include "localcloud/interfaces/ControlJson.h"
#include "localcloud/interfaces/IMsgRoutes.h"
#include "localcloud/store/Messages.h"

#include <json/json.h>

#include <memory>

namespace localcloud {

namespace {

void Answer(CReply& reply, int result, const std::string& msgId = {})
{
    Json::Value answer;
    answer["result"] = result;
    answer["msg_id"] = msgId;
    JsonAnswer(reply, answer);
}

void PutMessage(CCloud& cloud, CMessages& store, CRequest& request, CReply& reply)
{
    Json::Value in;
    if (!ReadJsonBody(request, in, reply))
        return;
    const auto account = cloud.Accounts().Find(in.get("account", "").asString());
    if (!account)
        return Answer(reply, kResultAccountMissing);
    CMsgRow row;
    row.fields["msgID"] = in.get("msg_id", "").asString();
    for (const char* name : {"ttl", "snd", "rcv", "ctlg", "t"})
        row.fields[name] = in.get(name, "").asString();
    row.fields["txt"] = row.Get("ttl");
    for (const Json::Value& given : in["parts"]) {
        CMsgPartRow part;
        part.name = given.get("name", "").asString();
        part.sn = given.get("sn", "").asString();
        part.type = given.get("type", "").asString();
        part.content = given.get("base64", "").asString();
        part.byUrl = given.get("by_url", false).asBool();
        bool ok = part.content.empty();
        const std::string bytes = ok ? std::string() : CAuth::Base64Decode(part.content, ok);
        if (!ok)
            return Answer(reply, kResultBadRequest);
        part.size = std::to_string(bytes.size());
        row.parts.push_back(std::move(part));
    }
    const int rc = store.Add(account->id, row);
    Answer(reply, rc, rc == 0 ? row.Get("msgID") : std::string());
}

} // namespace

void AddIMsgControlRoutes(CRouter& router, CCloud& cloud, const MessageStore& store)
{
    router.Add(
        "POST", "/localcloud/control/messages", EAuth::Control,
        [&cloud, store](CRequest& request, CReply& reply) { PutMessage(cloud, *store, request, reply); });
}

} // namespace localcloud
