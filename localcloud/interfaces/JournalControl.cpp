// A control route that shows which disk and calendar changes were published to the journal's listeners
// (the push events a change raises), so tests can tell that a request marked "x-EventID:IGNORE_EVENT"
// raised none while its change is still journaled (loopback, control token):
//
//   GET /localcloud/control/journal/published?account=<account>
//       -> {"result", "changes": [{"seq", "kind" (1 folder, 2 file, 3 calendar event), "item_id",
//          "parent_id", "op"}]}
//          the account's published changes since start, oldest first (the newest kMaxKept of all)
#include "localcloud/Cloud.h"
#include "localcloud/ResultCodes.h"
#include "localcloud/frame/Reply.h"
#include "localcloud/frame/Request.h"
#include "localcloud/frame/Router.h"
#include "localcloud/interfaces/ControlJson.h"
#include "localcloud/interfaces/Interfaces.h"

#include <json/json.h>

#include <deque>
#include <memory>
#include <mutex>

namespace localcloud {

namespace {

constexpr size_t kMaxKept = 100000;

// The published changes, filled by a journal listener on the request threads.
struct CPublished
{
    std::mutex mutex;
    std::deque<CChange> changes;
};

void Answer(CCloud& cloud, CPublished& published, CRequest& request, CReply& reply)
{
    Json::Value answer;
    answer["changes"] = Json::Value(Json::arrayValue);
    const auto account = cloud.Accounts().Find(request.Param("account"));
    answer["result"] = account ? 0 : static_cast<int>(kResultAccountMissing);
    if (account) {
        std::lock_guard<std::mutex> lock(published.mutex);
        for (const CChange& change : published.changes) {
            if (change.accountId != account->id)
                continue;
            Json::Value entry;
            entry["seq"] = static_cast<Json::Int64>(change.seq);
            entry["kind"] = static_cast<int>(change.kind);
            entry["item_id"] = change.itemId;
            entry["parent_id"] = change.parentId;
            entry["op"] = static_cast<int>(change.op);
            answer["changes"].append(entry);
        }
    }
    JsonAnswer(reply, answer);
}

} // namespace

void RegisterJournalControl(CRouter& router, CCloud& cloud)
{
    // Lives as long as the routes and the listener, which is for the life of the process.
    const auto published = std::make_shared<CPublished>();
    cloud.Journal().AddListener([published](const CChange& change) {
        std::lock_guard<std::mutex> lock(published->mutex);
        published->changes.push_back(change);
        if (published->changes.size() > kMaxKept)
            published->changes.pop_front();
    });
    router.Add(
        "GET", "/localcloud/control/journal/published", EAuth::Control,
        [&cloud, published](CRequest& request, CReply& reply) { Answer(cloud, *published, request, reply); });
}

} // namespace localcloud
