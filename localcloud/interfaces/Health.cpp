// GET /health: answers "ok" while the local cloud runs; fault rules may make it fail.
#include "localcloud/frame/Reply.h"
#include "localcloud/frame/Router.h"
#include "localcloud/interfaces/Interfaces.h"

namespace localcloud {

void RegisterHealth(CRouter& router, CCloud&)
{
    router.Add("GET", "/health", EAuth::None, [](CRequest&, CReply& reply) { reply.Text(200, "ok"); });
}

} // namespace localcloud
