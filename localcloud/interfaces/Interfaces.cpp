// The one place where every interface of the local cloud is registered.
#include "localcloud/interfaces/Interfaces.h"

namespace localcloud {

void RegisterInterfaces(CRouter& router, CCloud& cloud)
{
    RegisterHealth(router, cloud);
    RegisterControl(router, cloud);
    RegisterProbe(router, cloud);
    RegisterUploadServlet(router, cloud);
    RegisterDownloadServlet(router, cloud);
    RegisterUploadAndDownload(router, cloud);
    RegisterSyncDiskTransfer(router, cloud);
    RegisterOfflineTasks(router, cloud);
    RegisterFeedback(router, cloud);
    RegisterTransferProbe(router, cloud);
    RegisterAasLogin(router, cloud);
    RegisterAas(router, cloud);
    RegisterSafe(router, cloud);
    RegisterUser(router, cloud);
    RegisterBrumeUser(router, cloud);
    RegisterBrumeMessage(router, cloud);
    RegisterMessengerPortal(router, cloud);
    RegisterAccountPortal(router, cloud);
    RegisterRegistration(router, cloud);
    RegisterCatalogListing(router, cloud);
    RegisterDiskControl(router, cloud);
    RegisterCatalogOps(router, cloud);
    RegisterContentOps(router, cloud);
    RegisterContentLists(router, cloud);
    RegisterContentOpen(router, cloud);
    RegisterContentStats(router, cloud);
    RegisterContentThumbnails(router, cloud);
    RegisterJournalControl(router, cloud);
    RegisterShareInvite(router, cloud);
    RegisterShareListing(router, cloud);
    RegisterOutLink(router, cloud);
    RegisterOutLinkOpen(router, cloud);
    RegisterTimeline(router, cloud);
    RegisterCommon(router, cloud);
    RegisterCalDav(router, cloud);
    RegisterOprLog(router, cloud);
    RegisterMarketing(router, cloud);
    RegisterMarketControl(router, cloud);
    RegisterOpenPlatform(router, cloud);
    RegisterOpenSession(router, cloud);
    RegisterMessage(router, cloud);
}

} // namespace localcloud
