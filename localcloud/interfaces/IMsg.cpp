// The message interfaces of the local cloud: opens the message store and adds every message route
// (see IMsgRoutes.h); and the helpers the routes share.
#include "localcloud/Cloud.h"
#include "localcloud/ResultCodes.h"
#include "localcloud/frame/Reply.h"
#include "localcloud/frame/Request.h"
#include "localcloud/interfaces/IMsgRoutes.h"
#include "localcloud/interfaces/Interfaces.h"
#include "localcloud/store/Messages.h"

#include <cerrno>
#include <cstdlib>

namespace localcloud {

void RegisterIMsg(CRouter& router, CCloud& cloud)
{
    // One store, opened before any route is added, serves all four groups; their handlers keep
    // copies of the pointer, which keeps it alive.
    auto store = std::make_shared<CMessages>(cloud.Db(), cloud.Clock());
    store->Open();
    AddIMsgBackupRoutes(router, cloud, store);
    AddIMsgManageRoutes(router, cloud, store);
    AddIMsgQueryRoutes(router, cloud, store);
    AddIMsgControlRoutes(router, cloud, store);
}

// An empty name passes as the caller's own account. On false the reply is already written and the
// handler must return.
bool OwnMessageAccount(const CRequest& request, const std::string& given, CReply& reply)
{
    if (given.empty() || given == request.m_caller.account)
        return true;
    reply.Result(kResultForbidden, "the messages of another account");
    return false;
}

std::vector<std::string> ListItems(const pugi::xml_node& list)
{
    std::vector<std::string> items;
    for (const pugi::xml_node item : list.children()) {
        // Skips text and comments between the elements. An empty element still yields an empty
        // string.
        if (item.type() == pugi::node_element)
            items.emplace_back(item.text().get());
    }
    return items;
}

// Passes on only success and the missing message; any other code is reported as kResultInternal,
// so the store's own code doesn't reach the client.
void StoreResult(CReply& reply, int rc)
{
    if (rc == 0)
        return reply.Result(0, "success");
    if (rc == kResultMessageMissing)
        return reply.Result(rc, "no such message");
    reply.Result(kResultInternal, "the message store failed");
}

} // namespace localcloud
